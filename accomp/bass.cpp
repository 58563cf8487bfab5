// The bass generator: every degree of the bass patterns becomes a note of the beat's chord,
// in the major or minor scale that the chord's quality selects, written to M11 and M12.
// The two voices get the same notes and differ only in their octave marks. The note of every
// root, scale and degree is worked out once, in a table.
#include "accomp/bass.h"

#include <array>

#include "accomp/chords.h"
#include "accomp/voices.h"

namespace kztr {

namespace {

constexpr int kDegrees = 7;
// Roots of the beat run from 0 to 13 (13 comes from a degree chord carried into a letter
// chord line); the table holds 0 to 15.
constexpr int kTableRoots = 16;

// A bass note: its name, and whether root and degree passed 12 and put it an octave up.
struct BassNote {
  NoteText name;
  bool up = false;
};

constexpr int offsetOf(int degree, bool minor) {
  int d = 2 * degree + 1;
  if (minor) {
    if (d > 10) --d;
    if (d > 4) --d;
  } else if (d > 5) {
    --d;
  }
  return d;
}

constexpr BassNote bassNote(int root, int degree, bool minor) {
  int8_t note = static_cast<int8_t>(root + offsetOf(degree, minor));
  bool up = note > 12;
  if (up) note = static_cast<int8_t>(note - 12);
  return BassNote{noteText(note), up};
}

using BassTable = std::array<std::array<std::array<BassNote, kDegrees>, 2>, kTableRoots>;

constexpr BassTable makeBassTable() {
  BassTable table{};
  for (int root = 0; root < kTableRoots; ++root) {
    for (int minor = 0; minor < 2; ++minor) {
      for (int degree = 0; degree < kDegrees; ++degree) {
        table[root][minor][degree] = bassNote(root, degree, minor != 0);
      }
    }
  }
  return table;
}

constexpr BassTable kBassTable = makeBassTable();

}  // namespace

void writeBassNote(CompilerState& st, int8_t root, int degree, uint8_t chordType) {
  const bool minor = chordType % 2 != 0;
  const BassNote note = root >= 0 && root < kTableRoots
                            ? kBassTable[static_cast<std::size_t>(root)][minor ? 1 : 0]
                                        [static_cast<std::size_t>(degree)]
                            : bassNote(root, degree, minor);
  if (note.up) {
    for (OctaveState& octave : st.bassOctaves) {
      octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + 1);
    }
  }
  VoiceLine& m11 = st.voices[kM11];
  VoiceLine& m12 = st.voices[kM12];
  moveToWantedLevel(m11, st.bassOctaves[0]);
  moveToWantedLevel(m12, st.bassOctaves[1]);
  putFixed(m11, note.name.text, note.name.length);
  putFixed(m12, note.name.text, note.name.length);
}

// A letter sets the levels the other way round from the start of the run: M11 at level 1,
// M12 at level 0.
void resetBassLevels(CompilerState& st) {
  st.bassOctaves = {{{1, 0}, {0, 0}}};
}

}  // namespace kztr
