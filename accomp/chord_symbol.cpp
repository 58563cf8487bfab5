// The chord symbol parser. Each call reads one symbol of the current chord bar (the chord of
// one beat) and keeps the chord in force, so that beats after the last symbol, and bars
// without symbols, sound the chord of the beats before them.
#include "accomp/chord_symbol.h"

#include <array>
#include <string_view>

#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

// What a character of a chord bar is, once upper-cased (a to z become A to Z): a root of a
// letter line or of a degree line with its base value, an accidental, a space, a quality
// letter with its ChordType, the end of the bar (a NUL), or an unknown character.
struct SymbolChar {
  char upper = 0;         // the character upper-cased, as the reports name it
  int8_t letterRoot = 0;  // base value as the root of an `A` line, 0 for none
  int8_t degreeRoot = 0;  // base value as the root of an `AR` line, 0 for none
  int8_t accidental = 0;  // +1 for '#', -1 for '@'
  uint8_t quality = 0;    // the ChordType of a quality letter, its index in " MSIUN"
  bool space = false;
  bool end = false;
};

constexpr std::array<SymbolChar, 256> makeSymbolChars() {
  constexpr std::string_view qualities = " MSIUN";
  constexpr int8_t degrees[7] = {2, 4, 6, 7, 9, 11, 13};
  std::array<SymbolChar, 256> chars{};
  for (int byte = 0; byte < 256; ++byte) {
    SymbolChar& k = chars[static_cast<std::size_t>(byte)];
    k.upper = upperAscii(static_cast<char>(byte));
    k.letterRoot = letterNumber(k.upper);
    if (k.upper >= '1' && k.upper <= '7') k.degreeRoot = degrees[k.upper - '1'];
    if (k.upper == '#' || k.upper == '@') k.accidental = k.upper == '#' ? 1 : -1;
    std::size_t quality = qualities.find(k.upper);
    if (quality != std::string_view::npos && quality != 0)
      k.quality = static_cast<uint8_t>(quality);
    k.space = k.upper == ' ';
    k.end = byte == 0;
  }
  return chars;
}

constexpr std::array<SymbolChar, 256> kSymbolChars = makeSymbolChars();

// Where a symbol is read: the chord bar, the read pointer and the chord in force.
struct SymbolRead {
  std::string_view bar;
  std::size_t& pos;
  bool relativeChords;
  int8_t& root;
  uint8_t& type;
};

const SymbolChar& symbolChar(char c) {
  return kSymbolChars[static_cast<unsigned char>(c)];
}

void takeChord(SymbolRead& at, int base, int accidental, uint8_t quality) {
  at.root = static_cast<int8_t>(base + accidental);
  at.type = quality;
}

// Reads one symbol; `report` receives each fault, in the order of the characters.
template <typename Report>
void readSymbol(SymbolRead& at, Report report) {
  const std::string_view bar = at.bar;
  std::size_t pos = at.pos;
  while (pos < bar.size() && bar[pos] == ' ') ++pos;
  int base = 0;  // 0 while the symbol has no root
  int accidental = 0;
  for (; pos < bar.size(); ++pos) {
    const SymbolChar& k = symbolChar(bar[pos]);
    if (k.end) break;
    if (int8_t root = at.relativeChords ? k.degreeRoot : k.letterRoot; root != 0) {
      if (base != 0) report("duplicated chord character", k.upper);
      base = root;
    } else if (k.accidental != 0) {
      accidental = k.accidental;
    } else if (k.space) {
      if (base != 0) break;
    } else if (k.quality != 0) {
      if (base != 0) {
        at.pos = pos + 1;
        return takeChord(at, base, accidental, k.quality);
      }
      report("chord character missing", 0);
    } else {
      report("unknown auto-bass character", k.upper);
    }
  }
  // A symbol of a root alone ends at a space, which is taken too, or at the end of the bar;
  // when the bar ends before the symbol has a root, the chord in force sounds on.
  at.pos = pos < bar.size() && !symbolChar(bar[pos]).end ? pos + 1 : pos;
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

const BeatChord* readChordBeats(CompilerState& st, std::size_t beats) {
  std::size_t read = st.beatChords.size();
  if (read >= beats) return st.beatChords.data();
  BeatChord chord =
      read == 0 ? BeatChord{st.chordRoot, st.chordType, 0, 0} : st.beatChords[read - 1];
  st.beatChords.resize(beats);
  for (std::size_t beat = read; beat < beats; ++beat) {
    chord.firstReport = chord.endReport = static_cast<uint16_t>(st.chordReports.size());
    // Once the bar is read to its end, each further beat keeps the chord in force.
    if (st.chordPos < st.chordBar.size()) {
      SymbolRead at{st.chordBar, st.chordPos, st.relativeChords, chord.root, chord.type};
      readSymbol(at, [&](std::string_view message, char c) {
        st.chordReports.push_back(ChordReport{message, c});
      });
      chord.endReport = static_cast<uint16_t>(st.chordReports.size());
    }
    st.beatChords[beat] = chord;
  }
  return st.beatChords.data();
}

void printBeatReports(CompilerState& st, const BeatChord& chord) {
  for (uint32_t r = chord.firstReport; r < chord.endReport; ++r) {
    reportBar(st, st.chordReports[r].message, st.chordReports[r].character);
  }
}

void takeChordInForce(CompilerState& st, std::size_t beats) {
  if (beats == 0 || beats > st.beatChords.size()) return;
  st.chordRoot = st.beatChords[beats - 1].root;
  st.chordType = st.beatChords[beats - 1].type;
}

}  // namespace kztr
