// The chord voice generator: every "z" of the chord patterns becomes the beat's chord,
// stacked upward from its root in close position, one note on each of M6..M9, written as
// scale degrees of the key with sharps and each voice's own octave marks. The notes of every
// chord that a root and a quality can make are worked out once, in a table.
#include "accomp/chords.h"

#include <array>
#include <cstdlib>

#include "accomp/voices.h"

namespace kztr {

namespace {

constexpr int kChordVoices = 4;
constexpr int kChordTypes = 6;
// Roots of the beat run from 1 to 14 (a root of 14 comes from a degree chord carried into a
// letter chord line); the table holds 0 to 15.
constexpr int kTableRoots = 16;

// Semitones from each voice up to the next, by ChordType.
constexpr int8_t kChordIntervals[kChordTypes][kChordVoices - 1] = {
    {4, 3, 5},  // major
    {3, 4, 5},  // minor
    {4, 3, 3},  // seventh
    {3, 3, 6},  // diminished
    {4, 4, 4},  // augmented
    {3, 4, 3},  // minor seventh
};

// The note of one voice of a chord, and how many octaves the stack has passed below it: the
// running semitone number is brought back into 1..12 each time it passes 12, and the voices
// above sound one octave higher for each time.
struct ChordNote {
  NoteText name;
  int8_t lift = 0;
};

constexpr ChordNote chordNote(int root, int type, int voice) {
  int8_t r = static_cast<int8_t>(root);
  int8_t lift = 0;
  for (int i = 0; i < voice; ++i) {
    r = static_cast<int8_t>(r + kChordIntervals[type][i]);
    if (r > 12) {
      r = static_cast<int8_t>(r - 12);
      ++lift;
    }
  }
  return ChordNote{noteText(r), lift};
}

using ChordTable =
    std::array<std::array<std::array<ChordNote, kChordVoices>, kChordTypes>, kTableRoots>;

constexpr ChordTable makeChordTable() {
  ChordTable table{};
  for (int root = 0; root < kTableRoots; ++root) {
    for (int type = 0; type < kChordTypes; ++type) {
      for (int voice = 0; voice < kChordVoices; ++voice) {
        table[root][type][voice] = chordNote(root, type, voice);
      }
    }
  }
  return table;
}

constexpr ChordTable kChordTable = makeChordTable();

}  // namespace

namespace {

using ChordNotes = std::array<ChordNote, kChordVoices>;

// Each voice is moved to its wanted level, which the octaves that the stack passed below it
// raise, and gets its note.
void writeNotes(CompilerState& st, const ChordNotes& notes) {
  for (std::size_t i = 0; i < notes.size(); ++i) {
    OctaveState& octave = st.chordOctaves[i];
    VoiceLine& line = st.voices[kM6 + i];
    octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + notes[i].lift);
    moveToWantedLevel(line, octave);
    putFixed(line, notes[i].name.text, notes[i].name.length);
  }
}

}  // namespace

void writeChord(CompilerState& st, int8_t root, uint8_t type) {
  const int quality = type < kChordTypes ? type : 0;
  if (root >= 0 && root < kTableRoots) {
    writeNotes(st, kChordTable[static_cast<std::size_t>(root)][static_cast<std::size_t>(quality)]);
    return;
  }
  // A root that no beat gives: its octave marks are not bounded by the table's, so its voices
  // get room of their own.
  ChordNotes notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    notes[i] = chordNote(root, quality, static_cast<int>(i));
    const OctaveState& octave = st.chordOctaves[i];
    int level = octave.wantedLevel + notes[i].lift;
    reserveVoice(st.voices[kM6 + i],
                 static_cast<std::size_t>(std::abs(level - octave.currentLevel)) + kPutWidth);
  }
  writeNotes(st, notes);
}

void resetChordLevels(CompilerState& st) {
  for (OctaveState& octave : st.chordOctaves) octave = OctaveState{0, 0};
}

}  // namespace kztr
