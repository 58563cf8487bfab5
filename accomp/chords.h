// The chord voice generator: four-note chords on M6..M9.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// What a chord pattern character does: "z" or "Z" writes the beat's chord, a letter "A".."G"
// resets the voices' octave levels and is copied, anything else is copied.
void chordTokenAction(CompilerState& st, char c, int8_t root, uint8_t type);
void emitChord(CompilerState& st, int8_t root, uint8_t type);
// Degree digit of a semitone number counted from the tonic; the accidental is ' ' for none.
// Inline: every generated chord and bass note is named with it.
inline char noteName(int8_t semitone, char& accidental) {
  accidental = ' ';
  if (semitone == 0) {
    accidental = '@';
    return '1';
  }
  int s = semitone;
  if (s < 6 && s % 2 == 0) {
    accidental = '#';
    --s;
  }
  if (s > 5 && s % 2 != 0) accidental = '#';
  return static_cast<char>('1' + s / 2);
}

}  // namespace kztr
