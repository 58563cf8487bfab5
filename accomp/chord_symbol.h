// The chord symbol parser: one chord symbol per beat from the current chord bar. The bass and
// the chord voices read the same beats, so each beat's symbol is read once per bar and its
// chord and reports are handed to each generator that reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// Reads the next symbol at st.chordPos in st.chordBar; returns the root and gives the type.
// The chord in force, st.chordRoot and st.chordType, changes with every symbol that has a
// root; the reports are printed at once.
int parseChordSymbol(CompilerState& st, uint8_t& type);

// Starts a new master bar: its chord bar is read again from the start, and its first beat
// begins with the chord in force.
void newChordBar(CompilerState& st);
// The chord of beat `beat` (from 0) of the current chord bar. The symbol is read when a
// generator first reaches the beat, after the beats before it; the reports it made are
// printed again each time a generator reads the beat, as when each reads the bar itself.
// The chord in force does not change: the chord voices carry it on (takeChordInForce).
const BeatChord& readBeatChord(CompilerState& st, std::size_t beat);
// Inline: a beat that is read already and made no report is a look-up, twice a beat.
inline const BeatChord& beatChord(CompilerState& st, std::size_t beat) {
  if (beat < st.beatChords.size()) {
    const BeatChord& chord = st.beatChords[beat];
    if (chord.firstReport == chord.endReport) return chord;
  }
  return readBeatChord(st, beat);
}
// Makes the chord of the last of `beats` beats read the chord in force, for the next bar.
void takeChordInForce(CompilerState& st, std::size_t beats);

}  // namespace kztr
