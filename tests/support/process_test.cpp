// The helpers that run programs: what a child gets (its folder, empty standard input, no
// controlling terminal) and what comes back (status, standard output and error apart), and
// temporary folders that go away whatever a test did to their permissions.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kztr::test {
namespace {

namespace fs = std::filesystem;

TEST(RunProgram, RunsInTheFolderAndKeepsOutputErrorAndStatusApart) {
  TempFolder folder("kztr-process");
  // Opening /dev/tty fails only without a controlling terminal.
  const char* script =
      "pwd -P; cat; echo to-error >&2; (: </dev/tty) 2>/dev/null || echo no-tty; exit 3";
  ProcessResult run = runProgram("/bin/sh", {"-c", script}, folder.dir);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, fs::canonical(folder.dir).string() + "\nno-tty\n");
  EXPECT_EQ(run.err, "to-error\n");
  EXPECT_TRUE(fs::is_empty(folder.dir)) << "the captured output appeared in the folder";
}

TEST(RunProgram, AProgramThatCannotStartEndsWith127) {
  TempFolder folder("kztr-process");
  EXPECT_EQ(runProgram("kztr-no-such-program", {}, folder.dir).status, 127);
}

TEST(TempFolder, GoesAwayWithWhatItHoldsEvenWithoutPermissions) {
  fs::path dir;
  {
    TempFolder folder("kztr-process");
    dir = folder.dir;
    spit(dir / "locked" / "inner" / "file", "bytes");
    EXPECT_EQ(slurp(dir / "locked" / "inner" / "file"), "bytes");
    fs::permissions(dir / "locked" / "inner" / "file", fs::perms::none);
    fs::permissions(dir / "locked" / "inner", fs::perms::owner_read);
    fs::permissions(dir / "locked", fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace kztr::test
