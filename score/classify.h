// Line classification: score lines against free text, and the voice of a score line.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// A score line holds a '|' or a ':' in front of its first ';'.
bool isScoreLine(std::string_view text);
// The LineId of a score line; for a chord line it also sets st.relativeChords.
LineId classifyLine(CompilerState& st, std::string_view text);

}  // namespace kztr
