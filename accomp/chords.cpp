// The chord voice generator: every "z" of the chord patterns becomes the beat's chord,
// stacked upward from its root in close position, one note on each of M6..M9, written as
// scale degrees of the key with sharps and each voice's own octave marks. The notes of every
// chord that a root and a quality can make are worked out once, in a table.
#include "accomp/chords.h"

#include <array>
#include <cstdlib>

#include "accomp/chord_quality.h"
#include "accomp/voices.h"

namespace kztr {

namespace {

constexpr int kChordVoices = 4;
constexpr int kChordTypes = kChordTypeCount;
// Roots of the beat run from 1 to 14 (a root of 14 comes from a degree chord carried into a
// letter chord line); the table holds 0 to 15.
constexpr int kTableRoots = 16;

// The note of one voice of a chord, and how many octaves the stack has passed below it: the
// running semitone number is brought back into 1..12 each time it passes 12, and the voices
// above sound one octave higher for each time.
struct ChordNote {
  NoteText name;
  int8_t lift = 0;
};

// The voices are stacked upward from the root by the steps between the tones of the voicing
// (chord_quality.h); for the six quality letters these are the steps they always had.
constexpr ChordNote chordNote(int root, int type, int voice, bool bassOn) {
  const ChordVoicing voicing = chordVoicing(static_cast<uint8_t>(type), bassOn);
  int8_t r = static_cast<int8_t>(root);
  int8_t lift = 0;
  int below = 0;
  for (int i = 0; i <= voice; ++i) {
    const int tone = voicing.tones[static_cast<std::size_t>(i)];
    const int step = tone - below;
    below = tone;
    r = static_cast<int8_t>(r + step);
    // A root above 12 is written as it is; only a step up brings the stack back into 1..12.
    if (step > 0 && r > 12) {
      r = static_cast<int8_t>(r - 12);
      ++lift;
    }
  }
  return ChordNote{noteText(r), lift};
}

// By whether the bass lines play, root, type and voice.
using ChordTable = std::array<
    std::array<std::array<std::array<ChordNote, kChordVoices>, kChordTypes>, kTableRoots>, 2>;

constexpr ChordTable makeChordTable() {
  ChordTable table{};
  for (int bass = 0; bass < 2; ++bass) {
    for (int root = 0; root < kTableRoots; ++root) {
      for (int type = 0; type < kChordTypes; ++type) {
        for (int voice = 0; voice < kChordVoices; ++voice) {
          table[bass][root][type][voice] = chordNote(root, type, voice, bass != 0);
        }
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
void writeNotes(GeneratedVoices& voices, const ChordNotes& notes) {
  for (std::size_t i = 0; i < notes.size(); ++i) {
    OctaveState& octave = voices.chordOctaves[i];
    VoiceLine& line = voices[kM6 + i];
    octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + notes[i].lift);
    moveToWantedLevel(line, octave);
    putFixed(line, notes[i].name.text, notes[i].name.length);
  }
}

}  // namespace

void writeChord(GeneratedVoices& voices, int8_t root, uint8_t type, bool bassOn) {
  const int quality = type < kChordTypes ? type : 0;
  if (root >= 0 && root < kTableRoots) {
    writeNotes(voices, kChordTable[bassOn ? 1 : 0][static_cast<std::size_t>(root)]
                                  [static_cast<std::size_t>(quality)]);
    return;
  }
  // A root that no beat gives: its octave marks are not bounded by the table's, so its voices
  // get room of their own.
  ChordNotes notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    notes[i] = chordNote(root, quality, static_cast<int>(i), bassOn);
    const OctaveState& octave = voices.chordOctaves[i];
    int level = octave.wantedLevel + notes[i].lift;
    reserveVoice(voices[kM6 + i],
                 static_cast<std::size_t>(std::abs(level - octave.currentLevel)) + kPutWidth);
  }
  writeNotes(voices, notes);
}

void resetChordLevels(GeneratedVoices& voices) {
  for (OctaveState& octave : voices.chordOctaves) octave = OctaveState{0, 0};
}

}  // namespace kztr
