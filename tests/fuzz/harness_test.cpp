// Replays the seed corpus and every input that ever broke a property of a run, and checks
// the harness itself: how inputs are split, and how its faults end a run.
#include "fuzz/harness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace kztr::fuzz {
namespace {

namespace fs = std::filesystem;

std::string check(const std::string& bytes, Outcome* outcome = nullptr) {
  return checkRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), outcome);
}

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
  std::string joined = joinInput(plain);
  Input back = splitInput(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
  EXPECT_EQ(back.score, plain.score);
  EXPECT_EQ(back.styleA, plain.styleA);
  EXPECT_FALSE(back.hasStyleB);
  EXPECT_EQ(back.fault, kFullAtClose);
}

TEST(FuzzInput, FaultsEndTheRunWithoutAFile) {
  struct Case {
    Fault fault;
    int status;
  };
  const Case cases[] = {{kNoFault, 0}, {kDiskFull, 1}, {kFullAtClose, 1}, {kStyleUnreadable, 1}};
  for (const Case& c : cases) {
    Input in;
    in.score = "M1|[R=B] 1 2 3 4 |\nA| C |\n";
    in.hasStyleA = in.hasStyleB = true;
    in.styleB = "R| X X X X |\n";
    in.fault = c.fault;
    in.fullAfter = 16;
    Outcome o;
    EXPECT_EQ(check(joinInput(in), &o), "") << c.fault;
    EXPECT_EQ(o.status, c.status) << c.fault;
    EXPECT_EQ(o.outputExists, c.status == 0) << c.fault;
  }
}

}  // namespace
}  // namespace kztr::fuzz
