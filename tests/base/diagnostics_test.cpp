#include "base/diagnostics.h"

#include <gtest/gtest.h>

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
