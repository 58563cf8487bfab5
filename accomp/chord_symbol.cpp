// The chord symbol parser. Each call reads one symbol of the current chord bar (the chord of
// one beat) and keeps the chord in force, so that beats after the last symbol, and bars
// without symbols, sound the chord of the beats before them.
#include "accomp/chord_symbol.h"

#include <string_view>

#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

// The quality letters, at the index of their ChordType; index 0 (major) has no letter.
constexpr std::string_view kQualityLetters = " MSIUN";

// Where a symbol is read: the chord bar, the read pointer and the chord in force.
struct SymbolRead {
  std::string_view bar;
  std::size_t& pos;
  bool relativeChords;
  int8_t& root;
  uint8_t& type;
};

bool atBarEnd(const SymbolRead& at) {
  return at.pos >= at.bar.size() || at.bar[at.pos] == '\0';
}

// Base value of a root character, or 0 when the character is no root on this kind of
// chord line: letters on an `A` line, scale degrees on an `AR` line.
int8_t rootBase(char c, bool relativeChords) {
  constexpr int8_t degrees[7] = {2, 4, 6, 7, 9, 11, 13};
  if (!relativeChords) return letterNumber(c);
  if (c < '1' || c > '7') return 0;
  return degrees[c - '1'];
}

void takeChord(SymbolRead& at, int base, int accidental, uint8_t quality) {
  at.root = static_cast<int8_t>(base + accidental);
  at.type = quality;
}

// Reads one symbol; `report` receives each fault, in the order of the characters.
template <typename Report>
void readSymbol(SymbolRead& at, Report report) {
  while (!atBarEnd(at) && at.bar[at.pos] == ' ') ++at.pos;
  int base = 0;  // 0 while the symbol has no root
  int accidental = 0;
  while (!atBarEnd(at)) {
    char c = upperAscii(at.bar[at.pos++]);
    if (int8_t root = rootBase(c, at.relativeChords); root != 0) {
      if (base != 0) report("duplicated chord character", c);
      base = root;
      continue;
    }
    if (c == '#' || c == '@') {
      accidental = c == '#' ? 1 : -1;
      continue;
    }
    if (c == ' ') {
      if (base != 0) return takeChord(at, base, accidental, 0);
      continue;
    }
    std::size_t quality = kQualityLetters.find(c);
    if (quality != std::string_view::npos) {
      if (base != 0) return takeChord(at, base, accidental, static_cast<uint8_t>(quality));
      report("chord character missing", 0);
      continue;
    }
    report("unknown auto-bass character", c);
  }
  // The bar ended before the symbol had a root: the chord in force sounds on.
  if (base != 0) takeChord(at, base, accidental, 0);
}

}  // namespace

int parseChordSymbol(CompilerState& st, uint8_t& type) {
  SymbolRead at{st.chordBar, st.chordPos, st.relativeChords, st.chordRoot, st.chordType};
  readSymbol(at, [&](std::string_view message, char c) { reportBar(st, message, c); });
  type = st.chordType;
  return st.chordRoot;
}

void newChordBar(CompilerState& st) {
  st.chordPos = 0;
  st.beatChords.clear();
  st.chordReports.clear();
}

const BeatChord& beatChord(CompilerState& st, std::size_t beat) {
  while (st.beatChords.size() <= beat) {
    BeatChord chord;
    chord.root = st.beatChords.empty() ? st.chordRoot : st.beatChords.back().root;
    chord.type = st.beatChords.empty() ? st.chordType : st.beatChords.back().type;
    chord.firstReport = static_cast<uint32_t>(st.chordReports.size());
    SymbolRead at{st.chordBar, st.chordPos, st.relativeChords, chord.root, chord.type};
    readSymbol(at, [&](std::string_view message, char c) {
      st.chordReports.push_back(ChordReport{message, c});
    });
    chord.endReport = static_cast<uint32_t>(st.chordReports.size());
    st.beatChords.push_back(chord);
  }
  const BeatChord& chord = st.beatChords[beat];
  for (uint32_t r = chord.firstReport; r < chord.endReport; ++r) {
    reportBar(st, st.chordReports[r].message, st.chordReports[r].character);
  }
  return chord;
}

void takeChordInForce(CompilerState& st, std::size_t beats) {
  if (beats == 0 || beats > st.beatChords.size()) return;
  st.chordRoot = st.beatChords[beats - 1].root;
  st.chordType = st.beatChords[beats - 1].type;
}

}  // namespace kztr
