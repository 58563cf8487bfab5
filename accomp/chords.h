// The chord voice generator: four-note chords on M6..M9.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// The chord of `root` and `type` in close position, a note on each of M6..M9 with each
// voice's octave marks, into room that the caller has made on each chord voice
// (kMaxStepChars): the bar filler's chords. `bassOn`: the bass voices are generated too,
// which the voicing of some chords heeds.
void writeChord(GeneratedVoices& voices, int8_t root, uint8_t type, bool bassOn);
// A pattern letter: every chord voice back to level 0.
void resetChordLevels(GeneratedVoices& voices);

// Degree digit of a semitone number counted from the tonic; the accidental is ' ' for none.
constexpr char noteName(int semitone, char& accidental) {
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

// A note as written: its accidental, if any, and its digit.
struct NoteText {
  char text[2] = {};
  uint8_t length = 0;
};

constexpr NoteText noteText(int semitone) {
  char accidental = ' ';
  char digit = noteName(semitone, accidental);
  NoteText note;
  if (accidental != ' ') note.text[note.length++] = accidental;
  note.text[note.length++] = digit;
  return note;
}

}  // namespace kztr
