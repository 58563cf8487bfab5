// The block walker and the two bar cursors.
#pragma once

#include <string>

#include "base/kztr.h"

namespace kztr {

enum class BarSource { kMaster, kChord };

// Routes one block from st.currentLine; returns the first line after it (kNoLine at the end)
// and sets noMelody when the block has no master line.
std::size_t walkBlock(CompilerState& st, bool bassOn, bool chordOn, bool rhythmOn, bool& noMelody);
// Fills `buffer` with the next bar of the master or the chord line; false at the end, with
// the buffer left as it was.
bool nextBar(CompilerState& st, std::string& buffer, BarSource which);

}  // namespace kztr
