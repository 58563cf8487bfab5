// The bass generator: M11 and M12.
#pragma once

#include <cstdint>

#include "kztr.h"

namespace kztr {

void generateBass(CompilerState& st, bool styleLoaded, bool relativeChords, int count, int8_t key);
void emitBassNote(CompilerState& st, int8_t root, char degree, uint8_t chordType);
int8_t degreeOffset(char degree, uint8_t chordType);

}  // namespace kztr
