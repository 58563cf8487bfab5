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
void print(CompilerState& st, std::string_view text);
// Hands everything gathered so far to standard output.
void flushConsole(CompilerState& st);

// Cursor position: row in the high byte, column in the low byte.
using CursorPosition = uint16_t;
// The value getCursor returns on a terminal: the position it saved there.
constexpr CursorPosition kSavedCursor = 0xFFFF;

void clearScreen(CompilerState& st);
void setCursor(CompilerState& st, CursorPosition position);
CursorPosition getCursor(CompilerState& st);

}  // namespace kztr
