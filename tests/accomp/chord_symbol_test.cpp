#include "accomp/chord_symbol.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

struct Chord {
  int root;
  int type;
  bool operator==(const Chord&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Chord& c) {
  return os << "(" << c.root << ", " << c.type << ")";
}

using Reports = std::vector<std::pair<const char*, char>>;

std::string reportText(const Reports& reports) {
  std::string text;
  for (const auto& [message, character] : reports) {
    text += "\r    Line 7 (Bar 2) : ";
    text += message;
    text += character != 0 ? std::string(" \"") + character + "\".\n" : std::string("\n");
  }
  return text;
}

constexpr Chord kCMajor{5, 0};
constexpr Chord kInForce{9, 5};  // A minor seventh, set before the bar

TEST(ParseChordSymbol, OneSymbolPerBeatOfAFourFourBar) {
  struct Case {
    bool relative;
    const char* bar;
    std::array<Chord, 4> beats;
    Reports reports;
  };
  const Case cases[] = {
      {false, "", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "    ", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "#", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "C", {kCMajor, kCMajor, kCMajor, kCMajor}, {}},
      {false, "Am", {{{2, 1}, {2, 1}, {2, 1}, {2, 1}}}, {}},
      {false, "F#M", {{{11, 1}, {11, 1}, {11, 1}, {11, 1}}}, {}},
      {false, "G#", {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}}, {}},
      {false, "A@", {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, {}},
      {false, " C G ", {{kCMajor, {12, 0}, {12, 0}, {12, 0}}}, {}},
      {false, "CMGS", {{{5, 1}, {12, 2}, {12, 2}, {12, 2}}}, {}},
      {false, "cm dn eu Bi", {{{5, 1}, {7, 5}, {9, 4}, {4, 3}}}, {}},
      {false, "#C C# #@C", {{{6, 0}, {6, 0}, {4, 0}, {4, 0}}}, {}},
      {false, "b", {{{4, 0}, {4, 0}, {4, 0}, {4, 0}}}, {}},
      {false, "Bb", {{{4, 0}, {4, 0}, {4, 0}, {4, 0}}}, {{"duplicated chord character", 'B'}}},
      {false, "#CG", {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}}, {{"duplicated chord character", 'G'}}},
      {false, "C7", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"unknown auto-bass character", '7'}}},
      {false, "cx", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"unknown auto-bass character", 'X'}}},
      {false, "MC", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"chord character missing", 0}}},
      {false,
       "8 9",
       {kInForce, kInForce, kInForce, kInForce},
       {{"unknown auto-bass character", '8'}, {"unknown auto-bass character", '9'}}},
      {false, "C D E F G", {{kCMajor, {7, 0}, {9, 0}, {10, 0}}}, {}},
      {true, "5S", {{{9, 2}, {9, 2}, {9, 2}, {9, 2}}}, {}},
      {true, "4", {{{7, 0}, {7, 0}, {7, 0}, {7, 0}}}, {}},
      {true, "1@ 7#", {{{1, 0}, {14, 0}, {14, 0}, {14, 0}}}, {}},
      {true, "2m 3 6N", {{{4, 1}, {6, 0}, {11, 5}, {11, 5}}}, {}},
      {true, "C", {kInForce, kInForce, kInForce, kInForce}, {{"unknown auto-bass character", 'C'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relative ? "AR " : "A ") + "\"" + c.bar + "\"");
    test::MemoryRun run;
    run.standAt(7, 2);
    run.st.relativeChords = c.relative;
    run.st.chordRoot = static_cast<int8_t>(kInForce.root);
    run.st.chordType = static_cast<uint8_t>(kInForce.type);
    run.chordBar(c.bar);
    for (const Chord& expected : c.beats) {
      uint8_t type = 99;
      int root = parseChordSymbol(run.st, type);
      EXPECT_EQ((Chord{root, type}), expected);
      EXPECT_EQ((Chord{run.st.chordRoot, run.st.chordType}), expected);
      EXPECT_LE(run.st.chordPos, run.st.chordBar.size());
    }
    EXPECT_EQ(run.printed(), reportText(c.reports));
    EXPECT_EQ(run.st.errorSeen, !c.reports.empty());
  }
}

TEST(ParseChordSymbol, ReportNamesMasterLineAndBar) {
  test::MemoryRun run;
  run.standAt(7, 2);
  run.chordBar("Bb MC");
  uint8_t type = 0;
  parseChordSymbol(run.st, type);
  parseChordSymbol(run.st, type);
  EXPECT_EQ(run.printed(),
            "\r    Line 7 (Bar 2) : duplicated chord character \"B\".\n"
            "\r    Line 7 (Bar 2) : chord character missing\n");
}

TEST(ParseChordSymbol, ChordInForceCarriesIntoAnEmptyBar) {
  test::MemoryRun run;
  uint8_t type = 0;
  run.chordBar("CM");
  for (int beat = 0; beat < 4; ++beat) parseChordSymbol(run.st, type);
  run.chordBar("   ");
  EXPECT_EQ(parseChordSymbol(run.st, type), 5);
  EXPECT_EQ(type, 1);
}

TEST(ParseChordSymbol, GivesTheRootCharacterOfTheSymbolRead) {
  test::MemoryRun run;
  run.chordBar("c#M Bb  ");
  uint8_t type = 0;
  char root = 'x';
  const char expected[] = {'C', 'B', 0, 0};
  for (char character : expected) {
    parseChordSymbol(run.st, type, root);
    EXPECT_EQ(root, character);
  }
}

}  // namespace
}  // namespace kztr
