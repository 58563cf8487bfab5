// The helpers that run programs: what a child gets (its folder, empty standard input, no
// controlling terminal) and what comes back (status, standard output and error apart), and
// temporary folders that go away whatever a test did to their permissions.
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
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

// The limits and the signals a child starts with, and what comes back when it is ended.
TEST(RunProgram, LimitsSignalsAndHangsOfTheChild) {
  TempFolder folder("kztr-process");
  ProcessOptions limited;
  limited.memoryLimit = rlim_t{256} << 20;
  limited.fileSizeLimit = 8192;
  ProcessResult run =
      runProgram("/bin/sh", {"-c", "ulimit -v; ulimit -f; trap -p"}, folder.dir, limited);
  EXPECT_EQ(run.out, "262144\n16\n") << "in KiB and 512-byte blocks, no signal trapped";

  ProcessOptions quick;
  quick.hangAfter = std::chrono::milliseconds(200);
  run = runProgram("/bin/sh", {"-c", "sleep 30"}, folder.dir, quick);
  EXPECT_TRUE(run.hung);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.status, -1);

  ProcessOptions ended;
  ended.whileRunning = [](pid_t pid) { ::kill(pid, SIGTERM); };
  run = runProgram("/bin/sh", {"-c", "sleep 30"}, folder.dir, ended);
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(run.signal, SIGTERM);
}

// As root, a program given by its path runs as nobody from a copy that nobody can reach,
// even when its own folder is closed to nobody.
TEST(RunProgram, AnUnprivilegedRunUsesACopyNobodyCanReach) {
  if (::geteuid() != 0) GTEST_SKIP() << "the tests do not run as root";
  TempFolder closed("kztr-process");  // mode 0700, as mktemp -d makes it
  spit(closed.dir / "whoami.sh", "#!/bin/sh\nid -u\n");
  fs::permissions(closed.dir / "whoami.sh", fs::perms::owner_all);
  const std::string program = (closed.dir / "whoami.sh").string();
  EXPECT_EQ(unprivilegedRunBlocked(program), "");
  TempFolder work("kztr-process");
  fs::permissions(work.dir, fs::perms::all);
  ProcessOptions asNobody;
  asNobody.unprivileged = true;
  ProcessResult run = runProgram(program, {}, work.dir, asNobody);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "65534\n");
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
