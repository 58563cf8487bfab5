// Replays the seed corpus and every input that ever broke a property of a run, and checks
// the harness itself: how inputs are split, and how its faults end a run.
#include "fuzz/harness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace kztr::fuzz {
namespace {

namespace fs = std::filesystem;

// An empty string means that every property held; any other text says what broke, so callers
// expect "" and gtest prints the rest. Pass an outcome to look at the run's status and output as
// well.
std::string check(const std::string& bytes, Outcome* outcome = nullptr) {
  return checkRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), outcome);
}

// It returns void because ASSERT_TRUE needs that. A missing folder ends only this helper, with the
// test marked as failed.
void replayFolder(const char* folder) {
  const fs::path dir = fs::path(KZTR_SOURCE_DIR) / "fuzz" / folder;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    EXPECT_EQ(check(test::slurp(entry.path())), "") << entry.path();
  }
}

TEST(FuzzReplay, EveryRegressionInputKeepsTheProperties) {
  replayFolder("regressions");
}

TEST(FuzzReplay, EverySeedKeepsTheProperties) {
  replayFolder("corpus");
}

// The header bytes come off first, then the separators cut the rest into score and two styles.
// Flags in the header can put directive lines before the score, so in.score is longer than the
// text given. The second byte, 3, comes back as a fullAfter of 48.
TEST(FuzzInput, SplitsIntoScoreStylesFlagsAndFault) {
  const std::string bytes = std::string("\x0d\x03", 2) + "M1|1|" + std::string(kSeparator) +
                            "R|X|" + std::string(kSeparator) + "B|1|";
  Input in = splitInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(in.score, ".xbass\n.xrythm\nM1|1|");
  EXPECT_EQ(in.styleA, "R|X|");
  EXPECT_EQ(in.styleB, "B|1|");
  EXPECT_TRUE(in.hasStyleA && in.hasStyleB);
  EXPECT_EQ(in.fault, kDiskFull);
  EXPECT_EQ(in.fullAfter, 48);
  Input plain;
  plain.score = "M1|1|";
  plain.hasStyleA = true;
  plain.styleA = "R|X|";
  plain.fault = kFullAtClose;
  // The round trip sets no directive flags, so the score must return unchanged, and the style
  // never set must stay absent rather than come back empty.
  std::string joined = joinInput(plain);
  Input back = splitInput(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
  EXPECT_EQ(back.score, plain.score);
  EXPECT_EQ(back.styleA, plain.styleA);
  EXPECT_FALSE(back.hasStyleB);
  EXPECT_EQ(back.fault, kFullAtClose);
}

// A score repeated past 65,535 lines: its reports name their lines unwrapped.
TEST(FuzzInput, ManyLinesReachLineNumbersPast65535) {
  Input in;
  in.manyLines = true;
  in.score = "Noise: here\n";
  // With the noise line this makes a block of exactly 100 lines, which the line arithmetic below
  // relies on.
  for (int i = 0; i < 99; ++i) in.score += "M1| 1 2 3 4 |\n";
  Outcome o;
  EXPECT_EQ(check(joinInput(in), &o), "");
  // Whole blocks are repeated until they pass kManyScoreLines: for a value of 66,000 that is 661
  // blocks, or 66,100 lines. The last block's noise line is then 66,100 - 99 = 66,001.
  const std::size_t lines = (kManyScoreLines / 100 + 1) * 100;
  EXPECT_NE(o.standardOut.find("Line #  " + std::to_string(lines)), std::string::npos);
  EXPECT_NE(o.standardOut.find("Line " + std::to_string(lines - 99) + " : unknown line ID."),
            std::string::npos);
  EXPECT_EQ(o.status, 1);
}

TEST(FuzzInput, FaultsEndTheRunWithoutAFile) {
  struct Case {
    Fault fault;
    int status;
  };
  const Case cases[] = {{kNoFault, 0}, {kDiskFull, 1}, {kFullAtClose, 1}, {kStyleUnreadable, 1}};
  for (const Case& c : cases) {
    // In each layout, and with the lint checks as errors, which find nothing here.
    for (int layout = 0; layout < 3; ++layout) {
      // Layout 0 sets neither flag, 1 sets gnu, and 2 sets gnu and lint.
      Input in;
      in.score = "M1|[R=B] 1 2 3 4 |\nA| C |\n";
      in.hasStyleA = in.hasStyleB = true;
      in.styleB = "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n";
      in.fault = c.fault;
      // Set for every case, yet the run without a fault must still succeed.
      in.fullAfter = 16;
      in.gnu = layout > 0;
      in.lint = layout > 1;
      Outcome o;
      EXPECT_EQ(check(joinInput(in), &o), "") << c.fault << " layout " << layout;
      EXPECT_EQ(o.status, c.status) << c.fault << " layout " << layout;
      EXPECT_EQ(o.outputExists, c.status == 0) << c.fault << " layout " << layout;
    }
  }
}

TEST(FuzzInput, LintErrorsEndTheRunWithoutAFileInEitherLayout) {
  for (bool gnu : {false, true}) {
    Input in;
    // One bar of melody stands against two bars of chords, and with lint set that mismatch must
    // fail the run though no fault is injected.
    in.score = "M1| 1 2 3 4 |\nA| C | G |\n";
    in.gnu = gnu;
    in.lint = true;
    Outcome o;
    EXPECT_EQ(check(joinInput(in), &o), "") << gnu;
    EXPECT_EQ(o.status, 1) << gnu;
    EXPECT_FALSE(o.outputExists) << gnu;
  }
}

}  // namespace
}  // namespace kztr::fuzz
