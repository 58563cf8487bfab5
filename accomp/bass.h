// The bass generator: M11 and M12.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// What a bass pattern character does: a digit '1'..'7' writes a note of the beat's chord, a
// letter 'A'..'G' resets the voices' octave levels and is copied, anything else is copied.
void bassTokenAction(CompilerState& st, char c, int8_t root, uint8_t chordType);
void emitBassNote(CompilerState& st, int8_t root, char degree, uint8_t chordType);
int8_t degreeOffset(char degree, uint8_t chordType);

}  // namespace kztr
