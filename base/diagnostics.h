// The one diagnostic printer of the compiler: reports of non-fatal errors with their line
// and bar numbers, fatal ends, and the checked writing of output lines.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Thrown by `fatal`; caught once at the entry of the run, which removes the partial output.
struct FatalError {};

inline constexpr std::string_view kWriteFileError = "KZTR fatal error: Write file error.";
inline constexpr std::string_view kOutOfMemory = "Out of memory error.\n";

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

// Prints the message and ends the run with status 1.
[[noreturn]] void fatal(CompilerState& st, std::string_view message);

// Writes one line and a newline to the output file; a failed write is fatal.
void writeLine(CompilerState& st, std::string_view text);
// Writes text as it stands to the output file; a failed write is fatal.
void writeOutput(CompilerState& st, std::string_view text);

}  // namespace kztr
