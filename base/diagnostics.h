// The one diagnostic printer of the compiler: reports of non-fatal errors with their line
// and bar numbers, fatal ends, and the checked writing of output lines.
#pragma once

#include <string>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Thrown by `fatal`; caught once at the entry of the run, which removes the partial output.
struct FatalError {};

inline constexpr std::string_view kWriteFileError = "KZTR fatal error: Write file error.";

// Prints a non-fatal error and sets errorSeen. A line or bar number of 0 means none, a
// character of 0 means none.
void report(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
            char character);
// The same, with the line of the block's master line and the current bar number.
void reportBar(CompilerState& st, std::string_view message, char character);
// Prints a warning in the layout of `report` and sets nothing, so the run's outcome stays
// as it was (the player's warnings).
void reportWarning(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
                   char character);

// The other layouts of the compiler's messages, each printed here and nowhere else.
// "Line N : unknown line ID." for a score line of no known voice; an error.
void reportUnknownLine(CompilerState& st, uint32_t line);
// "warning : Line N (bar B) wrong beat count" for a master bar of the wrong length.
void warnBeatCount(CompilerState& st, uint32_t line, uint32_t bar);
// ".copy parameter error" for a `.copy` range that cannot be used; the copies are off.
void warnCopyRange(CompilerState& st);
// "Open NAME error." for a score or THM that cannot be read.
void reportOpenError(CompilerState& st, const std::string& name);
// "Error in creating NAME" for an output file that cannot be created.
void reportCreateError(CompilerState& st, const std::string& name);
// "Unknown option OPTION." and an empty line, for an option kztr does not know.
void reportUnknownOption(CompilerState& st, std::string_view option);

// Prints the message and ends the run with status 1.
[[noreturn]] void fatal(CompilerState& st, std::string_view message);
// A generated voice written by hand while its generator is on: `voices` names the voices and
// the generator ("M10 used with rythm on").
[[noreturn]] void fatalOwnedVoice(CompilerState& st, uint32_t line, std::string_view voices);
// A style file that cannot be read.
[[noreturn]] void fatalStyleOpen(CompilerState& st, const std::string& name);
// A style line's fault: "KZTR fatal error: NAME (LINE) - WHAT.".
[[noreturn]] void fatalStyleLine(CompilerState& st, const std::string& name, uint32_t line,
                                 std::string_view what);
// A style line whose settings group has no closing ']'.
[[noreturn]] void fatalBracketMissing(CompilerState& st);

// Writes one line and a newline to the output file; a failed write is fatal.
void writeLine(CompilerState& st, std::string_view text);
// Writes text as it stands to the output file; a failed write is fatal.
void writeOutput(CompilerState& st, std::string_view text);
// Writes the bytes as a new file (the player's MIDI and MusicXML files). A file that cannot
// be created ("Error in creating NAME") or written is fatal, and a partial file is removed
// before the end.
void writeWholeFile(CompilerState& st, const std::string& name, std::string_view bytes);

}  // namespace kztr
