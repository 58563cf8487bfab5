// The one diagnostic printer of the compiler: reports of non-fatal errors with their line
// and bar numbers, warnings, fatal ends, and the checked writing of output lines. Every
// message has two layouts: the compiler's own, and the GNU layout that editors read,
// FILE:LINE:COL: error: TEXT (bar N), then the source line and a caret under the fault.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"

namespace kztr {

// Thrown by `fatal`; caught once at the entry of the run, which removes the partial output.
struct FatalError {};

inline constexpr std::string_view kWriteFileError = "KZTR fatal error: Write file error.";
inline constexpr std::string_view kOutOfMemory = "Out of memory error.\n";

// A place in a file that a message points at.
struct SourcePlace {
  std::string_view file;  // path as found on disk; "" when the message names no file
  uint32_t line = 0;      // line number from 1; 0 for none
  uint32_t column = 0;    // column from 1 of the offending character
  std::string_view text;  // the line, shown under the message with a caret at the column
};

// The place of a character of a score line: `line` indexes reader.score, `offset` counts
// from 0. No place (file "") when the line is none.
SourcePlace scorePlace(const ScoreReader& reader, std::size_t line, std::size_t offset);

// A notation fault found in a bar. The plain layout names the block's master line and the
// current bar number, as it always has; the GNU layout names the place and `bar`.
struct BarFault {
  std::string_view message;  // the message's words
  char character = 0;        // the offending character, 0 for none
  SourcePlace place;         // where the fault stands
  uint32_t bar = 0;          // the bar it stands in, 0 for none
  std::string_view note;     // a hint for the GNU layout, "" for none
};

// Prints a non-fatal error and sets written.errorSeen. A line or bar number of 0 means none, a
// character of 0 means none. The plain layout only.
void report(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
            char character);
// A fault of a bar: reported as `report` does with the master line and the current bar.
void reportBar(CompilerState& st, const BarFault& fault);
// Prints a warning in the layout of `report` and sets nothing, so the run's outcome stays
// as it was (the player's warnings). In the GNU layout it points at `place`.
void reportWarning(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
                   char character, const SourcePlace& place = {});

// The other layouts of the compiler's messages, each printed here and nowhere else.
// "Line N : unknown line ID." for a score line of no known voice; an error.
void reportUnknownLine(CompilerState& st, const SourcePlace& place);
// "warning : Line N (bar B) wrong beat count" for a master bar of the wrong length; the GNU
// layout adds both lengths in quarter notes.
void warnBeatCount(CompilerState& st, const SourcePlace& place, uint32_t bar, int counted,
                   int expected);
// "warning : Line N (bar B) lyrics do not fit the notes" for a bar of a lyrics line whose
// syllables are not as many as the master bar's notes; the GNU layout adds both numbers.
void warnLyrics(CompilerState& st, const SourcePlace& place, uint32_t bar, int syllables,
                int notes);
// ".copy parameter error" for a `.copy` range that cannot be used; the copies are off.
void warnCopyRange(CompilerState& st, const SourcePlace& place = {});
// "Open NAME error." for a score or THM that cannot be read.
void reportOpenError(CompilerState& st, const std::string& name);
// "Error in creating NAME" for an output file that cannot be created.
void reportCreateError(CompilerState& st, const std::string& name);
// A name on the command line too long to use: "Filename too long." and its kin.
void reportLongName(CompilerState& st, std::string_view message);
// "Unknown option OPTION." and an empty line, for an option kztr does not know.
void reportUnknownOption(Console& console, std::string_view option);
// "Option OPTION is unavailable: WHY." and an empty line, for an option this build of kztr
// cannot carry out.
void reportUnavailableOption(Console& console, std::string_view option, std::string_view why);
inline constexpr std::string_view kNoPageRenderer = "kztr was built without cairo and pango";
// A fault of the score reader in the GNU layout (a line too long, no memory); the reader
// prints the plain layout itself, after its line counter.
void reportReadFault(CompilerState& st, const SourcePlace& place, std::string_view words,
                     std::string_view note = {});
// A lint warning: "warning : Line N (bar B) TEXT", or an error after `--lint=error`; nothing
// while the checks only count.
void warnLint(CompilerState& st, const SourcePlace& place, uint32_t bar, std::string_view text,
              std::string_view note = {});

// Prints the message and ends the run with status 1.
[[noreturn]] void fatal(CompilerState& st, std::string_view message);
// "KZTR fatal error: Write file error."
[[noreturn]] void fatalWriteError(CompilerState& st);
// A generated voice written by hand while its generator is on: `voices` names the voices and
// the generator ("M10 used with rythm on").
[[noreturn]] void fatalOwnedVoice(CompilerState& st, const SourcePlace& place,
                                  std::string_view voices);
// A style file that cannot be read; `place` is where the score selects it. `searched` are
// the paths where it was looked for and not found, none for a style found that cannot be
// read. The GNU layout names them in notes and points to `kztr --styles`; the plain layout
// prints its line as ever and the rest on standard error.
[[noreturn]] void fatalStyleOpen(CompilerState& st, const std::string& name,
                                 const SourcePlace& place = {},
                                 const std::vector<std::string>& searched = {});
// "parameters are separated by commas" when the parameter group around `place` holds a
// space between its items, else "".
std::string_view commaNote(const SourcePlace& place);
// A style line's fault: "KZTR fatal error: NAME (LINE) - WHAT.".
[[noreturn]] void fatalStyleLine(CompilerState& st, const std::string& name,
                                 const SourcePlace& place, std::string_view what);
// A style line whose settings group has no closing ']'.
[[noreturn]] void fatalBracketMissing(CompilerState& st, const SourcePlace& place = {});

// Writes one line and a newline to the output file; a failed write is fatal.
void writeLine(CompilerState& st, std::string_view text);
// Writes text as it stands to the output file; a failed write is fatal.
void writeOutput(CompilerState& st, std::string_view text);
// Writes the bytes as a new file (the player's MIDI and MusicXML files). A file that cannot
// be created ("Error in creating NAME") or written is fatal, and a partial file is removed
// before the end. In a run with an output set, the file is one of the set, and takes its
// name with the others.
void writeWholeFile(CompilerState& st, const std::string& name, std::string_view bytes);

// A file the run writes a piece at a time (the player's MIDI and MusicXML files): one of the
// run's output set when it has one, taking its name with the others, else a file of its own.
// A file that cannot be created ("Error in creating NAME") is fatal; so is one that cannot
// be written, at end(), and then no partial file is left.
class RunOutput {
 public:
  RunOutput(CompilerState& st, const std::string& name);
  ~RunOutput();
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;
  OutputFile& file() { return *file_; }
  // Ends the file; `written` false when a write to it failed.
  void end(bool written);

 private:
  CompilerState& st_;
  std::string name_;
  std::unique_ptr<OutputFile> own_;  // the file when the run has no output set
  OutputFile* file_ = nullptr;       // the file written: own_, or one of the set
};

// A message's words without its plain layout, as the GNU layout prints them: the newlines
// around it, the "KZTR fatal error" prefix with its colon, and the closing period go.
std::string_view messageWords(std::string_view message);
// A number of ticks in quarter notes, as a musician reads it: "3 quarter notes",
// "3 1/2 quarter notes", "1/2 quarter note".
std::string quarterNotes(int ticks);

}  // namespace kztr
