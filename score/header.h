// Header directives: the lines in front of the first score line.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Copies the header's free text, runs its directives, and leaves st.currentLine on the first
// score line (kNoLine when there is none), which it also returns.
std::size_t walkHeader(CompilerState& st);
// Runs one directive line (a line beginning with '.').
void runDirective(CompilerState& st, std::string_view text);
// Sets copyFirst and copyLast from the text after `.copy`.
void parseCopyRange(CompilerState& st, std::string_view text);

}  // namespace kztr
