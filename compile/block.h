// The block walker and the two bar cursors.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

enum class BarSource { kMaster, kChord };

// Routes one block from st.reader.currentLine; returns the first line after it (kNoLine at the
// end). A block without a master line leaves st.block.masterCursor at kNoLine.
std::size_t walkBlock(CompilerState& st);
// Sets `bar` to the next bar of the master or the chord line, a view into the score; false at
// the end, with `bar` left as it was.
bool nextBar(BlockCursor& block, const ScoreReader& reader, std::string_view& bar, BarSource which);
// The master line's next bar for counting, which finds its end: where it starts in the line;
// false at the end. Counts the bar as nextBar does; the caller moves st.block.masterCursor to the
// bar's end.
bool nextMasterBar(BlockCursor& block, const ScoreReader& reader, std::size_t& start);

}  // namespace kztr
