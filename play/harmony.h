// The chord symbols of a score's chord lines, beat by beat, where the chord changes: the
// harmony that a notation program writes above the melody.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outputs/spelling.h"
#include "play/reader.h"

namespace kztr {

// A chord from the start of a beat of a master bar on.
struct ChordChange {
  int slot = 0;          // slot of the master bar
  int offset = 0;        // ticks from the start of the slot to the beat
  SpelledPitch root;     // its root, spelled as the chord line writes it (octave unused)
  uint8_t type = 0;      // ChordType (accomp/chord_quality.h)
  bool hasBass = false;  // a slash chord (`.chords modern`) ...
  SpelledPitch bass;     // ... and its bass note, spelled as the chord line writes it
  bool operator==(const ChordChange&) const = default;
};

// Reads the chord lines of a placed score as the accompaniment reads them: each block's last
// chord line pairs its bars with the bars of the block's last master line, a chord line
// with fewer bars leaves its last bar in force, one symbol is read for every beat (every 24
// ticks, and a shorter rest) and the chord in force sounds on where a bar has no more
// symbols. Degree roots (`AR`) are spelled in the master's key. Only changes are listed, in
// order, from the first symbol that names a root.
std::vector<ChordChange> chordChanges(const PlayScore& score);

// Reads the chord symbols a block at a time, as chordChanges reads them all: the chord bar in
// force, the kind of the last chord line and the last chord carry from block to block.
class ChordReader {
 public:
  explicit ChordReader(const ScoreForms& forms = {})
      : modern_(forms.modernChords), minorKeys_(forms.minor) {}
  // Appends the changes of a block: its last master line and last chord line, each nullptr
  // when it has none.
  void block(const PlayLine* master, const PlayChordLine* chords, std::vector<ChordChange>& out);

 private:
  std::string bar_;                  // the chord bar in force
  bool relativeChords_ = false;      // the last chord line read is an `AR` line
  bool modern_ = false;              // chord names as lead sheets write them (`.chords modern`)
  bool minorKeys_ = false;           // `6=` names a minor key (`.minor`)
  std::optional<ChordChange> last_;  // the last change listed
};

}  // namespace kztr
