// The compile loop: blocks, bars, length warnings and the generators.
#pragma once

#include "base/kztr.h"

namespace kztr {

// Compiles from st.reader.currentLine (the first score line, or kNoLine) to the end of the score.
void compileScore(CompilerState& st);

}  // namespace kztr
