// The chord symbol parser. Each call reads one symbol of the current chord bar (the chord of
// one beat) and keeps the chord in force, so that beats after the last symbol, and bars
// without symbols, sound the chord of the beats before them. A fault names the chord line
// and the column of its character; in the GNU layout a fault of a bar that is read again
// (by the second generator, or for later master bars) is printed once, and a symbol spelt as
// other tools spell it gets a note with its spelling here.
#include "accomp/chord_symbol.h"

#include <algorithm>
#include <string>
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

bool isQualityLetter(char c) {
  return c != ' ' && kQualityLetters.find(c) != std::string_view::npos;
}

int takeChord(CompilerState& st, int base, int accidental, uint8_t quality, uint8_t& type) {
  st.chordRoot = static_cast<int8_t>(base + accidental);
  st.chordType = quality;
  type = quality;
  return st.chordRoot;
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

// The note for a chord symbol written as other tools write it (`Bb`, `G7`, `Cmaj7`): how to
// write it here, or that there is no such chord and the nearest one. "" for a word that is no
// such spelling.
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
             "I diminished, U augmented)";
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
bool printedBefore(CompilerState& st, std::size_t offset, std::string_view message) {
  std::pair<std::size_t, std::size_t> bar{st.chordBarLine, st.chordBarAt};
  if (st.chordFaultsBar != bar) {
    st.chordFaultsBar = bar;
    st.chordFaults.clear();
  }
  for (const auto& [at, text] : st.chordFaults) {
    if (at == offset && text == message) return true;
  }
  st.chordFaults.emplace_back(offset, message);
  return false;
}

// Whether a fault of the word from `start` to `end` was printed before `offset`'s.
bool wordReported(const CompilerState& st, std::size_t start, std::size_t end, std::size_t offset) {
  return std::any_of(st.chordFaults.begin(), st.chordFaults.end(), [&](const auto& fault) {
    return fault.first >= start && fault.first < end && fault.first != offset;
  });
}

// Reports a fault of the character just read, at its column of the chord line.
void reportChord(CompilerState& st, std::string_view message, char character) {
  std::size_t offset = st.chordPos - 1;
  BarFault fault{message,
                 character,
                 scorePlace(st, st.chordBarLine, st.chordBarAt + offset),
                 st.chordBarNumber,
                 {}};
  if (st.diagnostics != DiagnosticForm::kGnu) {
    reportBar(st, fault);
    return;
  }
  if (printedBefore(st, offset, message)) return;
  auto [start, end] = wordAround(st.chordBar, offset);
  std::string note;
  if (!wordReported(st, start, end, offset)) {
    note =
        spellingNote(std::string_view(st.chordBar).substr(start, end - start), st.relativeChords);
  }
  fault.note = note;
  reportBar(st, fault);
}

}  // namespace

int parseChordSymbol(CompilerState& st, uint8_t& type) {
  while (!atBarEnd(st) && st.chordBar[st.chordPos] == ' ') ++st.chordPos;
  int base = 0;  // 0 while the symbol has no root
  int accidental = 0;
  while (!atBarEnd(st)) {
    char c = upperAscii(st.chordBar[st.chordPos++]);
    if (int8_t root = rootBase(c, st.relativeChords); root != 0) {
      if (base != 0) reportChord(st, "duplicated chord character", c);
      base = root;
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
      reportChord(st, "chord character missing", 0);
      continue;
    }
    reportChord(st, "unknown auto-bass character", c);
  }
  if (base != 0) return takeChord(st, base, accidental, 0, type);
  // The bar ended before the symbol had a root: the chord in force sounds on.
  type = st.chordType;
  return st.chordRoot;
}

std::size_t skipChordSymbol(std::string_view bar, std::size_t position, bool relativeChords) {
  while (position < bar.size() && bar[position] == ' ') ++position;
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
