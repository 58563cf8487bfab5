/*
 * Checks the texts of the two bass voices that come from a stored bass pattern and the chords of
 * each bar. A case starts its own MemoryRun, stores the pattern, then alternates a chord bar with
 * a generated bass bar, so the voices grow bar by bar and are compared once at the end. In the
 * expected pairs the second voice starts an octave mark lower than the first.
 */
#include "accomp/bass.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

using BassVoices = std::pair<std::string, std::string>;  // M11, M12

// Octave marks hold until the next one. Over G in key 5, the pattern 1 5 1 5 becomes 5+2_5+2: the
// fifth, D, lies above G, and the return to the root steps down again. In key 12 the same pattern
// over C gives 4+1_4+1.
TEST(GenerateBass, PatternBarsAgainstChordBars) {
  struct Case {
    const char* text;  // stored bass pattern line
    std::vector<const char*> chordBars;
    int count;
    int8_t key;
    bool relative;
    BassVoices expected;
  };
  const Case cases[] = {
      {"| 1 5 1 5 |", {"C"}, 96, 5, false, {"1515|", "_1515|"}},
      {"| 1 5 1 5 |", {"C", "C"}, 96, 5, false, {"1515|1515|", "_1515|1515|"}},
      {"| 1 5 1 5 |", {"G"}, 96, 5, false, {"5+2_5+2|", "_5+2_5+2|"}},
      {"| 1 5 1 5 |", {"C G"}, 96, 5, false, {"1+2_5+2|", "_1+2_5+2|"}},
      {"| 1 3 5 3 |", {"AM", "C"}, 96, 5, false, {"6+131|_1353|", "_6+131|_1353|"}},
      {"| 1 3 5 7 |", {"CS"}, 96, 5, false, {"1357|", "_1357|"}},
      {"| 1 3 5 7 |", {"CN"}, 96, 5, false, {"1#25#6|", "_1#25#6|"}},
      {"| 1 3 5 7 |", {"CI"}, 96, 5, false, {"1#25#6|", "_1#25#6|"}},
      {"| 1 5 1 5 |", {"C"}, 96, 12, false, {"4+1_4+1|", "_4+1_4+1|"}},
      {"| 1 5 1 5 |", {"1"}, 96, 5, true, {"1515|", "_1515|"}},
      {"| 1 5 1 5 |", {"5"}, 96, 5, true, {"5+2_5+2|", "_5+2_5+2|"}},
      {"| 7 1 7 1 |", {"7"}, 96, 5, true, {"+#6_7+#6_7|", "#6_7+#6_7|"}},
      {"| 5 D 5 1 5 |", {"G"}, 96, 5, false, {"+2D2_5+2|", "2D+2_5+2|"}},
      {"| 5 c 5 1 5 |", {"G"}, 96, 5, false, {"+2c2_5+2|", "2c2_5+2|"}},
      {"| 1- 5 0 |", {"C"}, 96, 5, false, {"1-50|", "_1-50|"}},
      {"| +1 #5 1 5 |", {"C"}, 96, 5, false, {"+1#515|", "+_1#515|"}},
      {"| 1535/ 1 5 |", {"C"}, 96, 5, false, {" 1535/ 15|", " _1535/ 15|"}},
      {"| 1. 5/ 1 5 |", {"C"}, 96, 5, false, {"1. 5/ 15|", "_1. 5/ 15|"}},
      {"| 1 5 1 5 |", {"C"}, 84, 5, false, {"1515|", "_1515|"}},
      {"| 1 5 |", {"C"}, 96, 5, false, {"1515|", "_1515|"}},
      {"| 1 1 1 1 |", {"A@ G#"}, 96, 1, false, {"1+111|", "_1+111|"}},
      // Every degree, in the major scale of a major, seventh or augmented chord and in the
      // minor scale of a minor, diminished or minor seventh chord.
      {"| 1 2 3 4 | 5 6 7 1 |", {"C", "C"}, 96, 5, false, {"1234|5671|", "_1234|5671|"}},
      {"| 1 2 3 4 | 5 6 7 1 |", {"CS", "CU"}, 96, 5, false, {"1234|5671|", "_1234|5671|"}},
      {"| 1 2 3 4 | 5 6 7 1 |", {"CM", "CI"}, 96, 5, false, {"12#24|5#5#61|", "_12#24|5#5#61|"}},
      {"| 1 2 3 4 | 5 6 7 1 |", {"CN", "CN"}, 96, 5, false, {"12#24|5#5#61|", "_12#24|5#5#61|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + c.chordBars.front());
    test::MemoryRun run;
    // Stored once, before the bars: a pattern of two bars moves on with the second chord bar, a
    // pattern of one bar repeats.
    run.style(kBass, {c.text});
    // The chord reader takes this flag from the state and the bass bar takes it as an argument, so
    // both must agree.
    run.st.chord.relativeChords = c.relative;
    for (const char* chordBar : c.chordBars) {
      run.chordBar(chordBar);
      run.bar(kBass, true, c.relative, c.count, c.key);
    }
    EXPECT_EQ((BassVoices{run.voice(kM11), run.voice(kM12)}), c.expected);
  }
}

TEST(GenerateBass, RestsLeaveTheOctaveLevelsAlone) {
  test::MemoryRun run;
  run.bar(kBass, false, false, 96, kKeyOfC);
  // 84 is three rests of 24 and 12 more, written as 0/.
  run.bar(kBass, false, false, 84, kKeyOfC);
  run.style(kBass, {"| 1 5 1 5 |"});
  run.chordBar("C");
  run.bar(kBass, true, false, 96, kKeyOfC);
  // The rests bring no octave mark, so the second voice still needs its own before the first note.
  EXPECT_EQ(run.voice(kM11), "0000|000 0/|1515|");
  EXPECT_EQ(run.voice(kM12), "0000|000 0/|_1515|");
}

}  // namespace
}  // namespace kztr
