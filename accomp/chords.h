// The chord voice generator: four-note chords on M6..M9.
#pragma once

#include <cstdint>

#include "kztr.h"

namespace kztr {

void generateChords(CompilerState& st, bool styleLoaded, bool relativeChords, int count,
                    int8_t key);
void emitChord(CompilerState& st, int8_t root, uint8_t type);
// Degree digit of a semitone number counted from the tonic; the accidental is ' ' for none.
char noteName(int8_t semitone, char& accidental);

}  // namespace kztr
