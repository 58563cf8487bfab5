// Beat counting of master-line bars.
#pragma once

#include <string>
#include <string_view>

#include "kztr.h"

namespace kztr {

// Normalises `bar` in place, applies its parameter groups and returns its length in ticks.
int countBar(CompilerState& st, std::string& bar, std::string& scratch);
// Turns letter-name notes into degree digits in place; may set st.keyLetter.
void convertLetterNotes(CompilerState& st, std::string& bar);

}  // namespace kztr
