/*
 * Checks, row by row, how a line of text is told apart as a score line and which line id and chord
 * kind its opening letters give it. Each row is independent, and a failing row prints its text.
 */
#include "score/classify.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(IsScoreLine, SeparatorBeforeTheFirstSemicolon) {
  struct Case {
    const char* text;
    bool score;
  };
  // What counts is which mark comes first: in "a|b ; c" the bar stands before the semicolon, in "x
  // ; a: b" the colon stands after it.
  const Case cases[] = {
      {"M1| 1 2 3 |", true}, {"Title: My song", true}, {"; a: b", false},
      {"x ; a: b", false},   {"plain text", false},    {"", false},
      {"a|b ; c", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isScoreLine(c.text), c.score) << c.text;
}

TEST(ClassifyLine, IdsAndChordKind) {
  struct Case {
    const char* text;
    LineId id;
    int relative;  // -1: no chord line kind, 0: letters, 1: degrees
  };
  const Case cases[] = {
      {"M1: 1 2 3 |", 1, -1},
      {"m12 |", 12, -1},
      {"M 5|", kUnknownLineId, -1},
      {"M0|", kUnknownLineId, -1},
      {"M13|", kUnknownLineId, -1},
      {"AR | C", 0, 1},
      {"AA|", 0, 0},
      {"  M1|", kUnknownLineId, -1},
      {"M1|", 1, -1},
      {"M|", 1, -1},
      {"M 1|", kUnknownLineId, -1},
      {"AR5|", kUnknownLineId, 1},
      {"A|C|", 0, 0},
      {"a :C", 0, 0},
      {"M10|", 10, -1},
      {"M9 :", 9, -1},
      {"M2x|", kUnknownLineId, -1},
      {"Title: My song", kUnknownLineId, -1},
      {"ar|1", 0, 1},
      {"M1 |", 1, -1},
  };
  for (const Case& c : cases) {
    // Starts as kDegrees so that a call leaving the mark untouched fails the rows that expect
    // kNone or kLetters.
    ChordMark mark = ChordMark::kDegrees;
    EXPECT_EQ(classifyLine(c.text, &mark), c.id) << c.text;
    const ChordMark expected = c.relative == -1  ? ChordMark::kNone
                               : c.relative == 1 ? ChordMark::kDegrees
                                                 : ChordMark::kLetters;
    EXPECT_EQ(mark, expected) << c.text;
  }
}

}  // namespace
}  // namespace kztr
