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

bool atBarEnd(const CompilerState& st) {
  return st.chordPos >= st.chordBar.size() || st.chordBar[st.chordPos] == '\0';
}

// Base value of a root character, or 0 when the character is no root on this kind of
// chord line: letters on an `A` line, scale degrees on an `AR` line.
int8_t rootBase(char c, bool relativeChords) {
  constexpr int8_t degrees[7] = {2, 4, 6, 7, 9, 11, 13};
  if (!relativeChords) return letterNumber(c);
  if (c < '1' || c > '7') return 0;
  return degrees[c - '1'];
}

int takeChord(CompilerState& st, int base, int accidental, uint8_t quality, uint8_t& type) {
  st.chordRoot = static_cast<int8_t>(base + accidental);
  st.chordType = quality;
  type = quality;
  return st.chordRoot;
}

}  // namespace

int parseChordSymbol(CompilerState& st, uint8_t& type) {
  char rootCharacter = 0;
  return parseChordSymbol(st, type, rootCharacter);
}

int parseChordSymbol(CompilerState& st, uint8_t& type, char& rootCharacter) {
  while (!atBarEnd(st) && st.chordBar[st.chordPos] == ' ') ++st.chordPos;
  int base = 0;  // 0 while the symbol has no root
  int accidental = 0;
  rootCharacter = 0;
  while (!atBarEnd(st)) {
    char c = upperAscii(st.chordBar[st.chordPos++]);
    if (int8_t root = rootBase(c, st.relativeChords); root != 0) {
      if (base != 0) reportBar(st, "duplicated chord character", c);
      base = root;
      rootCharacter = c;
      continue;
    }
    if (c == '#' || c == '@') {
      accidental = c == '#' ? 1 : -1;
      continue;
    }
    if (c == ' ') {
      if (base != 0) return takeChord(st, base, accidental, 0, type);
      continue;
    }
    std::size_t quality = kQualityLetters.find(c);
    if (quality != std::string_view::npos) {
      if (base != 0) return takeChord(st, base, accidental, static_cast<uint8_t>(quality), type);
      reportBar(st, "chord character missing", 0);
      continue;
    }
    reportBar(st, "unknown auto-bass character", c);
  }
  if (base != 0) return takeChord(st, base, accidental, 0, type);
  // The bar ended before the symbol had a root: the chord in force sounds on.
  type = st.chordType;
  return st.chordRoot;
}

}  // namespace kztr
