/*
 * Calls generateRhythm directly and checks that it copies pattern characters to M10, writes rests
 * when no style is loaded, and touches neither the chord bar nor the other voices. Each call
 * appends one closed bar, and successive calls on the same state go on through the pattern cycle.
 */
#include "accomp/rhythm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(GenerateRhythm, PatternBarsCopiedWithTheirMarks) {
  struct Case {
    const char* text;  // stored rhythm pattern line
    std::vector<int> counts;
    const char* expected;
  };
  const Case cases[] = {
      {"| X XX/ X X |", {96}, "X XX/ XX|"},
      {"| x xx/ x x |", {96}, "x xx/ xx|"},
      {"| X+ X X X |", {96}, "X+XXX|"},
      {"| W Y- 0 |", {96}, "WY-0|"},
      {"| XXXX// X X X |", {96}, " XXXX// XXX|"},
      {"| XXXT XXXT |", {96}, " XXXXXXT |"},
      {"| X X X X | XX/ XX/ XX/ XX/ |", {96, 96, 96}, "XXXX| XXXXXXXX/ |XXXX|"},
      {"| XX/ XX/ XX/ XX/ |", {84}, " XXXXXXX/ |"},
      {"| X X X X |", {84}, "XXXX|"},
      {"| X X X X |", {12}, "X|"},
      {"| y 8 9 z w |", {48}, "y89zw|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::MemoryRun run;
    run.style(kRhythm, {c.text});
    // Three counts over a list of two pattern bars show the cycle: the third bar is the first
    // pattern again.
    for (int count : c.counts) generateRhythm(run.st, true, false, count, kKeyOfC);
    EXPECT_EQ(run.voice(kM10), c.expected);
  }
}

TEST(GenerateRhythm, RestsWithoutAStyle) {
  test::MemoryRun run;
  generateRhythm(run.st, false, false, 96, kKeyOfC);
  generateRhythm(run.st, false, false, 84, kKeyOfC);
  EXPECT_EQ(run.voice(kM10), "0000|000 0/|");
}

TEST(GenerateRhythm, ReadsNoChordSymbols) {
  test::MemoryRun run;
  run.style(kRhythm, {"| X X X X |"});
  run.chordBar("Bb C7");
  generateRhythm(run.st, true, true, 96, 12);
  EXPECT_EQ(run.voice(kM10), "XXXX|");
  EXPECT_EQ(run.st.chordPos, 0u);
  EXPECT_EQ(run.printed(), "");
  // These voices must be empty rather than hold rests, since a rhythm pass adds nothing to them.
  for (int v : {kM6, kM7, kM8, kM9, kM11, kM12}) EXPECT_EQ(run.voice(v), "") << v;
}

}  // namespace
}  // namespace kztr
