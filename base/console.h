// The console of a run: standard output gathered in large pieces, and the three screen
// operations the compiler uses (clear the screen, set and read the cursor), which act only
// when standard output is a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Appends text to standard output.
void print(Console& console, std::string_view text);
// Hands everything gathered so far to standard output. A write that fails is noted in
// the console and ends what goes there.
void flushConsole(Console& console);
// Writes text to standard error, after what standard output holds so far. A write that fails
// is noted in the console.
void printError(Console& console, std::string_view text);
// Starts a new line unless the last character printed ended one.
void startLine(Console& console);
// Prints a line that says what the run wrote ("Job done.", "MIDI file NAME: ..."). From the
// first one on, in a run with an output set, everything printed is held until
// releaseAnnouncements.
void announce(CompilerState& st, std::string_view text);
// Prints what was held: with `placed` all of it, else without the announcements, since the
// files they name are not in place.
void releaseAnnouncements(Console& console, bool placed);

// Cursor position: row in the high byte, column in the low byte.
using CursorPosition = uint16_t;
// The value getCursor returns on a terminal: the position it saved there.
constexpr CursorPosition kSavedCursor = 0xFFFF;

void clearScreen(Console& console);
void setCursor(Console& console, CursorPosition position);
CursorPosition getCursor(Console& console);

}  // namespace kztr
