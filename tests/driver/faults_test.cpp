// Faults of the file system: output that cannot be created, a disk that fills up while the
// header, the copied lines or the generated lines are written or when the file is closed,
// inputs that are folders or cannot be read, links under the output name. Each row states
// what the user gets; in every row the score and the style are neither changed nor removed,
// and after a failed run no file, partial or old, stands under the output name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/diagnostics.h"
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

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

// Every entry below `root` by relative path: regular files with their bytes, folders and
// links marked as such.
std::map<std::string, std::string> entriesBelow(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "(folder)";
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

TEST(DiskFaults, EachRowEndsAsStated) {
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
  // As a user without privileges, so that permissions hold even when the tests run as root.
  test::ProcessOptions asNobody;
  asNobody.unprivileged = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFolder folder("kztr-faults");
    layInputs(folder.dir);
    row.setUp(folder.dir);
    std::map<std::string, std::string> expected = entriesBelow(folder.dir);
    expected.erase("song.THM");
    for (const auto& [name, bytes] : row.changed) expected[name] = bytes;
    test::ProcessResult run = test::runProgram(KZTR_BINARY, row.args, folder.dir, asNobody);
    EXPECT_EQ(run.out, row.said);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(entriesBelow(folder.dir), expected);
  }
}
#endif  // KZTR_BINARY

}  // namespace
}  // namespace kztr
