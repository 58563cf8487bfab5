// Bar parameters: key, time signature and style, and the accepted letters without effect.
#pragma once

#include <string>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Carries out the items of one parameter list (group text without spaces, then ',').
void applyBarParameters(CompilerState& st, std::string& list);
void setKey(CompilerState& st, std::string_view value);
// The key that a `1=` value sets, starting from `key`: the first letter A to G with its
// first '#' or '@', up to a '>'. Every other character is appended to `refused`.
int8_t readKey(std::string_view value, int8_t key, std::string& refused);
void setTimeSignature(CompilerState& st, std::string_view value);

}  // namespace kztr
