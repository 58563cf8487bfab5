/*
 * Runs whole chord pattern bars through the chord generator and compares the text it writes in
 * voices M6 to M9, where z or Z in a pattern stands for the chord's note in each voice. The
 * pattern goes into a run first, then each chord bar is set just before the bar that reads it.
 * Octave levels and the chord in force live in the run's state, so the bars of one run depend on
 * those before them. The last test checks noteName on its own.
 */
#include "accomp/chords.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

using ChordVoices = std::array<std::string, 4>;

// Root, third, fifth and top note, in that order. The top note is the root an octave up, or the
// seventh where the chord has one, as GS gives 5, 7, 2, 4.
ChordVoices chordVoices(const test::MemoryRun& run) {
  return {run.voice(kM6), run.voice(kM7), run.voice(kM8), run.voice(kM9)};
}

TEST(GenerateChords, PatternBarsAgainstChordBars) {
  struct Case {
    const char* text;  // stored chord pattern line
    std::vector<const char*> chordBars;
    int8_t key;
    bool relative;
    ChordVoices expected;
  };
  // The generator writes an octave sign only when a voice changes level. Over C F GS C the third
  // voice needs 5, high 1, high 2 and 5 again, hence 5+12_5, and the level carries over a bar
  // line, as in +2222|_5555|. A capital C or D in the pattern starts the levels afresh, so + is
  // written again after it; a small c leaves them standing.
  const Case cases[] = {
      {"| z z z z |", {"C"}, 5, false, {"1111|", "3333|", "5555|", "+1111|"}},
      {"| z z/ z/ z z |", {"C"}, 5, false, {"1 11/ 11|", "3 33/ 33|", "5 55/ 55|", "+1 11/ 11|"}},
      {"| z z z z |",
       {"C", "G", "C"},
       5,
       false,
       {"1111|5555|1111|", "3333|7777|3333|", "5555|+2222|_5555|", "+1111|5555|1111|"}},
      {"| z z z z |", {"C F GS C"}, 5, false, {"1451|", "3673|", "5+12_5|", "+1441|"}},
      {"| z z z z |", {"AM"}, 5, false, {"6666|", "+1111|", "+3333|", "+6666|"}},
      {"| z z z z |", {"GS"}, 5, false, {"5555|", "7777|", "+2222|", "+4444|"}},
      {"| z z z z |", {"E"}, 5, false, {"3333|", "#5#5#5#5|", "7777|", "+3333|"}},
      {"| z z z z |", {"B"}, 5, false, {"7777|", "+#2#2#2#2|", "+#4#4#4#4|", "+7777|"}},
      {"| z z z z |", {"BI"}, 5, false, {"7777|", "+2222|", "+4444|", "+7777|"}},
      {"| z z z z |", {"CU"}, 5, false, {"1111|", "3333|", "#5#5#5#5|", "+1111|"}},
      {"| z z z z |", {"DN"}, 5, false, {"2222|", "4444|", "6666|", "+1111|"}},
      {"| z z z z |", {"C"}, 12, false, {"4444|", "6666|", "+1111|", "+4444|"}},
      {"| z z z z |", {"G#"}, 1, false, {"#7#7#7#7|", "+3333|", "+5555|", "++1111|"}},
      {"| z z z z |", {"1"}, 5, true, {"1111|", "3333|", "5555|", "+1111|"}},
      {"| z z z z |", {"5"}, 9, true, {"5555|", "7777|", "+2222|", "+5555|"}},
      {"| z z z z |",
       {"CM", "  "},
       5,
       false,
       {"1111|1111|", "#2#2#2#2|#2#2#2#2|", "5555|5555|", "+1111|1111|"}},
      {"| z z z z | Cz z z z |",
       {"C", "C"},
       5,
       false,
       {"1111|C1111|", "3333|C3333|", "5555|C5555|", "+1111|C+1111|"}},
      {"| z z z z | cz z z z |",
       {"C", "C"},
       5,
       false,
       {"1111|c1111|", "3333|c3333|", "5555|c5555|", "+1111|c1111|"}},
      {"| z z z z | Dz z z z |",
       {"G", "C"},
       5,
       false,
       {"5555|D1111|", "7777|D3333|", "+2222|D5555|", "+5555|D+1111|"}},
      {"| z 0 z- |", {"C"}, 5, false, {"101-|", "303-|", "505-|", "+101-|"}},
      {"| Z z 1 z+ z |", {"C"}, 5, false, {"1111+1|", "3313+3|", "5515+5|", "+1111+1|"}},
      {"| z z z z. |", {"C"}, 5, false, {"1111 / |", "3333 / |", "5555 / |", "+1111 / |"}},
      {"| z. z/ z z |", {"C"}, 5, false, {"1. 1/ 11|", "3. 3/ 33|", "5. 5/ 55|", "+1. 1/ 11|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + c.chordBars.front());
    // A new run for each case, or octave levels would leak from one into the next. Within a case
    // the run is shared, so a blank chord bar keeps the chord before it.
    test::MemoryRun run;
    run.style(kChord, {c.text});
    run.st.chord.relativeChords = c.relative;
    for (const char* chordBar : c.chordBars) {
      run.chordBar(chordBar);
      run.bar(kChord, true, c.relative, 96, c.key);
    }
    EXPECT_EQ(chordVoices(run), c.expected);
  }
}

// The C chord lifts M9, and a bar of rests does not lower it: the last bar is 1111| without a
// second +.
TEST(GenerateChords, RestsLeaveTheOctaveLevelsAlone) {
  test::MemoryRun run;
  run.bar(kChord, false, false, 96, kKeyOfC);
  EXPECT_EQ(chordVoices(run), (ChordVoices{"0000|", "0000|", "0000|", "0000|"}));
  run.style(kChord, {"| z z z z |"});
  run.chordBar("C");
  run.bar(kChord, true, false, 96, kKeyOfC);
  run.bar(kChord, false, false, 84, kKeyOfC);
  run.chordBar("C");
  run.bar(kChord, true, false, 96, kKeyOfC);
  EXPECT_EQ(run.voice(kM9), "0000|+1111|000 0/|1111|");
}

TEST(GenerateChords, ChordInForceCarriesIntoTheNextBar) {
  test::MemoryRun run;
  run.style(kChord, {"| z z z z |"});
  run.chordBar("GS");
  run.bar(kChord, true, false, 96, kKeyOfC);
  // Roots and keys count semitones with C at 5, so G is 5 + 7 = 12.
  EXPECT_EQ(run.st.chord.chordRoot, 12);
  EXPECT_EQ(run.st.chord.chordType, 2);
}

// The 7 is reported, while the C before it still fills the bar.
TEST(GenerateChords, ChordBarErrorsAreReported) {
  test::MemoryRun run;
  run.standAt(7, 2);
  run.style(kChord, {"| z z z z |"});
  run.chordBar("C7");
  run.bar(kChord, true, false, 96, kKeyOfC);
  EXPECT_EQ(run.voice(kM6), "1111|");
  EXPECT_EQ(run.printed(), "\r    Line 7 (Bar 2) : unknown auto-bass character \"7\".\n");
}

// Step 1 is the tonic, so 13, an octave above it, is spelled #7.
TEST(NoteName, SharpsOnlyFromTheTonic) {
  const char* expected[] = {"@1", " 1", "#1", " 2", "#2", " 3", " 4", "#4",
                            " 5", "#5", " 6", "#6", " 7", "#7", " 8"};
  for (int s = 0; s <= 14; ++s) {
    // The table holds no 'x', so a call that leaves the accidental unset fails for naturals too,
    // which must give a space.
    char accidental = 'x';
    char digit = noteName(static_cast<int8_t>(s), accidental);
    EXPECT_EQ((std::string{accidental, digit}), expected[s]) << s;
  }
}

}  // namespace
}  // namespace kztr
