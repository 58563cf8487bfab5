// The chord symbol parser. Each call reads one symbol of the current chord bar (the chord of
// one beat) and keeps the chord in force, so that beats after the last symbol, and bars
// without symbols, sound the chord of the beats before them. The generators read each bar's
// beats once, and its faults are printed for each generator that reaches them. A fault names the
// chord line and the column of its character; in the GNU layout a fault of a bar that is read again
// (by the second generator, or for later master bars) is printed once, and a symbol spelt as
// other tools spell it gets a note with its spelling here.
#include "accomp/chord_symbol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "accomp/chord_quality.h"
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

const SymbolChar& symbolChar(char c) {
  return kSymbolChars[static_cast<unsigned char>(c)];
}

// Base value of a root character, or 0 when the character is no root on this kind of
// chord line: letters on an `A` line, scale degrees on an `AR` line.
int8_t rootBase(char c, bool relativeChords) {
  const SymbolChar& k = symbolChar(c);
  return relativeChords ? k.degreeRoot : k.letterRoot;
}

bool isQualityLetter(char c) {
  return symbolChar(c).quality != 0;
}

// ---- Spellings of other tools -------------------------------------------------------------

// A chord suffix as other tools write it, and its quality letter here ('\0' for major).
// A chord that does not exist here has the letter of the nearest one and its own name.
struct Spelling {
  std::string_view suffix;
  char letter;            // the quality letter of the chord, or of the nearest one
  std::string_view name;  // what the letter means, or the chord there is none of
  bool exists = true;     // false: there is no such chord here
};

constexpr Spelling kSpellings[] = {
    {"", '\0', ""},
    {"maj", '\0', "major"},
    {"m", 'M', "minor"},
    {"min", 'M', "minor"},
    {"-", 'M', "minor"},
    {"7", 'S', "seventh"},
    {"dom7", 'S', "seventh"},
    {"dim", 'I', "diminished"},
    {"o", 'I', "diminished"},
    {"aug", 'U', "augmented"},
    {"+", 'U', "augmented"},
    {"m7", 'N', "minor seventh"},
    {"min7", 'N', "minor seventh"},
    {"-7", 'N', "minor seventh"},
    {"maj7", '\0', "major seventh", false},
    {"M7", '\0', "major seventh", false},
    {"ma7", '\0', "major seventh", false},
    {"sus", '\0', "suspended", false},
    {"sus2", '\0', "suspended", false},
    {"sus4", '\0', "suspended", false},
    {"7sus4", 'S', "suspended", false},
    {"6", '\0', "sixth", false},
    {"m6", 'M', "minor sixth", false},
    {"9", 'S', "ninth", false},
    {"add9", '\0', "added ninth", false},
    {"dim7", 'I', "diminished seventh", false},
    {"m7b5", 'I', "half-diminished", false},
};

// What a score says to have its chord symbols read as lead sheets write them.
constexpr std::string_view kModernChords = "; or keep it and put .chords modern in the header";

// The note for a chord symbol written as other tools write it (`Bb`, `G7`, `Cmaj7`): how to
// write it here, or that there is no such chord and the nearest one, and that the header
// can ask for the lead-sheet spelling instead. "" for a word that is no such spelling.
std::string spellingNote(std::string_view word, bool relativeChords) {
  if (word.empty() || rootBase(word[0], relativeChords) == 0) return "";
  std::string root(1, upperAscii(word[0]));
  std::string_view rest = word.substr(1);
  bool flatAsB = false;
  if (!rest.empty() && (rest[0] == '#' || rest[0] == '@' || rest[0] == 'b')) {
    flatAsB = rest[0] == 'b';
    root += rest[0] == 'b' ? '@' : rest[0];
    rest.remove_prefix(1);
  }
  for (const Spelling& spelling : kSpellings) {
    if (spelling.suffix != rest) continue;
    std::string written = root;
    if (spelling.letter != '\0') written += spelling.letter;
    if (!spelling.exists) {
      return "there is no " + std::string(spelling.name) + " chord here; write " + written +
             ", the nearest (the qualities are M minor, S seventh, N minor seventh, "
             "I diminished, U augmented)" +
             std::string(kModernChords);
    }
    std::string why;
    if (flatAsB) why = "'@' is the flat sign";
    if (spelling.letter != '\0') {
      if (!why.empty()) why += ", ";
      why += spelling.letter;
      why += " is the ";
      why += spelling.name;
      why += " chord";
    }
    if (why.empty()) why = "a root alone is the major chord";
    std::string note = "write ";
    note += word;
    note += " as ";
    note += written;
    note += " (";
    note += why;
    note += ")";
    note += kModernChords;
    return note;
  }
  return "";
}

// The word of the chord bar around `offset`: the run of characters without spaces.
std::pair<std::size_t, std::size_t> wordAround(std::string_view bar, std::size_t offset) {
  std::size_t start = bar.rfind(' ', offset);
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = bar.find(' ', offset);
  return {start, end == std::string_view::npos ? bar.size() : end};
}

// Whether the fault at `offset` of the chord bar was printed before, and records it. The
// record holds the faults of one chord bar: the last one that reported.
bool printedBefore(ChordState& chords, std::pair<std::size_t, std::size_t> bar, std::size_t offset,
                   std::string_view message) {
  if (chords.chordFaultsBar != bar) {
    chords.chordFaultsBar = bar;
    chords.chordFaults.clear();
  }
  for (const auto& [at, text] : chords.chordFaults) {
    if (at == offset && text == message) return true;
  }
  chords.chordFaults.emplace_back(offset, message);
  return false;
}

// Whether a fault of the word from `start` to `end` was printed before `offset`'s.
bool wordReported(const ChordState& chords, std::size_t start, std::size_t end,
                  std::size_t offset) {
  return std::any_of(chords.chordFaults.begin(), chords.chordFaults.end(), [&](const auto& fault) {
    return fault.first >= start && fault.first < end && fault.first != offset;
  });
}

// Reports a fault of the character at `offset` of the chord bar, at its column of the chord
// line.
void reportChord(CompilerState& st, std::string_view message, char character, std::size_t offset) {
  BarFault fault{message,
                 character,
                 scorePlace(st.reader, st.block.chordBarLine, st.block.chordBarAt + offset),
                 st.block.chordBarNumber,
                 {}};
  if (st.options.diagnostics != DiagnosticForm::kGnu) {
    reportBar(st, fault);
    return;
  }
  if (printedBefore(st.chord, {st.block.chordBarLine, st.block.chordBarAt}, offset, message))
    return;
  auto [start, end] = wordAround(st.block.chordBar, offset);
  std::string note;
  if (!st.options.forms.modernChords && !wordReported(st.chord, start, end, offset)) {
    note = spellingNote(st.block.chordBar.substr(start, end - start), st.chord.relativeChords);
  }
  fault.note = note;
  reportBar(st, fault);
}

// ---- Chord names as lead sheets write them --------------------------------------------------

// A root of a modern chord name: on an `A` line a capital letter and then its accidental
// (`Bb`, `F#`, `E@`), on an `AR` line a scale degree with its accidental in front (`b7`, `#4`).
struct ModernRoot {
  int8_t value = 0;     // base value and accidental; 0 when there is no root
  std::size_t end = 0;  // where the root ends
  char character = 0;   // the letter or the degree
};

// The accidental at `pos` of `word`: its value and length, or length 0 for none.
std::pair<int, std::size_t> accidentalAt(std::string_view word, std::size_t pos) {
  if (pos >= word.size()) return {0, 0};
  char c = word[pos];
  if (c == '#') return {1, 1};
  if (c == '@' || c == 'b') return {-1, 1};
  return {0, 0};
}

ModernRoot modernRoot(std::string_view word, std::size_t pos, bool relativeChords) {
  ModernRoot root;
  if (relativeChords) {
    auto [accidental, length] = accidentalAt(word, pos);
    std::size_t at = pos + length;
    if (at >= word.size() || word[at] < '1' || word[at] > '7') return root;
    root.value = static_cast<int8_t>(symbolChar(word[at]).degreeRoot + accidental);
    root.character = word[at];
    root.end = at + 1;
    return root;
  }
  if (pos >= word.size() || word[pos] < 'A' || word[pos] > 'G') return root;
  auto [accidental, length] = accidentalAt(word, pos + 1);
  root.value = static_cast<int8_t>(letterNumber(word[pos]) + accidental);
  root.character = word[pos];
  root.end = pos + 1 + length;
  return root;
}

// The character that a report of a modern name names, 0 at the end of the word.
char namedCharacter(std::string_view word, std::size_t pos) {
  return pos < word.size() ? word[pos] : '\0';
}

// Reads one modern chord name: a root, a quality suffix and a slash bass, ended by a space or
// the end of the bar. A name that cannot be read is reported and leaves the chord in force.
template <typename Report>
ChordSymbol readModernSymbol(std::string_view bar, std::size_t pos, bool relativeChords,
                             Report report) {
  ChordSymbol symbol;
  while (pos < bar.size() && bar[pos] == ' ') ++pos;
  std::size_t end = pos;
  while (end < bar.size() && bar[end] != ' ' && bar[end] != '\0') ++end;
  symbol.end = end < bar.size() && bar[end] == ' ' ? end + 1 : end;
  if (end == pos) return symbol;
  const std::string_view word = bar.substr(0, end);
  ModernRoot root = modernRoot(word, pos, relativeChords);
  if (root.value == 0) {
    report("chord root missing", namedCharacter(word, pos), pos);
    return symbol;
  }
  std::size_t slash = word.find('/', root.end);
  std::size_t suffixEnd = slash == std::string_view::npos ? end : slash;
  uint8_t type = chordTypeOfSuffix(word.substr(root.end, suffixEnd - root.end));
  if (type == kChordTypeCount) {
    report("unknown chord quality", namedCharacter(word, root.end), root.end);
    return symbol;
  }
  ModernRoot bass;
  if (slash != std::string_view::npos) {
    bass = modernRoot(word, slash + 1, relativeChords);
    if (bass.value == 0 || bass.end != end) {
      report("bass note missing after", '/', slash);
      return symbol;
    }
  }
  symbol.root = root.value;
  symbol.type = type;
  symbol.rootCharacter = root.character;
  symbol.bass = bass.value;
  symbol.bassCharacter = bass.character;
  return symbol;
}

// Reads the symbol at `pos` of `bar`; `report` receives each fault with the offset of its
// character in the chord bar, in the order of the characters.
template <typename Report>
ChordSymbol readLetterSymbol(std::string_view bar, std::size_t pos, bool relativeChords,
                             Report report) {
  ChordSymbol symbol;
  while (pos < bar.size() && bar[pos] == ' ') ++pos;
  int base = 0;  // 0 while the symbol has no root
  int accidental = 0;
  for (; pos < bar.size(); ++pos) {
    const SymbolChar& k = symbolChar(bar[pos]);
    if (k.end) break;
    if (int8_t root = relativeChords ? k.degreeRoot : k.letterRoot; root != 0) {
      if (base != 0) report("duplicated chord character", k.upper, pos);
      base = root;
      symbol.rootCharacter = k.upper;
    } else if (k.accidental != 0) {
      accidental = k.accidental;
    } else if (k.space) {
      if (base != 0) break;
    } else if (k.quality != 0) {
      if (base != 0) {
        symbol.root = static_cast<int8_t>(base + accidental);
        symbol.type = k.quality;
        symbol.end = pos + 1;
        return symbol;
      }
      report("chord character missing", 0, pos);
    } else {
      report("unknown auto-bass character", k.upper, pos);
    }
  }
  // A symbol of a root alone ends at a space, which is taken too, or at the end of the bar;
  // when the bar ends before the symbol has a root, the chord in force sounds on.
  symbol.end = pos < bar.size() && !symbolChar(bar[pos]).end ? pos + 1 : pos;
  if (base != 0) symbol.root = static_cast<int8_t>(base + accidental);
  return symbol;
}

template <typename Report>
ChordSymbol readSymbol(std::string_view bar, std::size_t pos, bool relativeChords, bool modern,
                       Report report) {
  return modern ? readModernSymbol(bar, pos, relativeChords, report)
                : readLetterSymbol(bar, pos, relativeChords, report);
}

}  // namespace

ChordSymbol readChordSymbol(std::string_view bar, std::size_t position, bool relativeChords,
                            std::vector<ChordReport>* faults, bool modern) {
  return readSymbol(bar, position, relativeChords, modern,
                    [&](std::string_view message, char c, std::size_t offset) {
                      if (faults != nullptr) faults->push_back(ChordReport{message, c, offset});
                    });
}

void newChordBar(ChordState& chords) {
  chords.chordPos = 0;
  chords.beatChords.clear();
  chords.chordReports.clear();
}

namespace {

// ---- Chord bars read again ------------------------------------------------------------------
//
// Most pieces repeat their chord bars. A bar read from its start is kept in a small table,
// found by the hash of its key with one comparison; a bar of another key that meets the slot
// takes it over.

// The key of the chord bar read from its start for `beats` beats; false for a bar that is not
// kept: longer than kReadChordChars, or read for more than kFilledBeats beats.
bool readChordKey(const CompilerState& st, std::size_t beats, ReadChordKey& key) {
  const std::string_view bar = st.block.chordBar;
  if (bar.size() > kReadChordChars || beats > kFilledBeats) return false;
  key = ReadChordKey{};
  if (!bar.empty()) std::memcpy(key.data(), bar.data(), bar.size());
  auto byte = [](int value) { return static_cast<uint64_t>(static_cast<uint8_t>(value)); };
  key[kReadChordWords] = uint64_t{1} << 63 | byte(static_cast<int>(bar.size())) << 40 |
                         byte(static_cast<int>(beats)) << 32 | byte(st.chord.chordRoot) << 24 |
                         byte(st.chord.chordType) << 16 | byte(st.chord.chordBass) << 8 |
                         (st.chord.relativeChords ? 2 : 0) |
                         (st.options.forms.modernChords ? 1 : 0);
  return true;
}

ReadChordBar& readChordSlot(ReadChordBars& kept, const ReadChordKey& key) {
  if (kept.slots.empty()) kept.slots.resize(std::size_t{1} << kReadChordSlotBits);
  return kept.slots[lookupSlot(key, kReadChordSlotBits)];
}

// Reads the symbols of the beats from `first` on into their room.
void readBeats(CompilerState& st, std::size_t first, std::size_t beats) {
  std::vector<BeatChord>& read = st.chord.beatChords;
  BeatChord chord =
      first == 0 ? BeatChord{st.chord.chordRoot, st.chord.chordType, st.chord.chordBass, 0, 0}
                 : read[first - 1];
  // The beats get their room in one step and are written in place.
  read.resize(beats);
  BeatChord* beat = read.data() + first;
  BeatChord* const end = read.data() + beats;
  const std::string_view bar = st.block.chordBar;
  std::vector<ChordReport>& reports = st.chord.chordReports;
  for (; beat != end; ++beat) {
    // Once the bar is read to its end, each further beat keeps the chord in force.
    if (st.chord.chordPos >= bar.size()) {
      chord.firstReport = chord.endReport = static_cast<uint16_t>(reports.size());
      std::fill(beat, end, chord);
      break;
    }
    chord.firstReport = static_cast<uint16_t>(reports.size());
    ChordSymbol symbol =
        readSymbol(bar, st.chord.chordPos, st.chord.relativeChords, st.options.forms.modernChords,
                   [&](std::string_view message, char c, std::size_t offset) {
                     reports.push_back(ChordReport{message, c, offset});
                   });
    st.chord.chordPos = symbol.end;
    if (symbol.root != 0) {
      chord.root = symbol.root;
      chord.type = symbol.type;
      chord.bass = symbol.bass;
    }
    chord.endReport = static_cast<uint16_t>(reports.size());
    *beat = chord;
  }
}

}  // namespace

const BeatChord* readChordBeats(CompilerState& st, std::size_t beats) {
  std::vector<BeatChord>& read = st.chord.beatChords;
  const std::size_t first = read.size();
  if (first >= beats) return read.data();
  ReadChordBars& kept = st.chord.readBars;
  ReadChordKey key;
  ReadChordBar* slot = nullptr;
  if (first == 0 && st.chord.chordReports.empty() && !lookupsPaused(kept.rounds) &&
      readChordKey(st, beats, key) && lookingUp(kept.rounds)) {
    slot = &readChordSlot(kept, key);
    if (slot->key == key) {
      ++kept.rounds.found;
      read.resize(beats);
      for (std::size_t beat = 0; beat < beats; ++beat) {
        const ReadChord& chord = slot->chords[beat];
        read[beat] = BeatChord{chord.root, chord.type, chord.bass, 0, 0};
      }
      st.chord.chordPos = slot->end;
      return read.data();
    }
  }
  readBeats(st, first, beats);
  if (slot != nullptr && st.chord.chordReports.empty()) {
    slot->key = key;
    for (std::size_t beat = 0; beat < beats; ++beat) {
      slot->chords[beat] = ReadChord{read[beat].root, read[beat].type, read[beat].bass};
    }
    slot->end = static_cast<uint8_t>(st.chord.chordPos);
  }
  return read.data();
}

void printBeatReports(CompilerState& st, const BeatChord& chord) {
  for (uint32_t r = chord.firstReport; r < chord.endReport; ++r) {
    const ChordReport& report = st.chord.chordReports[r];
    reportChord(st, report.message, report.character, report.offset);
  }
}

std::size_t skipChordSymbol(std::string_view bar, std::size_t position, bool relativeChords,
                            bool modern) {
  while (position < bar.size() && bar[position] == ' ') ++position;
  if (modern) {
    while (position < bar.size() && bar[position] != ' ') ++position;
    return position < bar.size() ? position + 1 : position;
  }
  bool root = false;
  while (position < bar.size()) {
    char c = upperAscii(bar[position++]);
    if (rootBase(c, relativeChords) != 0) {
      root = true;
    } else if ((c == ' ' || isQualityLetter(c)) && root) {
      return position;
    }
  }
  return position;
}

}  // namespace kztr
