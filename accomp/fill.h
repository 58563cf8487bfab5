// The bar filler shared by the three generators: pattern tokens, duration marks, dots,
// rests and the closing '|'.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// The generator of a kind: appends one bar of `count` ticks, closed by '|', to the voices of
// the kind, from the kind's patterns when a style is in force and the kind's list is
// playable, else a bar of rests. The chord and bass voices read the bar's chords from
// st.block.chordBar, placed against st.bar.key (or as degrees after an `AR` line).
void fillBar(CompilerState& st, PatternKind kind, int count);
// The mark written after a finished group of `groupTicks` ticks, with the space after it:
// a "T" for a triplet duration (16, 8 or 4 ticks) and a '/' for each doubling up to 16; none
// for a group of no ticks, and only the space for a group longer than a triplet quarter.
std::string_view groupMark(int groupTicks);

}  // namespace kztr
