// The chord voice generator: every "z" of the chord patterns becomes the beat's chord,
// stacked upward from its root in close position, one note on each of M6..M9, written as
// scale degrees of the key with sharps and each voice's own octave marks.
#include "accomp/chords.h"

#include "accomp/voices.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr int kChordVoices = 4;
constexpr int kChordTypes = 6;

// Semitones from each voice up to the next, by ChordType.
constexpr int8_t kChordIntervals[kChordTypes][kChordVoices - 1] = {
    {4, 3, 5},  // major
    {3, 4, 5},  // minor
    {4, 3, 3},  // seventh
    {3, 3, 6},  // diminished
    {4, 4, 4},  // augmented
    {3, 4, 3},  // minor seventh
};

}  // namespace

void emitChord(CompilerState& st, int8_t root, uint8_t type) {
  const int8_t* intervals = kChordIntervals[type < kChordTypes ? type : 0];
  int8_t r = root;
  for (int i = 0; i < kChordVoices; ++i) {
    int voice = kM6 + i;
    char accidental = ' ';
    char digit = noteName(r, accidental);
    moveToWantedLevel(st, voice, st.chordOctaves[static_cast<std::size_t>(i)]);
    if (accidental != ' ') appendVoice(st, voice, accidental, 1);
    appendVoice(st, voice, digit, 1);
    if (i == kChordVoices - 1) break;
    r = static_cast<int8_t>(r + intervals[i]);
    if (r <= 12) continue;
    // Past the octave: back into 1..12, and the voices above sound one octave higher.
    r = static_cast<int8_t>(r - 12);
    for (int above = i + 1; above < kChordVoices; ++above) {
      OctaveState& octave = st.chordOctaves[static_cast<std::size_t>(above)];
      octave.wantedLevel = static_cast<int8_t>(octave.wantedLevel + 1);
    }
  }
}

void chordTokenAction(CompilerState& st, char c, int8_t root, uint8_t type) {
  if (c == 'z' || c == 'Z') {
    emitChord(st, root, type);
    return;
  }
  if (isPatternLetter(c)) {
    for (OctaveState& octave : st.chordOctaves) octave = OctaveState{0, 0};
  }
  appendChordVoices(st, c, 1);
}

}  // namespace kztr
