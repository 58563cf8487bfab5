// The bar filler shared by the three generators: pattern tokens, duration marks, dots,
// rests and the closing '|'.
#pragma once

#include <string>

#include "base/kztr.h"

namespace kztr {

// The generator of a kind: appends one bar of `count` ticks, closed by '|', to the voices of
// the kind, from the kind's patterns when a style is in force and the kind's list is
// playable, else a bar of rests. The chord and bass voices read the bar's chords from
// st.chordBar, placed against st.key (or as degrees after an `AR` line).
void fillBar(CompilerState& st, PatternKind kind, int count);
// The next character of the kind's pattern stream; sets st.tokenTicks when it starts a
// token. Gives '\0' when a whole turn of the list passes without a duration character.
char nextPatternToken(CompilerState& st, PatternKind kind);
// Closes the group being written with its mark and a space when the duration changes.
void markDuration(CompilerState& st, PatternKind kind, int ticks);
// Appends rests worth the ticks, rounded down to a multiple of 3, to one voice.
void fillRests(CompilerState& st, int voice, int ticks);

}  // namespace kztr
