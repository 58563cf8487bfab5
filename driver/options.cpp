// The option parser of the command line. Options set the action of the run; the names are
// handed on in the order given, so the run reads them as it reads a plain command line.
#include "driver/options.h"

#include <algorithm>
#include <charconv>

namespace kztr {

namespace {

// Turns argv into a CommandLine in one pass from left to right. parseCommandLine sorts each
// argument into a name, the "--" marker, a setting or an action; takeSetting and takeAudio write
// their fields directly and return whether they took the argument. Actions are not stored as they
// are met: the pass keeps the lowest place in kOptions and picks the action after the loop. Bad
// input does not stop the pass; the first bad value and the first unknown option are recorded, and
// badValue leaves the action as it is, so the caller has to look at it.
struct Option {
  std::string_view spelling;
  Action action;
};

// The bounds are typed into the text, so a change to kMinSampleRate or kMaxSampleRate needs one
// here too; kBadLoudness is tied to its limits likewise.
constexpr std::string_view kBadRate =
    "KZTR fatal error: --rate takes a whole number of samples per second from 8000 to 192000.\n";
constexpr std::string_view kBadLoudness =
    "KZTR fatal error: --loudness takes a loudness in LUFS from -70 to 0.\n";

// The number after `prefix` in `argument`, all of it.
template <typename Number>
bool valueOf(std::string_view argument, std::string_view prefix, Number& value) {
  const char* end = argument.data() + argument.size();
  auto [stop, error] = std::from_chars(argument.data() + prefix.size(), end, value);
  // from_chars stops at the first character it cannot use: "--rate=44100x" yields 44100 but leaves
  // stop before end, and is refused. An empty or overflowing number comes back as an error.
  return error == std::errc() && stop == end;
}

// The audio options: the files and how they are rendered; false when the argument is none.
bool takeAudio(std::string_view argument, CommandLine& line) {
  constexpr struct {
    std::string_view spelling;
    AudioFormat format;
  } kFormats[] = {
      {"--wav", AudioFormat::kWav}, {"--flac", AudioFormat::kFlac}, {"--ogg", AudioFormat::kOgg}};
  for (const auto& f : kFormats) {
    if (argument != f.spelling) continue;
    // A format asked for twice is listed once, at its first place: --wav --flac --wav gives WAV,
    // then FLAC.
    if (std::find(line.audio.begin(), line.audio.end(), f.format) == line.audio.end()) {
      line.audio.push_back(f.format);
    }
    return true;
  }
  if (argument.starts_with("--soundfont=")) {
    line.soundfont = argument.substr(std::string_view("--soundfont=").size());
    return true;
  }
  if (argument.starts_with("--rate=")) {
    // valueOf has to come first, since it stores the number that the range tests then read. A
    // refused value still counts as taken, so it is not reported as an unknown option as well.
    if (!valueOf(argument, "--rate=", line.sampleRate) || line.sampleRate < kMinSampleRate ||
        line.sampleRate > kMaxSampleRate) {
      if (line.badValue.empty()) line.badValue = kBadRate;
    }
    return true;
  }
  if (argument.starts_with("--loudness=")) {
    // The negated >= also refuses NaN, which from_chars can read from "nan" into a floating-point
    // value: a plain < would be false for it and let it pass.
    if (!valueOf(argument, "--loudness=", line.loudness) || !(line.loudness >= kMinLoudness) ||
        line.loudness > kMaxLoudness) {
      if (line.badValue.empty()) line.badValue = kBadLoudness;
    }
    return true;
  }
  return false;
}

// The options that join whatever action the others choose: the MusicXML score, the printed
// score and its paper, the audio files, and how messages are laid out and checked; false when
// the argument is none of them.
bool takeSetting(std::string_view argument, CommandLine& line) {
  if (takeAudio(argument, line)) return true;
  if (argument == "--musicxml") {
    line.musicXml = true;
    return true;
  }
  if (argument == "--pdf" || argument == "--svg" || argument == "--png") {
    // The last choice can only be --png, as the test above admits just these three. Each has its
    // own flag, so they can be combined.
    bool& asked = argument == "--pdf" ? line.pdf : argument == "--svg" ? line.svg : line.png;
    asked = true;
    return true;
  }
  if (argument == "--paper=letter" || argument == "--paper=a4") {
    line.letter = argument == "--paper=letter";
    return true;
  }
  if (argument == "--count-in") {
    line.countIn = true;
    return true;
  }
  if (argument == "--diagnostics=plain" || argument == "--diagnostics=gnu") {
    line.diagnostics =
        argument == "--diagnostics=gnu" ? DiagnosticForm::kGnu : DiagnosticForm::kPlain;
    return true;
  }
  if (argument == "--lint" || argument == "--lint=error") {
    // The last one given wins: --lint=error --lint ends as kWarn. Any other value after --lint=
    // falls through and ends up as an unknown option.
    line.lint = argument == "--lint" ? LintMode::kWarn : LintMode::kError;
    return true;
  }
  return false;
}

// In the order in which they win over one another.
constexpr Option kOptions[] = {
    {"--help", Action::kHelp}, {"--version", Action::kVersion}, {"--styles", Action::kStyles},
    {"--play", Action::kPlay}, {"--midi", Action::kMidi},
};

// Defaults such as 44100 and -16 are typed in by hand and must follow the code, as must the list
// of options.
constexpr std::string_view kHelp =
    "Usage: kztr [--midi] [--musicxml] NAME[.kzt] [OUTPUT[.thm]]\n"
    "       kztr --play [--musicxml] FILE[.thm] [OUTPUT[.mid]]\n"
    "       kztr --styles | --help | --version\n"
    "\n"
    "Compiles the score NAME.KZT, written in numbered notation, into NAME.THM (or\n"
    "OUTPUT.THM), with bass, chord and rhythm lines generated from the style that\n"
    "the score selects with R=STYLE.\n"
    "\n"
    "Options, before or after the names (-- ends the options):\n"
    "  --midi     after \"Job done.\", also play the THM into NAME.MID (or OUTPUT.MID)\n"
    "  --musicxml also write the score for notation programs, NAME.musicxml (or\n"
    "             OUTPUT.musicxml), beside the THM or, with --play, the MIDI file\n"
    "  --pdf      also print the score in numbered notation, NAME.pdf (or\n"
    "             OUTPUT.pdf), beside the THM or, with --play, the MIDI file\n"
    "  --svg      the same as SVG images: NAME.svg for the first page, NAME-2.svg\n"
    "             for the second, and so on\n"
    "  --png      the same as PNG images: NAME.png, NAME-2.png, ...\n"
    "  --paper=letter  print on US Letter paper (=a4: A4, the default)\n"
    "  --play     play FILE.THM into FILE.MID (or OUTPUT.MID) without compiling\n"
    "  --count-in play one bar of sticks before the first bar\n"
    "  --styles   list the style library, one line on each style\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "  --diagnostics=gnu  messages as FILE:LINE:COL: error: TEXT with the source line\n"
    "             and a caret, as editors read them (=plain: the usual layout)\n"
    "  --lint     also warn about mistakes that compile in silence\n"
    "  --lint=error  the same, as errors: no THM is written and the status is 1\n"
    "  --wav      also render the arrangement to NAME.wav (or OUTPUT.wav) beside the\n"
    "             THM or, with --play, the MIDI file; --flac and --ogg likewise\n"
    "  --soundfont=FILE  the General MIDI soundfont to render with (else\n"
    "             KZTR_SOUNDFONT, else /usr/share/sounds/sf2/FluidR3_GM.sf2,\n"
    "             TimGM6mb.sf2 or default-GM.sf2)\n"
    "  --rate=N   samples per second of the audio file (44100)\n"
    "  --loudness=LUFS  integrated loudness of the audio file (-16), its true peak\n"
    "             at most -1 dBTP\n"
    "\n"
    "R=STYLE reads STYLE.BCD from the current folder, else from the score's\n"
    "folder, else from the style library (see --styles), else from each folder of\n"
    "KZTR_STYLES, a list of folders separated by ':'. Names of files are matched\n"
    "without regard to case.\n"
    "\n"
    "Exit status: 0 after \"Job done.\" and after a listing or a text asked for,\n"
    "else 1.\n"
    "\n"
    "Example:\n"
    "  kztr --midi ode    compiles ode.kzt into ode.THM and plays it into ode.MID\n";

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // One past the last place means that no action was asked for. Taking the minimum makes the order
  // typed irrelevant: --midi is place 4 and --help place 0, so the two together give kHelp either
  // way round.
  std::size_t rank = std::size(kOptions);  // the winning option's place in kOptions
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // A lone "-" and an empty argument count as names. After "--" everything does, even a second
    // "--", which is how a name starting with '-' can be given.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.names.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (takeSetting(argument, line)) continue;
    const Option* known =
        std::find_if(std::begin(kOptions), std::end(kOptions),
                     [&](const Option& option) { return option.spelling == argument; });
    if (known == std::end(kOptions)) {
      if (line.unknown.empty()) line.unknown = argument;
      continue;
    }
    rank = std::min(rank, static_cast<std::size_t>(known - std::begin(kOptions)));
  }
  // An unknown option wins over every action, --help included. With neither, the action keeps its
  // initial value.
  if (!line.unknown.empty()) {
    line.action = Action::kUnknownOption;
  } else if (rank < std::size(kOptions)) {
    line.action = kOptions[rank].action;
  }
  return line;
}

// Goes by this fixed order, not the order typed: --png --pdf gives "--pdf". The result is empty
// when no printed score was asked for.
std::string_view pageOption(const CommandLine& line) {
  if (line.pdf) return "--pdf";
  if (line.svg) return "--svg";
  if (line.png) return "--png";
  return "";
}

std::string_view helpText() {
  return kHelp;
}

}  // namespace kztr
