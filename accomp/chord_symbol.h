// The chord symbol parser: one chord symbol per beat from the current chord bar. The bass and
// the chord voices read the same beats, so each beat's symbol is read once per bar and its
// chord and reports are handed to each generator that reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/kztr.h"

namespace kztr {

// One chord symbol of a chord bar, as read from where the symbol before it ended.
struct ChordSymbol {
  int8_t root = 0;         // semitone number of the root with its accidental; 0 when the bar
                           // ends before a root, and the chord in force sounds on
  uint8_t type = 0;        // ChordType of the symbol, 0 major
  char rootCharacter = 0;  // the root character read, upper-cased, 0 for none
  int8_t bass = 0;         // a modern name's slash bass, numbered as the root; 0 for none
  char bassCharacter = 0;  // its letter or degree, 0 for none
  std::size_t end = 0;     // where the next symbol is read from
};

// Reads the symbol at `position` of `bar`, a bar of an `A` line, or of an `AR` line with
// `relativeChords`; with `modern`, a chord name as lead sheets write it (`.chords modern`),
// which ends at a space. Needs no run: each fault goes to `faults`, when given, with the
// offset of its character in the bar, in the order of the characters.
ChordSymbol readChordSymbol(std::string_view bar, std::size_t position, bool relativeChords,
                            std::vector<ChordReport>* faults = nullptr, bool modern = false);

// Where the symbol that readChordSymbol would read from `position` of `bar` ends, without
// reading it: what follows the symbols that the beats of a bar take is never heard.
std::size_t skipChordSymbol(std::string_view bar, std::size_t position, bool relativeChords,
                            bool modern = false);

// Starts a new master bar: its chord bar is read again from the start, and its first beat
// begins with the chord in force.
void newChordBar(ChordState& chords);
// The chords of the first `beats` beats (one for each quarter of the bar, the last one
// perhaps shorter) of the current chord bar: an array of `beats` entries, valid until the
// next bar. Their symbols are read once, by the first generator that asks; the chord in
// force does not change, the chord voices carry it on (takeChordInForce).
const BeatChord* readChordBeats(CompilerState& st, std::size_t beats);
// Inline: the second generator of a bar finds its beats read already.
inline const BeatChord* chordBeats(CompilerState& st, std::size_t beats) {
  return st.chord.beatChords.size() >= beats ? st.chord.beatChords.data()
                                             : readChordBeats(st, beats);
}
// Prints the reports that reading a beat's symbol made, for a generator that reaches the
// beat: each generator that reads the bar gets them, as if it had read the symbol itself.
void printBeatReports(CompilerState& st, const BeatChord& chord);
inline void reportBeat(CompilerState& st, const BeatChord& chord) {
  if (chord.firstReport != chord.endReport) printBeatReports(st, chord);
}
// Makes the chord of the last of `beats` beats read the chord in force, for the next bar.
inline void takeChordInForce(ChordState& chords, std::size_t beats) {
  if (beats == 0 || beats > chords.beatChords.size()) return;
  chords.chordRoot = chords.beatChords[beats - 1].root;
  chords.chordType = chords.beatChords[beats - 1].type;
  chords.chordBass = chords.beatChords[beats - 1].bass;
}

}  // namespace kztr
