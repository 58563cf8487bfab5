// Faults of the file system: output that cannot be created, a disk that fills up while the
// header, the copied lines or the generated lines are written or when the file is closed,
// inputs that are folders, FIFOs or devices or cannot be read, links under the output name;
// and faults of the process: memory that runs out, a file-size limit, a signal that ends
// the run. Each row states what the user gets; in every row the score and the style are
// neither changed nor removed, and after a failed run no file, partial, temporary or old,
// stands under the output name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/diagnostics.h"
#include "base/files.h"
#include "driver/run.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"

namespace kztr {
namespace {

constexpr const char* kScore = "Title\nM1|[R=POP] 1 2 3 4 | 5 - - - |\nA| C | G |\n";
constexpr const char* kPop = "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n";
constexpr const char* kThm =
    "Title\nM1|[R=POP] 1 2 3 4 | 5 - - - |\nM6|1111|5555|\nM7|3333|7777|\nM8|5555|+2222|\n"
    "M9|+1111|5555|\nM10|XXXX|XXXX|\nM11|1515|5+2_5+2|\nM12|_1515|5+2_5+2|\n";
constexpr const char* kRead = "Reading SONG.KZT... Line #  3\n\n";
constexpr const char* kLoaded = "Reading SONG.KZT... Line #  3\n\n    Auto bass/chord POP.BCD\n";

TEST(OutputFaults, EachRowEndsAsStated) {
  const std::string thm = kThm;
  const std::string loaded = kLoaded;
  const std::string writeError(kWriteFileError);
  const long copied = 37;  // "Title" and the master line
  const long all = static_cast<long>(thm.size());
  struct Row {
    const char* what;
    std::function<void(MemoryFileSystem&)> fault;
    std::string said;
    std::optional<std::string> output;  // song.THM afterwards, nullopt for none
  };
  const Row rows[] = {
      {"no fault", [](MemoryFileSystem&) {}, loaded + "\nJob done.\n", thm},
      {"the output cannot be created", [](MemoryFileSystem& fs) { fs.faults.createFails = true; },
       std::string(kRead) + "Error in creating song.THM\n", std::nullopt},
      {"the disk is full before the first byte",
       [](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = 0; }, kRead + writeError,
       std::nullopt},
      {"the disk fills up in the copied lines",
       [](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = 10; }, kRead + writeError,
       std::nullopt},
      {"the disk fills up in the generated lines",
       [&](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = copied + 20; }, loaded + writeError,
       std::nullopt},
      {"the disk fills up at the last byte",
       [&](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = all - 1; }, loaded + writeError,
       std::nullopt},
      {"the disk holds exactly the output",
       [&](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = all; }, loaded + "\nJob done.\n",
       thm},
      {"the disk is full at close", [](MemoryFileSystem& fs) { fs.faults.closeFails = true; },
       loaded + writeError, std::nullopt},
      {"the style cannot be read",
       [](MemoryFileSystem& fs) { fs.faults.readStatus["POP.BCD"] = ReadStatus::kReadError; },
       loaded + "KZTR fatal error : open POP.BCD error", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = kScore;
    run.fs.files["POP.BCD"] = kPop;
    row.fault(run.fs);
    run.run({"song"});
    EXPECT_EQ(run.printed(), row.said);
    EXPECT_EQ(run.status, row.output ? 0 : 1);
    EXPECT_EQ(run.has("song.THM"), row.output.has_value());
    if (row.output) {
      EXPECT_EQ(run.file("song.THM"), *row.output);
    }
    EXPECT_EQ(run.file("SONG.KZT"), kScore);
    EXPECT_EQ(run.file("POP.BCD"), kPop);
    EXPECT_EQ(run.fs.files.size(), row.output ? 3u : 2u);
    for (const char* input : {"SONG.KZT", "POP.BCD"}) {
      EXPECT_EQ(run.fs.creates.count(input), 0u) << input;
      EXPECT_EQ(run.fs.removals.count(input), 0u) << input;
    }
  }
}

// The files of a run take their names together at its end: a fault while one of them is
// written (a full disk, or memory that runs out), whichever outputs were asked for, leaves
// the earlier files as they stood, prints neither "Job done." nor a line that names a file,
// and ends with the message and status 1.
TEST(OutputSets, AFaultBeforeTheEndLeavesTheEarlierFilesAsTheyStood) {
  const std::map<std::string, std::string> earlier = {{"song.THM", "an earlier THM\n"},
                                                      {"song.MID", "an earlier MIDI file\n"},
                                                      {"song.musicxml", "an earlier score\n"}};
  enum Fault { kAtFirstByte, kAtClose, kNoMemory };
  struct Row {
    std::vector<const char*> args;
    const char* faulty;  // the file whose writes fail
    Fault fault;
  };
  const Row rows[] = {
      {{"--midi", "song"}, "song.MID", kAtFirstByte},
      {{"--midi", "song"}, "song.MID", kAtClose},
      {{"--midi", "song"}, "song.MID", kNoMemory},
      {{"--midi", "--musicxml", "song"}, "song.MID", kAtFirstByte},
      {{"--midi", "--musicxml", "song"}, "song.musicxml", kAtFirstByte},
      {{"--midi", "--musicxml", "song"}, "song.musicxml", kAtClose},
      {{"--midi", "--musicxml", "song"}, "song.musicxml", kNoMemory},
      {{"--musicxml", "song"}, "song.musicxml", kAtFirstByte},
      {{"--play", "--musicxml", "song"}, "song.musicxml", kAtFirstByte},
      {{"--play", "--musicxml", "song"}, "song.musicxml", kNoMemory},
      {{"--play", "--musicxml", "song"}, "song.MID", kAtClose},
      {{"--play", "song"}, "song.MID", kAtFirstByte},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const char* a : row.args) args += std::string(a) + " ";
    SCOPED_TRACE(args + row.faulty + " fault " + std::to_string(row.fault));
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = kScore;
    run.fs.files["POP.BCD"] = kPop;
    for (const auto& [name, bytes] : earlier) run.fs.files[name] = bytes;
    run.fs.faults.onlyFile = row.faulty;
    run.fs.faults.closeFails = row.fault == kAtClose;
    run.fs.faults.writeFailsAfter = row.fault == kAtFirstByte ? 0 : -1;
    run.fs.faults.writeRunsOutOfMemory = row.fault == kNoMemory;
    run.run(row.args);
    EXPECT_EQ(run.status, 1);
    const std::string printed = run.printed();
    EXPECT_EQ(printed.find("Job done."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("MIDI file"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("MusicXML file"), std::string::npos) << printed;
    const std::string_view message = row.fault == kNoMemory ? kOutOfMemory : kWriteFileError;
    EXPECT_EQ(printed.substr(printed.size() - std::min(printed.size(), message.size())), message)
        << printed;
    for (const auto& [name, bytes] : earlier) EXPECT_EQ(run.file(name), bytes) << name;
    EXPECT_EQ(run.fs.files.size(), 5u) << "nothing new and no temporary file";
    EXPECT_EQ(run.fs.locksHeld, 0);
    EXPECT_EQ(run.fs.locks.at("song"), 1);
  }
}

// A rename that fails when some files of the set have their names already: every name of
// the set goes, so that no file of an earlier run stands beside a new one.
TEST(OutputSets, ARenameThatFailsRemovesEveryNameOfTheSet) {
  for (const char* faulty : {"song.THM", "song.MID", "song.musicxml"}) {
    SCOPED_TRACE(faulty);
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = kScore;
    run.fs.files["POP.BCD"] = kPop;
    run.fs.files["song.MID"] = "an earlier MIDI file\n";
    run.fs.faults.onlyFile = faulty;
    run.fs.faults.publishFails = true;
    run.run({"--midi", "--musicxml", "song"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed(), kLoaded + std::string(kWriteFileError));
    EXPECT_EQ(run.fs.files.size(), 2u) << "only the score and the style";
  }
}

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

// Files larger than kLargestShown are compared by their size and a hash, so that a failure
// prints a short line; files larger than kLargestRead (the sparse ones) by their size alone.
constexpr std::uintmax_t kLargestShown = 4096;
constexpr std::uintmax_t kLargestRead = std::uintmax_t{1} << 26;

// Every entry below `root` by relative path: regular files with their bytes, folders,
// links, FIFOs and devices marked as such.
std::map<std::string, std::string> entriesBelow(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "(folder)";
    } else if (entry.is_fifo()) {
      entries[name] = "(fifo)";
    } else if (!entry.is_regular_file()) {
      entries[name] = "(device)";
    } else if (entry.file_size() > kLargestRead) {
      entries[name] = "(" + std::to_string(entry.file_size()) + " bytes)";
    } else if (entry.file_size() > kLargestShown) {
      entries[name] = "(" + std::to_string(entry.file_size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>{}(test::slurp(entry.path()))) + ")";
    } else {
      entries[name] = test::slurp(entry.path());
    }
  }
  return entries;
}

// Lays the score and the style in `dir` and lets everyone write there, so that a run as a
// user without privileges can write its output; the score itself is read only.
void layInputs(const fs::path& dir) {
  fs::permissions(dir, fs::perms::all);
  test::spit(dir / "song.kzt", kScore);
  test::spit(dir / "POP.BCD", kPop);
  fs::permissions(dir / "song.kzt", fs::perms::owner_read | fs::perms::others_read);
}

// As a user without privileges, so that permissions hold even when the tests run as root;
// the runs of the binary skip, saying why, where that user cannot run it.
test::ProcessOptions asNobody() {
  test::ProcessOptions options;
  options.unprivileged = true;
  options.hangAfter = std::chrono::seconds(20);
  return options;
}

#define SKIP_UNLESS_NOBODY_CAN_RUN_KZTR()                            \
  do {                                                               \
    std::string blocked = test::unprivilegedRunBlocked(KZTR_BINARY); \
    if (!blocked.empty()) GTEST_SKIP() << blocked;                   \
  } while (false)

TEST(DiskFaults, EachRowEndsAsStated) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
  const std::string loaded = kLoaded;
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> setUp;
    std::vector<std::string> args;
    std::string said;
    int status;
    std::map<std::string, std::string> changed;  // entries that differ from the inputs after
  };
  auto folder = [](const char* name) {
    return [name](const fs::path& dir) { fs::create_directory(dir / name); };
  };
  const Row rows[] = {
      {"the output folder cannot be written",
       [](const fs::path& dir) {
         fs::create_directory(dir / "locked");
         fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
       },
       {"song", "locked/song"},
       std::string(kRead) + "Error in creating locked/song.THM\n",
       1,
       {{"locked", "(folder)"}}},
      {"the output folder does not exist",
       [](const fs::path&) {},
       {"song", "nowhere/song"},
       std::string(kRead) + "Error in creating nowhere/song.THM\n",
       1,
       {}},
      {"the output name is a folder",
       folder("song.THM"),
       {"song"},
       std::string(kRead) + "Error in creating song.THM\n",
       1,
       {{"song.THM", "(folder)"}}},
      {"the score is a folder",
       [](const fs::path& dir) {
         fs::remove(dir / "song.kzt");
         fs::create_directory(dir / "SONG.KZT");
       },
       {"song"},
       "Open SONG.KZT error.\n\n\n",
       1,
       {{"SONG.KZT", "(folder)"}}},
      {"the score cannot be read",
       [](const fs::path& dir) { fs::permissions(dir / "song.kzt", fs::perms::none); },
       {"song"},
       "Open SONG.KZT error.\n\n\n",
       1,
       {}},
      {"the score is a FIFO",
       [](const fs::path& dir) {
         fs::remove(dir / "song.kzt");
         ::mkfifo((dir / "SONG.KZT").c_str(), 0666);
       },
       {"song"},
       "Open SONG.KZT error.\n\n\n",
       1,
       {}},
      {"the score is a device",
       [](const fs::path& dir) {
         fs::remove(dir / "song.kzt");
         fs::create_symlink("/dev/zero", dir / "SONG.KZT");
       },
       {"song"},
       "Open SONG.KZT error.\n\n\n",
       1,
       {}},
      {"the style is a FIFO",
       [](const fs::path& dir) {
         fs::remove(dir / "POP.BCD");
         ::mkfifo((dir / "POP.BCD").c_str(), 0666);
       },
       {"song"},
       loaded + "KZTR fatal error : open POP.BCD error",
       1,
       {}},
      {"the THM to play is a FIFO",
       [](const fs::path& dir) { ::mkfifo((dir / "SONG.THM").c_str(), 0666); },
       {"--play", "song"},
       "Open SONG.THM error.\n",
       1,
       {}},
      {"the style is a folder",
       [](const fs::path& dir) {
         fs::remove(dir / "POP.BCD");
         fs::create_directory(dir / "POP.BCD");
       },
       {"song"},
       loaded + "KZTR fatal error : open POP.BCD error",
       1,
       {{"POP.BCD", "(folder)"}}},
      {"the style cannot be read",
       [](const fs::path& dir) { fs::permissions(dir / "POP.BCD", fs::perms::none); },
       {"song"},
       loaded + "KZTR fatal error : open POP.BCD error",
       1,
       {}},
      {"an earlier output stands and the run fails",
       [](const fs::path& dir) {
         test::spit(dir / "song.THM", "an earlier output\n");
         fs::permissions(dir / "song.THM", fs::perms::all);
         fs::permissions(dir / "POP.BCD", fs::perms::none);
       },
       {"song"},
       loaded + "KZTR fatal error : open POP.BCD error",
       1,
       {}},
      {"the output name is a hard link to the score: the link is replaced",
       [](const fs::path& dir) {
         fs::permissions(dir / "song.kzt", fs::perms::all);
         fs::create_hard_link(dir / "song.kzt", dir / "song.THM");
       },
       {"song"},
       loaded + "\nJob done.\n",
       0,
       {{"song.THM", kThm}}},
      {"the output name is a link to the score and the run fails: only the link goes",
       [](const fs::path& dir) {
         fs::permissions(dir / "song.kzt", fs::perms::all);
         fs::create_symlink("song.kzt", dir / "song.THM");
         fs::permissions(dir / "POP.BCD", fs::perms::none);
       },
       {"song"},
       loaded + "KZTR fatal error : open POP.BCD error",
       1,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFolder folder("kztr-faults");
    layInputs(folder.dir);
    row.setUp(folder.dir);
    std::map<std::string, std::string> expected = entriesBelow(folder.dir);
    expected.erase("song.THM");
    for (const auto& [name, bytes] : row.changed) expected[name] = bytes;
    test::ProcessResult run = test::runProgram(KZTR_BINARY, row.args, folder.dir, asNobody());
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.out, row.said);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(entriesBelow(folder.dir), expected);
  }
}

// A score of `blocks` blocks after the first, which selects POP; each block is an empty
// line, a master line and a chord line.
std::string scoreOf(int blocks) {
  std::string score = kScore;
  for (int i = 0; i < blocks; ++i) score += "\nM1| 1 2 3 4 | 5 - - - |\nA| C | G |\n";
  return score;
}

// A sparse file far larger than the memory a run may take.
void sparse(const fs::path& path) {
  test::spit(path, "M1| 1 |\n");
  fs::resize_file(path, std::uintmax_t{16} << 30);
}

struct LimitRow {
  const char* what;
  std::function<void(const fs::path&)> setUp;
  std::vector<std::string> args;
  rlim_t memoryLimit;
  rlim_t fileSizeLimit;
  std::string said;
  std::vector<std::string> gone;  // entries the run removes
};

void expectLimitRows(const std::vector<LimitRow>& rows) {
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFolder folder("kztr-faults");
    layInputs(folder.dir);
    row.setUp(folder.dir);
    std::map<std::string, std::string> expected = entriesBelow(folder.dir);
    for (const std::string& name : row.gone) expected.erase(name);
    test::ProcessOptions options = asNobody();
    options.memoryLimit = row.memoryLimit;
    options.fileSizeLimit = row.fileSizeLimit;
    test::ProcessResult run = test::runProgram(KZTR_BINARY, row.args, folder.dir, options);
    EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
    EXPECT_EQ(run.out, row.said);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesBelow(folder.dir), expected) << "no output and no temporary file stays";
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define KZTR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZTR_UNDER_ASAN 1
#endif
#endif

// Memory that runs out ends the run with the reader's message, whatever was being read.
TEST(DiskFaults, MemoryThatRunsOutEndsWithItsMessage) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
#ifdef KZTR_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const rlim_t oneGigabyte = rlim_t{1} << 30;
  const std::string outOfMemory(kOutOfMemory);
  expectLimitRows({
      // Its zeros are pieces too long for a line, each with its message to come after the
      // counter.
      {"the score is huge",
       [](const fs::path& dir) {
         fs::remove(dir / "song.kzt");
         sparse(dir / "SONG.KZT");
       },
       {"song"},
       rlim_t{150} << 20,
       RLIM_INFINITY,
       "Reading SONG.KZT... Line #  \n" + outOfMemory,
       {}},
      {"the style is huge, an earlier output and MIDI file stand",
       [](const fs::path& dir) {
         sparse(dir / "POP.BCD");
         test::spit(dir / "song.THM", "an earlier output\n");
         test::spit(dir / "song.MID", "an earlier MIDI file\n");
         fs::permissions(dir / "song.THM", fs::perms::all);
         fs::permissions(dir / "song.MID", fs::perms::all);
       },
       {"--midi", "song"},
       oneGigabyte,
       RLIM_INFINITY,
       kLoaded + outOfMemory,
       {"song.THM", "song.MID"}},
      {"the THM to play is huge",
       [](const fs::path& dir) { sparse(dir / "SONG.THM"); },
       {"--play", "song"},
       oneGigabyte,
       RLIM_INFINITY,
       outOfMemory,
       {}},
  });
}

// Memory that runs out while a block is compiled, a block of more lines than the memory
// holds: the message has a line of its own, after the counter.
TEST(DiskFaults, MemoryThatRunsOutInABlockSaysSoOnALineOfItsOwn) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
#ifdef KZTR_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  std::string many;
  for (int i = 0; i < 3000000; ++i) many += "M1| 1 |\n";
  test::spit(folder.dir / "MANY.KZT", many);
  many.clear();
  many.shrink_to_fit();
  test::ProcessOptions options = asNobody();
  options.memoryLimit = rlim_t{64} << 20;
  test::ProcessResult run = test::runProgram(KZTR_BINARY, {"many"}, folder.dir, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Reading MANY.KZT... Line #  3000000\n\n" + std::string(kOutOfMemory));
  EXPECT_FALSE(fs::exists(folder.dir / "many.THM"));
}

// The compile holds the block it compiles, not the score: a score of many blocks larger than
// the memory the run may take compiles as any other.
TEST(DiskFaults, AScoreLargerThanTheMemoryCompiles) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
#ifdef KZTR_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  std::string block = "M1| 1 2 3 4 |\n";
  for (int i = 0; i < 9; ++i) block += "; " + std::string(80, 'x') + "\n";
  const rlim_t limit = rlim_t{64} << 20;
  std::string score;
  while (score.size() <= limit) score += block;
  test::spit(folder.dir / "LONG.KZT", score);
  score.clear();
  score.shrink_to_fit();
  test::ProcessOptions options = asNobody();
  options.memoryLimit = limit;
  test::ProcessResult run = test::runProgram(KZTR_BINARY, {"long"}, folder.dir, options);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Job done."), std::string::npos) << run.out;
  EXPECT_GT(fs::file_size(folder.dir / "long.THM"), limit);
}

// A file-size limit makes the write fail, which is reported as a full disk is.
TEST(DiskFaults, AFileSizeLimitFailsTheWrite) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
  const rlim_t fourKilobytes = 4096;
  const std::string writeError(kWriteFileError);
  expectLimitRows({
      {"the THM passes the limit",
       [](const fs::path& dir) { test::spit(dir / "SONG.KZT", scoreOf(100)); },
       {"song"},
       RLIM_INFINITY,
       fourKilobytes,
       "Reading SONG.KZT... Line #  303\n\n    Auto bass/chord POP.BCD\n" + writeError,
       {}},
      {"the MIDI file passes the limit",
       [](const fs::path& dir) {
         std::string thm;
         for (int i = 0; i < 200; ++i) thm += "M1| 1 2 3 4 |\n";
         test::spit(dir / "SONG.THM", thm);
       },
       {"--play", "song"},
       RLIM_INFINITY,
       fourKilobytes,
       writeError,
       {}},
  });
}

// The ending signals in the middle of a run, and the signals of a fault of the process sent
// from outside, remove its temporary file and end it as the signal does.
TEST(DiskFaults, EndingSignalsRemoveTheTemporaryFile) {
  SKIP_UNLESS_NOBODY_CAN_RUN_KZTR();
  const std::string big = scoreOf(200000);
  std::vector<int> signals = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                              SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP};
#ifndef KZTR_UNDER_ASAN
  // Under a sanitizer the signals of a fault are the sanitizer's.
  signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS});
#endif
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    test::TempFolder folder("kztr-faults");
    layInputs(folder.dir);
    test::spit(folder.dir / "big.kzt", big);
    const std::map<std::string, std::string> before = entriesBelow(folder.dir);
    bool writing = false;
    test::ProcessOptions options = asNobody();
    // Once the run is seen writing its temporary file, the signal comes.
    options.whileRunning = [&](pid_t pid) {
      for (int waited = 0; !writing && waited < 20000; ++waited) {
        for (const auto& entry : fs::directory_iterator(folder.dir)) {
          writing = writing || entry.path().filename().string().rfind("big.THM.", 0) == 0;
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::kill(pid, signal);
    };
    test::ProcessResult run = test::runProgram(KZTR_BINARY, {"big"}, folder.dir, options);
    EXPECT_TRUE(writing) << "the run was never seen writing its temporary file";
    EXPECT_EQ(run.signal, signal) << "status " << run.status;
    EXPECT_EQ(entriesBelow(folder.dir), before);
  }
}

// The outputs of a run are synced, then renamed one after the other, and then their folder
// is synced, as strace shows: no output takes its name before every one is on the disk.
TEST(DiskFaults, EveryOutputIsSyncedBeforeTheFirstRenameAndTheFolderAfterTheLast) {
  if (!test::onPath("strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  const fs::path trace = folder.dir.string() + ".trace";
  test::ProcessResult run = test::runProgram(
      "strace",
      // LeakSanitizer cannot work under a tracer; the sanitizer build runs without it here.
      {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", trace.string(), "-e",
       "trace=openat,rename,renameat,renameat2,fsync", KZTR_BINARY, "--midi", "--musicxml", "song"},
      folder.dir);
  std::istringstream lines(test::slurp(trace));
  fs::remove(trace);
  if (run.status != 0)
    GTEST_SKIP() << "strace cannot trace kztr here (status " << run.status << ")";
  const std::regex openTemporary(R"re(openat\(AT_FDCWD, "song\.\w+\.\w{6}", .*= (\d+))re");
  const std::regex rename(
      R"re(rename(at2?)?\(.*"(song\.(THM|MID|musicxml))\.\w{6}".*"(song\.(THM|MID|musicxml))".*= 0)re");
  const std::regex openFolder(
      R"re(openat\(AT_FDCWD, "\.", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = (\d+))re");
  const std::regex fsync(R"re(fsync\((\d+)\) += 0)re");
  std::map<std::string, std::string> fds;  // open descriptor -> "temporary" or "folder"
  std::vector<std::string> events;         // "synced", "renamed NAME", "folder synced"
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, rename)) {
      events.push_back("renamed " + m[4].str());
    } else if (std::regex_search(line, m, openTemporary)) {
      fds[m[1]] = "temporary";
    } else if (std::regex_search(line, m, openFolder)) {
      fds[m[1]] = "folder";
    } else if (std::regex_search(line, m, fsync) && fds.count(m[1]) != 0) {
      events.push_back(fds[m[1]] == "folder" ? "folder synced" : "synced");
    }
  }
  const std::vector<std::string> expected = {"synced",           "synced",
                                             "synced",           "renamed song.THM",
                                             "renamed song.MID", "renamed song.musicxml",
                                             "folder synced"};
  ASSERT_GE(events.size(), expected.size());
  // Each output's folder may be synced once for each; one sync after the last rename counts.
  events.resize(expected.size());
  EXPECT_EQ(events, expected);
}
// Standard output or standard error that cannot be written (a full device, a pipe whose
// reader has gone, a stream closed from the start) ends the run with status 1 and, when
// standard error can be written, a line there that says why; the outputs are written as
// ever and no temporary file stays. The pipe's reader takes one line of a run that prints
// more than a pipe holds.
TEST(DiskFaults, StandardOutputThatCannotBeWrittenFailsTheRun) {
  if (!test::onPath("bash")) GTEST_SKIP() << "bash is not installed";
  std::string warned = "Title\n";
  for (int i = 0; i < 20000; ++i) warned += "\nM1| 1 2 3 |\n";
  struct Row {
    const char* what;
    std::string redirected;  // the run's arguments and redirections
    std::string err;         // what standard error ends with
    const char* output;      // the THM it writes, nullptr for none
  };
  const Row rows[] = {
      {"a full device", "--version >/dev/full", "kztr: standard output: No space left on device\n",
       nullptr},
      {"a pipe whose reader has gone", "warned | head -1 >/dev/null",
       "kztr: standard output: Broken pipe\n", "warned.THM"},
      {"standard output closed", "song >&-", "kztr: standard output: Bad file descriptor\n",
       "song.THM"},
      {"standard error full", "song >/dev/null 2>/dev/full", "", "song.THM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFolder folder("kztr-faults");
    layInputs(folder.dir);
    test::spit(folder.dir / "warned.kzt", warned);
    std::map<std::string, std::string> expected = entriesBelow(folder.dir);
    if (row.output != nullptr) {
      test::runProgram(KZTR_BINARY,
                       {std::string(row.output).substr(0, std::strlen(row.output) - 4)},
                       folder.dir);
      expected = entriesBelow(folder.dir);
      fs::remove(folder.dir / row.output);
    }
    const std::string status = folder.dir.string() + ".status";
    const std::string err = folder.dir.string() + ".err";
    std::string command = std::string("\"") + KZTR_BINARY + "\" " + row.redirected;
    // Standard error goes to its file unless the row sends it elsewhere.
    if (row.redirected.find("2>") == std::string::npos) {
      command.insert(command.find(' ', command.find('"', 1)), " 2>" + err);
    }
    test::ProcessResult run = test::runProgram(
        "bash", {"-c", command + "; echo ${PIPESTATUS[0]} >" + status}, folder.dir);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(test::slurp(status), "1\n");
    const std::string said = test::slurp(err);
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), row.err.size())), row.err) << said;
    EXPECT_EQ(entriesBelow(folder.dir), expected);
    fs::remove(status);
    fs::remove(err);
  }
}

// A signal that was ignored when kztr started (as nohup leaves SIGHUP, or a shell's trap '')
// stays ignored: the run goes on to its end.
TEST(DiskFaults, ASignalIgnoredAtTheStartStaysIgnored) {
  if (!test::onPath("bash")) GTEST_SKIP() << "bash is not installed";
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  test::spit(folder.dir / "big.kzt", scoreOf(20000));
  bool writing = false;
  test::ProcessOptions options;
  options.whileRunning = [&](pid_t pid) {
    for (int waited = 0; !writing && waited < 20000; ++waited) {
      for (const auto& entry : fs::directory_iterator(folder.dir)) {
        writing = writing || entry.path().filename().string().rfind("big.THM.", 0) == 0;
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGTERM);
  };
  test::ProcessResult run = test::runProgram(
      "bash", {"-c", std::string("trap '' TERM; exec \"") + KZTR_BINARY + "\" big"}, folder.dir,
      options);
  EXPECT_TRUE(writing) << "the run was never seen writing its temporary file";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(folder.dir / "big.THM"));
}

// A replaced output keeps the permissions of the file it replaces, and, where the run may
// give files away (as root), its owner and group.
TEST(DiskFaults, AReplacedOutputKeepsItsMode) {
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                         fs::perms::owner_all | fs::perms::group_read}) {
    const bool root = ::geteuid() == 0;
    for (const char* name : {"song.THM", "song.MID"}) {
      test::spit(folder.dir / name, "earlier\n");
      fs::permissions(folder.dir / name, mode);
      if (root) {
        ASSERT_EQ(::chown((folder.dir / name).c_str(), 65534, 65534), 0);
      }
    }
    test::ProcessResult run = test::runProgram(KZTR_BINARY, {"--midi", "song"}, folder.dir);
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* name : {"song.THM", "song.MID"}) {
      EXPECT_EQ(fs::status(folder.dir / name).permissions(), mode) << name;
      EXPECT_NE(test::slurp(folder.dir / name), "earlier\n") << name;
      struct stat info;
      ASSERT_EQ(::stat((folder.dir / name).c_str(), &info), 0);
      if (root) {
        EXPECT_EQ(info.st_uid, 65534u) << name;
        EXPECT_EQ(info.st_gid, 65534u) << name;
      }
    }
  }
}

// A signal at any moment of a run that writes a THM, a MIDI file and a MusicXML score leaves
// either the earlier set as it stood or the run's complete set, never a THM of one run
// beside a file of another. The ending signals that can be caught leave no temporary file;
// SIGKILL cannot be, and leaves its temporary files beside the earlier set. Nor can it be
// held off while the files take their names one after the other (a few renames, but a
// loaded machine may stop the run between two of them): there it leaves the files renamed
// so far, in the order the run writes them, beside the earlier rest.
TEST(DiskFaults, ASignalAtAnyMomentLeavesOneCompleteSet) {
  const std::string score = scoreOf(300);
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  test::spit(folder.dir / "big.kzt", score);
  test::ProcessResult alone =
      test::runProgram(KZTR_BINARY, {"--midi", "--musicxml", "big"}, folder.dir);
  ASSERT_EQ(alone.status, 0) << alone.out;
  const std::map<std::string, std::string> complete = entriesBelow(folder.dir);
  const std::vector<std::string> outputs = {"big.THM", "big.MID", "big.musicxml"};
  const auto start = std::chrono::steady_clock::now();
  test::runProgram(KZTR_BINARY, {"--midi", "--musicxml", "big"}, folder.dir);
  const auto whole = std::chrono::steady_clock::now() - start;
  const int signals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGKILL};
  constexpr int kRounds = 12;
  std::set<std::string> seen;
  for (int round = 0; round < kRounds; ++round) {
    const int signal = signals[round % std::size(signals)];
    SCOPED_TRACE(std::string(strsignal(signal)) + " in round " + std::to_string(round));
    for (const std::string& name : outputs) test::spit(folder.dir / name, "earlier " + name);
    const std::map<std::string, std::string> earlier = entriesBelow(folder.dir);
    test::ProcessOptions options;
    options.whileRunning = [&](pid_t pid) {
      std::this_thread::sleep_for(whole * round / (kRounds - 2));
      ::kill(pid, signal);
    };
    test::ProcessResult run =
        test::runProgram(KZTR_BINARY, {"--midi", "--musicxml", "big"}, folder.dir, options);
    std::map<std::string, std::string> after = entriesBelow(folder.dir);
    if (signal == SIGKILL) {
      // What a run killed at once leaves besides the files: its temporary files, NAME.XXXXXX,
      // and its lock file.
      std::erase_if(after, [&](const auto& entry) {
        const std::string& name = entry.first;
        bool left = name == "big.kztr-lock";
        for (const std::string& output : outputs) {
          left = left || (name.size() == output.size() + 7 && name.rfind(output + ".", 0) == 0);
        }
        if (left) fs::remove(folder.dir / name);
        return left;
      });
    }
    // The earlier set with the first `renamed` outputs of the run's set in its place.
    auto partly = [&](std::size_t renamed) {
      std::map<std::string, std::string> set = earlier;
      for (std::size_t i = 0; i < renamed; ++i) set[outputs[i]] = complete.at(outputs[i]);
      return set;
    };
    // Only a kill late in the run can find it between its renames: the files take their names
    // at its very end, so a kill in its first four fifths that left some of them renamed
    // would have found them renamed early.
    const bool late = 5 * round >= 4 * (kRounds - 2);
    bool betweenRenames = false;
    for (std::size_t renamed = 1; signal == SIGKILL && late && renamed < outputs.size();
         ++renamed) {
      betweenRenames = betweenRenames || after == partly(renamed);
    }
    if (run.signal == 0) {
      EXPECT_EQ(after, complete) << "the run ended before the signal came";
      seen.insert("complete");
    } else if (after == complete) {
      seen.insert("complete");
    } else if (!betweenRenames) {
      EXPECT_EQ(after, earlier);
      seen.insert("earlier");
    }
  }
  EXPECT_EQ(seen.count("earlier"), 1u) << "no signal came while the run was writing";
}

// Two runs on one name at once, one of them failing late in its compilation: every round
// leaves the complete set of the run that went well, and neither a lock nor a temporary
// file. The failing run removes an earlier THM as a failed compilation does, unless it
// waited for the other run, whose files it then leaves.
TEST(DiskFaults, TwoRunsOnOneNameLeaveOneCompleteSet) {
  if (!test::onPath("bash")) GTEST_SKIP() << "bash is not installed";
  test::TempFolder folder("kztr-faults");
  layInputs(folder.dir);
  const std::string good = scoreOf(300);
  test::spit(folder.dir / "good.kzt", good);
  test::spit(folder.dir / "bad.kzt", good + "\nM1|[Q] 1 2 3 4 |\nA| C |\n");
  const std::string both = std::string("\"") + KZTR_BINARY + "\" --midi --musicxml good out & \"" +
                           KZTR_BINARY + "\" --midi --musicxml bad out & wait";
  test::ProcessResult alone =
      test::runProgram(KZTR_BINARY, {"--midi", "--musicxml", "good", "out"}, folder.dir);
  ASSERT_EQ(alone.status, 0) << alone.out;
  const std::map<std::string, std::string> complete = entriesBelow(folder.dir);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const char* name : {"out.THM", "out.MID", "out.musicxml"}) {
      test::spit(folder.dir / name, "an earlier file\n");
    }
    test::ProcessResult run = test::runProgram("bash", {"-c", both}, folder.dir);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(entriesBelow(folder.dir), complete);
  }
}
// ---- Each system call of the outputs failing in turn ------------------------------------------

// The system call that is made to fail, counted over one run: the `failAt`-th call of
// `failing` fails with EIO. Each call notes the file it works on.
enum class Call { kCreate, kWrite, kSync, kRename, kOpenFolder };
struct Injected {
  Call failing = Call::kCreate;
  int failAt = 0;
  std::map<Call, int> made;        // calls made, by kind
  std::map<int, std::string> fds;  // what each open descriptor is: an output's name, "."
  std::string failedOn;            // the output or folder of the call that failed
};
Injected injected;

// The output a temporary name belongs to: the name without its ".XXXXXX".
std::string outputOf(const std::string& temporary) {
  return temporary.substr(0, temporary.size() - 7);
}

bool failsNow(Call call, const std::string& on) {
  if (++injected.made[call] != injected.failAt || call != injected.failing) return false;
  injected.failedOn = on;
  errno = EIO;
  return true;
}

const SystemCalls kInjected = {
    [](char* pattern) {
      if (failsNow(Call::kCreate, outputOf(pattern))) return -1;
      int fd = ::mkstemp(pattern);
      injected.fds[fd] = outputOf(pattern);
      return fd;
    },
    [](int fd, const void* bytes, unsigned long size) -> long {
      return failsNow(Call::kWrite, injected.fds[fd]) ? -1 : ::write(fd, bytes, size);
    },
    [](int fd) { return failsNow(Call::kSync, injected.fds[fd]) ? -1 : ::fsync(fd); },
    [](const char* from, const char* to) {
      return failsNow(Call::kRename, outputOf(from)) ? -1 : ::rename(from, to);
    },
    [](const char* path) {
      if (failsNow(Call::kOpenFolder, path)) return -1;
      int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      injected.fds[fd] = ".";
      return fd;
    },
};

// Text kept in memory, for what a run in this process prints.
class Captured : public OutputFile {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  bool close() override { return true; }
  std::string text;
};

// The real disk with the injected system calls; what the run prints is kept.
class InjectedDisk : public DiskFileSystem {
 public:
  InjectedDisk() : DiskFileSystem(kInjected) {}
  OutputFile& standardOutput() override { return out; }
  bool standardOutputIsTerminal() override { return false; }
  OutputFile& bannerOutput() override { return banner; }
  OutputFile& standardError() override { return err; }
  Captured out, banner, err;
};

// Every system call that writes the outputs of a run, failing in turn: the run ends with
// status 1 and the message of its fault, and leaves no temporary file. A fault in the THM's
// creation leaves the earlier files; in its writing or sync, the compilation fails and the
// earlier files go, as after any failed compilation; in the writing of the MIDI file or the
// MusicXML score, the earlier files stand as they were; in a rename or the folder's sync,
// every name of the set goes. A folder that cannot be opened for its sync is no fault.
TEST(DiskFaults, EachSystemCallOfTheOutputsFailingInTurn) {
  test::TempFolder folder("kztr-inject");
  layInputs(folder.dir);
  const std::vector<std::string> outputs = {"song.THM", "song.MID", "song.musicxml"};
  for (const std::string& name : outputs) test::spit(folder.dir / name, "earlier " + name);
  const std::map<std::string, std::string> earlier = entriesBelow(folder.dir);
  std::map<std::string, std::string> none = earlier;
  for (const std::string& name : outputs) none.erase(name);
  const fs::path before = fs::current_path();
  fs::current_path(folder.dir);
  const char* args[] = {"kztr", "--midi", "--musicxml", "song"};
  int failures = 0;
  for (Call call : {Call::kCreate, Call::kWrite, Call::kSync, Call::kRename, Call::kOpenFolder}) {
    for (int at = 1;; ++at) {
      injected = Injected{call, at, {}, {}, {}};
      InjectedDisk disk;
      int status = runCompiler(4, args, disk);
      if (injected.failedOn.empty()) {
        EXPECT_EQ(status, 0) << disk.out.text;
        break;
      }
      ++failures;
      const std::string& on = injected.failedOn;
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " number " +
                   std::to_string(at) + " on " + on);
      const std::string& said = disk.out.text;
      std::map<std::string, std::string> after = entriesBelow(folder.dir);
      if (call == Call::kOpenFolder) {
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(said.find("Job done."), std::string::npos);
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said.find("Job done."), std::string::npos) << said;
        EXPECT_EQ(said.find("MIDI file"), std::string::npos) << said;
        const std::string message =
            call == Call::kCreate ? "Error in creating " + on + "\n" : std::string(kWriteFileError);
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), message.size())), message)
            << said;
        bool compiling = on == "song.THM" && (call == Call::kWrite || call == Call::kSync);
        bool renaming = call == Call::kRename || (call == Call::kSync && on == ".");
        EXPECT_EQ(after, compiling || renaming ? none : earlier);
      }
      // The next round starts from the earlier files again.
      for (const std::string& name : outputs) {
        fs::remove(name);
        test::spit(folder.dir / name, "earlier " + name);
      }
    }
  }
  fs::current_path(before);
  // For each of the three outputs: its creation, its one write, its sync, its rename, the
  // opening of its folder and that folder's sync.
  EXPECT_EQ(failures, 18);
}
#endif  // KZTR_BINARY

}  // namespace
}  // namespace kztr
