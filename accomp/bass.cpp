// The bass generator: every degree of the bass patterns becomes a note of the beat's chord,
// in the major or minor scale that the chord's quality selects, written to M11 and M12.
// The two voices get the same notes and differ only in their octave marks.
#include "accomp/bass.h"

#include "accomp/chords.h"
#include "accomp/voices.h"
#include "base/text.h"

namespace kztr {

int8_t degreeOffset(char degree, uint8_t chordType) {
  int d = 2 * (degree - '1') + 1;
  if (chordType % 2 != 0) {  // minor scale
    if (d > 10) --d;
    if (d > 4) --d;
  } else if (d > 5) {
    --d;
  }
  return static_cast<int8_t>(d);
}

void emitBassNote(CompilerState& st, int8_t root, char degree, uint8_t chordType) {
  int8_t note = static_cast<int8_t>(root + degreeOffset(degree, chordType));
  if (note > 12) {
    note = static_cast<int8_t>(note - 12);
    for (OctaveState& octave : st.bassOctaves) {
      octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + 1);
    }
  }
  char accidental = ' ';
  char digit = noteName(note, accidental);
  moveToWantedLevel(st, kM11, st.bassOctaves[0]);
  moveToWantedLevel(st, kM12, st.bassOctaves[1]);
  if (accidental != ' ') appendBassVoices(st, accidental, 1);
  appendBassVoices(st, digit, 1);
}

void bassTokenAction(CompilerState& st, char c, int8_t root, uint8_t chordType) {
  if (c >= '1' && c <= '7') {
    emitBassNote(st, root, c, chordType);
    return;
  }
  // A letter sets the levels the other way round from the start of the run: M11 at level 1,
  // M12 at level 0.
  if (isPatternLetter(c)) st.bassOctaves = {{{1, 0}, {0, 0}}};
  appendBassVoices(st, c, 1);
}

}  // namespace kztr
