/*
 * Checks how walkBlock takes a score apart block by block, and how nextBar then hands out the bars
 * of a block's master and chord lines. Each test puts score lines into a Walk, calls walk() to get
 * the text written for the block, and then looks at the state left behind. The walk has to come
 * first, because nextBar works on the block state that it fills in.
 */
#include "compile/block.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

struct Walk {
  test::MemoryRun run;
  bool noMelody = false;
  std::size_t next = 0;

  // Voices copyFirst to copyLast get the master line's text; with both at 0 the voices stay as
  // written.
  explicit Walk(const std::vector<std::string>& lines, int copyFirst = 0, int copyLast = 0) {
    run.openOutput();
    run.setScore(lines);
    run.st.options.copyFirst = copyFirst;
    run.st.options.copyLast = copyLast;
    // Set only here, so a second walk() goes on with the next block instead of starting over.
    run.st.reader.currentLine = 0;
  }
  std::string walk(bool bassOn = true, bool chordOn = true, bool rhythmOn = true) {
    run.st.options.bassOn = bassOn;
    run.st.options.chordOn = chordOn;
    run.st.options.rhythmOn = rhythmOn;
    next = walkBlock(run.st);
    noMelody = run.st.block.masterCursor == kNoLine;
    return run.output();
  }
  std::vector<std::string> bars(BarSource which) {
    std::vector<std::string> out;
    std::string_view bar;
    while (nextBar(run.st.block, run.st.reader, bar, which)) out.emplace_back(bar);
    return out;
  }
};

TEST(WalkBlock, RoutesLinesAndDropsTheChordLine) {
  Walk w({"free text", "M1|1 2 3 4|", "A|C|", "M2|5 6 7 1|", "after", "M1|x|"});
  EXPECT_EQ(w.walk(), "free text\nM1|1 2 3 4|\nM2|5 6 7 1|\n");
  // Counted from 0: free text in front of the block is copied, but "after" ends it, so the second
  // M1 line is not reached.
  EXPECT_EQ(w.next, 4u);
  EXPECT_FALSE(w.noMelody);
  EXPECT_EQ(w.run.st.block.masterId, 1);
  EXPECT_EQ(w.bars(BarSource::kMaster), (std::vector<std::string>{"1 2 3 4"}));
  EXPECT_EQ(w.bars(BarSource::kChord), (std::vector<std::string>{"C"}));
}

TEST(WalkBlock, CopyRangeReplacesVoicesInRange) {
  // M1 opens the range and keeps its bracket; M2 and M3 lose their own text and get M1's, with the
  // 7 characters of [R=POP] turned into 7 spaces.
  Walk w({"M1|[R=POP]1 2 3 4|", "M2|dropped|", "M3|dropped too|", "M4|kept|"}, 1, 3);
  EXPECT_EQ(w.walk(), "M1|[R=POP]1 2 3 4|\nM2|       1 2 3 4|\nM3|       1 2 3 4|\nM4|kept|\n");
}

TEST(WalkBlock, CopyRangeAboveTheMaster) {
  // M1 lies outside 2 to 3 and is still written; M2, the first copy, keeps the bracket and M3 gets
  // blanks.
  Walk w({"M1|[T=3/4]1 2 3|"}, 2, 3);
  EXPECT_EQ(w.walk(), "M1|[T=3/4]1 2 3|\nM2|[T=3/4]1 2 3|\nM3|       1 2 3|\n");
}

TEST(WalkBlock, CopiesToVoicesTenAndAboveUseDecimalIds) {
  Walk w({"M5|1 [x|"}, 9, 11);
  // A '[' without a later ']' leaves the rest of the copy unchanged.
  EXPECT_EQ(w.walk(), "M5|1 [x|\nM9|1 [x|\nM10|1 [x|\nM11|1 [x|\n");
}

TEST(WalkBlock, UnknownLineIsReportedAndSkipped) {
  Walk w({"M1|1|", "Title: My song", "M2|2|"});
  EXPECT_EQ(w.walk(), "M1|1|\nM2|2|\n");
  EXPECT_EQ(w.run.printed(), "Line 2 : unknown line ID.\n");
  EXPECT_TRUE(w.run.st.written.errorSeen);
}

TEST(WalkBlock, ChordLineIsTheMasterUntilAVoiceComes) {
  Walk w({"A|C|"});
  w.walk();
  EXPECT_EQ(w.run.st.block.masterId, 0);
  EXPECT_FALSE(w.noMelody);
  EXPECT_EQ(w.bars(BarSource::kMaster), (std::vector<std::string>{"C"}));
}

TEST(WalkBlock, LaterBlocksWithoutTheMasterIdHaveNoMelody) {
  Walk w({"M2|1|", "", "M1|2|"});
  w.walk();
  EXPECT_EQ(w.run.st.block.masterId, 2);
  // The first block fixed masterId at 2; this one has only M1, so it finds no master line.
  w.walk();
  EXPECT_TRUE(w.noMelody);
  EXPECT_EQ(w.next, kNoLine);
}

TEST(WalkBlock, GeneratedVoicesWrittenByHand) {
  struct Case {
    const char* line;
    bool bass, chord, rhythm;
    const char* fatalText;  // nullptr: the line is copied
  };
  // A line passes once its own option is off: M12 needs only bass off, whatever chord and rhythm
  // are.
  const Case cases[] = {
      {"M11|1|", true, true, true, "KZTR fatal error : line 2 - M11/M12 used with bass on\n"},
      {"M12|1|", false, true, true, nullptr},
      {"M7|1|", true, true, true, "KZTR fatal error : line 2 - M6-M9 used with chord on\n"},
      {"M9|1|", true, false, true, nullptr},
      {"M10|1|", true, true, true, "KZTR fatal error : line 2 - M10 used with rythm on\n"},
      {"M10|1|", true, true, false, nullptr},
  };
  for (const Case& c : cases) {
    Walk w({"M1|1|", c.line});
    if (c.fatalText == nullptr) {
      EXPECT_EQ(w.walk(c.bass, c.chord, c.rhythm), std::string("M1|1|\n") + c.line + "\n");
      continue;
    }
    EXPECT_THROW(w.walk(c.bass, c.chord, c.rhythm), FatalError) << c.line;
    EXPECT_EQ(w.run.printed(), c.fatalText);
  }
}

TEST(NextBar, SkipsRunsOfSeparatorsAndCountsBars) {
  Walk w({"M1| 1 2 || 3 4 |:"});
  w.walk();
  EXPECT_EQ(w.bars(BarSource::kMaster), (std::vector<std::string>{" 1 2 ", " 3 4 "}));
  EXPECT_EQ(w.run.st.block.barNumber, 3u);  // the call that finds nothing counts too
}

TEST(NextBar, ShortChordLineKeepsItsLastBar) {
  Walk w({"M1|1|2|3|", "A|C|G|"});
  w.walk();
  std::string_view chord = "old";
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    // The third call finds no bar and leaves the view on G, so the last chord also serves bar 3 of
    // M1.
    nextBar(w.run.st.block, w.run.st.reader, chord, BarSource::kChord);
    seen.emplace_back(chord);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"C", "G", "G"}));
}

}  // namespace
}  // namespace kztr
