#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(Report, Layouts) {
  struct Case {
    uint32_t line, bar;
    const char* message;
    char character;
    const char* printed;
  };
  const Case cases[] = {
      {12, 3, "time signature error", 0, "\r    Line 12 (Bar 3) : time signature error\n"},
      {12, 3, "unknown parameter char", 'Q',
       "\r    Line 12 (Bar 3) : unknown parameter char \"Q\".\n"},
      {0, 0, "x", 0, "x\n"},
      {7, 0, "x", 0, "\r    Line 7 : x\n"},
      {0, 2, "x", '#', "(Bar 2) : x \"#\".\n"},
      {70000, 65537, "x", 0, "\r    Line 70000 (Bar 65537) : x\n"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    report(run.st, c.line, c.bar, c.message, c.character);
    EXPECT_EQ(run.printed(), c.printed);
    EXPECT_TRUE(run.st.errorSeen);
    test::MemoryRun warned;
    reportWarning(warned.st, c.line, c.bar, c.message, c.character);
    EXPECT_EQ(warned.printed(), c.printed) << "a warning has the layout of a report";
    EXPECT_FALSE(warned.st.errorSeen) << "a warning leaves the run's outcome alone";
  }
}

// Every other layout of the compiler's messages, with whether it makes the run fail.
TEST(Messages, LayoutsAndOutcome) {
  struct Case {
    std::function<void(CompilerState&)> print;
    const char* printed;
    bool error;
  };
  const Case cases[] = {
      {[](CompilerState& st) { reportUnknownLine(st, 70000); }, "Line 70000 : unknown line ID.\n",
       true},
      {[](CompilerState& st) { warnBeatCount(st, 4, 2); },
       "warning : Line 4 (bar 2) wrong beat count\n", false},
      {[](CompilerState& st) { warnCopyRange(st); }, ".copy parameter error\n", false},
      {[](CompilerState& st) { reportOpenError(st, "SONG.KZT"); }, "Open SONG.KZT error.\n", false},
      {[](CompilerState& st) { reportCreateError(st, "SONG.THM"); }, "Error in creating SONG.THM\n",
       false},
      {[](CompilerState& st) { reportUnknownOption(st, "--x"); }, "Unknown option --x.\n\n", false},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    c.print(run.st);
    EXPECT_EQ(run.printed(), c.printed);
    EXPECT_EQ(run.st.errorSeen, c.error) << c.printed;
  }
}

TEST(Fatal, LayoutsEndTheRun) {
  struct Case {
    std::function<void(CompilerState&)> end;
    const char* printed;
  };
  const Case cases[] = {
      {[](CompilerState& st) { fatalOwnedVoice(st, 2, "M10 used with rythm on"); },
       "KZTR fatal error : line 2 - M10 used with rythm on\n"},
      {[](CompilerState& st) { fatalStyleOpen(st, "POP.BCD"); },
       "KZTR fatal error : open POP.BCD error"},
      {[](CompilerState& st) { fatalStyleLine(st, "POP.BCD", 3, "score line too long"); },
       "KZTR fatal error: POP.BCD (3) - score line too long."},
      {[](CompilerState& st) { fatalBracketMissing(st); },
       "KZTR fatal error : enclosing \"]\" charater missing.\n"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    EXPECT_THROW(c.end(run.st), FatalError) << c.printed;
    EXPECT_EQ(run.printed(), c.printed);
  }
}

TEST(WriteLine, FailedWriteIsFatal) {
  test::MemoryRun run;
  run.fs.faults.writeFailsAfter = 3;
  run.openOutput();
  writeLine(run.st, "ab");
  EXPECT_THROW(writeLine(run.st, "cd"), FatalError);
  EXPECT_EQ(run.printed(), "KZTR fatal error: Write file error.");
}

}  // namespace
}  // namespace kztr
