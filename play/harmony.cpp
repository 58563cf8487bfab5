// The chord symbols of the chord lines, read by the accompaniment's own chord symbol parser
// over the bars that the compiler hands it: the chord bar of each master bar, a symbol for
// each beat, the chord in force carried from beat to beat and from bar to bar.
#include "play/harmony.h"

#include <map>

#include "accomp/chord_symbol.h"
#include "play/params.h"

namespace kztr {

namespace {

// The lines of one block that its chords come from.
struct ChordBlock {
  const PlayLine* master = nullptr;
  const PlayChordLine* chords = nullptr;
};

// Each block's last master line and last chord line, as the compiler's block walk leaves
// its two bar cursors, by block in file order.
std::map<std::size_t, ChordBlock> chordBlocks(const PlayScore& score) {
  std::map<std::size_t, ChordBlock> blocks;
  for (const PlayLine& line : score.lines) {
    if (line.master) blocks[line.block].master = &line;
  }
  for (const PlayChordLine& line : score.chords) blocks[line.block].chords = &line;
  return blocks;
}

// A root as its symbol names it: a letter with the accidental written, or a scale degree of
// the key, whose letter counts up from the tonic's. `root` is the parser's value: the
// letter's semitone number, or the degree's (degree 1 stands at 2).
SpelledPitch spellRoot(int root, char character, bool degrees, int fifths) {
  SpelledPitch spelled;
  if (!degrees) {
    spelled.step = character;
    spelled.alter = root - letterNumber(character);
    return spelled;
  }
  SpelledPitch tonic = keyTonic(fifths);
  int tonicClass = naturalPitchClass(tonic.step) + tonic.alter;
  spelled.step = stepAbove(tonic.step, character - '1');
  spelled.alter = alterTo(spelled.step, (tonicClass + root - 2 + 24) % 12);
  return spelled;
}

// Where the chord lines are read: the chord bar of the master bar and the kind of its line.
// The chord in force needs no keeping here: a beat whose symbol names no root changes
// nothing, and only changes are listed.
struct ChordReading {
  std::string_view bar;         // the chord bar paired with the master bar
  bool relativeChords = false;  // it is a bar of an `AR` line
  bool modern = false;          // chord names as lead sheets write them (`.chords modern`)
  bool minorKeys = false;       // `6=` names a minor key (`.minor`)
};

// The symbols of one master bar's chord bar, a symbol for each beat, appended where the
// chord changes. The faults they have are the compiler's to report; here they go nowhere.
void readChordBar(const ChordReading& reading, const PlayBar& bar,
                  std::vector<ChordChange>& changes) {
  // The key of the bar's accompaniment: the master's, with the bar's own `1=` applied.
  int8_t fifths = bar.startFifths;
  bool found = false;
  bool minor = bar.startMinor;
  keyAfterBar(bar.played(), bar.startKey, found, &fifths, reading.minorKeys ? &minor : nullptr);
  std::size_t position = 0;
  for (int offset = 0; offset < bar.ticks; offset += kQuarterTicks) {
    ChordSymbol symbol =
        readChordSymbol(reading.bar, position, reading.relativeChords, nullptr, reading.modern);
    position = symbol.end;
    if (symbol.rootCharacter == 0 || symbol.root == 0) continue;
    ChordChange change{bar.slot,
                       offset,
                       spellRoot(symbol.root, symbol.rootCharacter, reading.relativeChords, fifths),
                       symbol.type,
                       false,
                       {}};
    if (symbol.bass != 0) {
      change.hasBass = true;
      change.bass = spellRoot(symbol.bass, symbol.bassCharacter, reading.relativeChords, fifths);
    }
    bool same = !changes.empty() && changes.back().root == change.root &&
                changes.back().type == change.type && changes.back().hasBass == change.hasBass &&
                changes.back().bass == change.bass;
    if (!same) changes.push_back(change);
  }
}

}  // namespace

void ChordReader::block(const PlayLine* master, const PlayChordLine* chords,
                        std::vector<ChordChange>& out) {
  if (chords != nullptr) relativeChords_ = chords->degrees;
  if (master == nullptr) return;
  const std::vector<PlayBar>& bars = master->bars;
  std::vector<ChordChange> changes;
  if (last_) changes.push_back(*last_);
  const std::size_t first = changes.size();
  for (std::size_t k = 0; k < bars.size(); ++k) {
    if (chords != nullptr && k < chords->bars.size()) bar_ = chords->bars[k];
    if (bars[k].slot != kNoSlot)
      readChordBar(ChordReading{bar_, relativeChords_, modern_, minorKeys_}, bars[k], changes);
  }
  if (!changes.empty()) last_ = changes.back();
  out.insert(out.end(), changes.begin() + static_cast<std::ptrdiff_t>(first), changes.end());
}

std::vector<ChordChange> chordChanges(const PlayScore& score) {
  std::vector<ChordChange> changes;
  ChordReader reader(score.forms);
  for (const auto& [index, block] : chordBlocks(score)) {
    reader.block(block.master, block.chords, changes);
  }
  return changes;
}

}  // namespace kztr
