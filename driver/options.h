// The command line: options, which may stand before or after the file names until `--`,
// and the texts of `--help` and `--version`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.h"
#include "base/kztr.h"

namespace kztr {

inline constexpr std::string_view kVersion = "3.00";

enum class Action {
  kCompile,        // NAME [OUTPUT]: compile the score
  kMidi,           // --midi: compile, then play the THM into a MIDI file
  kPlay,           // --play: play a THM into a MIDI file without compiling
  kStyles,         // --styles: list the style library
  kHelp,           // --help
  kVersion,        // --version
  kUnknownOption,  // an option kztr does not know
};

struct CommandLine {
  Action action = Action::kCompile;
  bool musicXml = false;           // --musicxml: also the MusicXML score, with any action
  bool pdf = false;                // --pdf: also the printed score as NAME.pdf, with any action
  bool svg = false;                // --svg: the printed score as an SVG image of each page
  bool png = false;                // --png: the printed score as a PNG image of each page
  bool letter = false;             // --paper=letter: printed on US Letter (=a4: A4, the default)
  std::vector<std::string> names;  // the arguments that are no options, in order
  std::string unknown;             // the first option kztr does not know
  DiagnosticForm diagnostics = DiagnosticForm::kPlain;  // --diagnostics=gnu or =plain
  LintMode lint = LintMode::kOff;                       // --lint, --lint=error
  std::vector<AudioFormat> audio;       // --wav, --flac, --ogg: each once, in the order given
  std::string soundfont;                // --soundfont=FILE, "" when not given
  int sampleRate = kDefaultSampleRate;  // --rate=N
  double loudness = kDefaultLoudness;   // --loudness=LUFS
  std::string badValue;                 // the message for an option value out of range, or ""
  bool countIn = false;  // --count-in: a bar of sticks before the first bar of what is played
};

// Reads the arguments after argv[0]. An argument that begins with '-' and is longer than
// "-" is an option, up to an argument `--`, after which every argument is a name. An unknown
// option wins over every other; then --help, --version, --styles, --play, --midi in this
// order, so `--play` with `--midi` plays. --musicxml, --pdf, --svg, --png, --paper=SIZE,
// --count-in, --diagnostics=FORM and --lint[=error] join whatever action the others choose:
// the MusicXML score, the printed score and its paper, a count-in bar, and how messages are
// laid out and checked; so do --wav, --flac and --ogg (the audio files) with
// --soundfont=FILE, --rate=N and --loudness=LUFS, whose values are checked here.
CommandLine parseCommandLine(int argc, const char* const* argv);
// The first of --pdf, --svg and --png that the line asks for, "" for none.
std::string_view pageOption(const CommandLine& line);

// The text of `--help`: the forms of the command line, every option, the style search and
// an example.
std::string_view helpText();

}  // namespace kztr
