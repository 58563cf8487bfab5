// Bar parameters: key, time signature and style, and the accepted letters without effect.
#pragma once

#include <string>
#include <string_view>

#include "kztr.h"

namespace kztr {

// Carries out the items of one parameter list (group text without spaces, then ',').
void applyBarParameters(CompilerState& st, std::string& list);
void setKey(CompilerState& st, std::string_view value);
void setTimeSignature(CompilerState& st, std::string_view value);
void selectStyle(CompilerState& st, std::string_view value);

}  // namespace kztr
