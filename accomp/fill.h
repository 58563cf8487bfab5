// The bar filler shared by the three generators: pattern tokens, duration marks, dots,
// rests and the closing '|'.
#pragma once

#include <string>

#include "accomp/voices.h"
#include "base/kztr.h"

namespace kztr {

// Appends one bar, closed by '|', to the voices of the kind: from the kind's patterns when
// a style is in force and the kind's list is playable, else a bar of rests.
void fillBar(CompilerState& st, PatternKind kind, bool styleLoaded, bool relativeChords, int count,
             int8_t key);
// The next character of the kind's pattern stream; sets st.tokenTicks when it starts a
// token. Gives '\0' when a whole turn of the list passes without a duration character.
char nextPatternToken(CompilerState& st, PatternKind kind);
// Closes the group being written with its mark and a space when the duration changes.
void markDuration(CompilerState& st, PatternKind kind, int ticks);
// Appends rests worth the ticks, rounded down to a multiple of 3, to one voice.
void fillRests(CompilerState& st, int voice, int ticks);
// Writes the octave marks that take a chord or bass voice to its wanted level. Inline: it
// runs before every generated note.
inline void moveToWantedLevel(CompilerState& st, int voice, OctaveState& octave) {
  while (octave.currentLevel != octave.wantedLevel) {
    bool up = octave.currentLevel < octave.wantedLevel;
    octave.currentLevel = static_cast<int8_t>(octave.currentLevel + (up ? 1 : -1));
    appendVoice(st, voice, up ? '+' : '_', 1);
  }
  octave.wantedLevel = 0;
}

}  // namespace kztr
