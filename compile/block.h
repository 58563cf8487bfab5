// The block walker and the two bar cursors.
#pragma once

#include <string>

#include "base/kztr.h"

namespace kztr {

enum class BarSource { kMaster, kChord };

// Routes one block from st.currentLine; returns the first line after it (kNoLine at the end).
// A block without a master line leaves st.melodyCursor at kNoLine.
std::size_t walkBlock(CompilerState& st);
// Fills `buffer` with the next bar of the master or the chord line; false at the end, with
// the buffer left as it was.
bool nextBar(CompilerState& st, std::string& buffer, BarSource which);

}  // namespace kztr
