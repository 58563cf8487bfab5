// The bass generator: every degree of the bass patterns becomes a note of the beat's chord,
// in the major or minor scale that the chord's quality selects, written to M11 and M12.
// The two voices get the same notes and differ only in their octave marks. The note of every
// root, scale and degree is worked out once, in a table.
#include "accomp/bass.h"

#include <array>

#include "accomp/chord_quality.h"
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

// The semitone number of a pattern degree (from 0) in the scale of the chord's quality: for
// the quality letters the major scale or, for the odd types, the minor scale, as the letters
// have always read; for the other chords the scale of their own tones (a 3 is the fourth of a
// sus4 chord, a 5 the flat fifth of a diminished one).
constexpr int offsetOf(int degree, int type) {
  return chordQuality(static_cast<uint8_t>(type)).scale[static_cast<std::size_t>(degree)] + 1;
}

constexpr BassNote bassNote(int root, int degree, int type) {
  int8_t note = static_cast<int8_t>(root + offsetOf(degree, type));
  bool up = note > 12;
  if (up) note = static_cast<int8_t>(note - 12);
  return BassNote{noteText(note), up};
}

using BassTable =
    std::array<std::array<std::array<BassNote, kDegrees>, kChordTypeCount>, kTableRoots>;

constexpr BassTable makeBassTable() {
  BassTable table{};
  for (int root = 0; root < kTableRoots; ++root) {
    for (int type = 0; type < kChordTypeCount; ++type) {
      for (int degree = 0; degree < kDegrees; ++degree) {
        table[root][type][degree] = bassNote(root, degree, type);
      }
    }
  }
  return table;
}

constexpr BassTable kBassTable = makeBassTable();

}  // namespace

void writeBassNote(GeneratedVoices& voices, int8_t root, int degree, uint8_t chordType) {
  const int type = chordType < kChordTypeCount ? chordType : 0;
  const BassNote note =
      root >= 0 && root < kTableRoots
          ? kBassTable[static_cast<std::size_t>(root)][static_cast<std::size_t>(type)]
                      [static_cast<std::size_t>(degree)]
          : bassNote(root, degree, type);
  if (note.up) {
    for (OctaveState& octave : voices.bassOctaves) {
      octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + 1);
    }
  }
  VoiceLine& m11 = voices[kM11];
  VoiceLine& m12 = voices[kM12];
  moveToWantedLevel(m11, voices.bassOctaves[0]);
  moveToWantedLevel(m12, voices.bassOctaves[1]);
  putFixed(m11, note.name.text, note.name.length);
  putFixed(m12, note.name.text, note.name.length);
}

// A letter sets the levels the other way round from the start of the run: M11 at level 1,
// M12 at level 0.
void resetBassLevels(GeneratedVoices& voices) {
  voices.bassOctaves = {{{1, 0}, {0, 0}}};
}

}  // namespace kztr
