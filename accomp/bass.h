// The bass generator: M11 and M12.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// What a bass pattern character does: a digit '1'..'7' writes a note of the beat's chord, a
// letter 'A'..'G' resets the voices' octave levels and is copied, anything else is copied.
void bassTokenAction(CompilerState& st, char c, int8_t root, uint8_t chordType);
void emitBassNote(CompilerState& st, int8_t root, char degree, uint8_t chordType);
// emitBassNote for a degree counted from 0, into room that the caller has made on both bass
// voices (kMaxStepChars): the bar filler's notes.
void writeBassNote(CompilerState& st, int8_t root, int degree, uint8_t chordType);
// A pattern letter: the bass voices' levels set the other way round from the start of the run.
void resetBassLevels(CompilerState& st);
int8_t degreeOffset(char degree, uint8_t chordType);

}  // namespace kztr
