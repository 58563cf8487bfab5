// Faults of the file system: output that cannot be created, a disk that fills up while the
// header, the copied lines or the generated lines are written or when the file is closed,
// inputs that are folders or cannot be read, links under the output name. Each row states
// what the user gets; in every row the score and the style are neither changed nor removed,
// and after a failed run no file, partial or old, stands under the output name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/diagnostics.h"
#include "driver/whole_run.h"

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
    test::WholeRun run;
    run.fs.files["SONG.KZT"] = kScore;
    run.fs.files["POP.BCD"] = kPop;
    row.fault(run.fs);
    run.run({"song"});
    EXPECT_EQ(run.out(), row.said);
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

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
                      std::to_string(std::hash<std::string>{}(slurp(entry.path()))) + ")";
    } else {
      entries[name] = slurp(entry.path());
    }
  }
  return entries;
}

// What a run of the binary ended with: its exit status, or the signal that ended it.
struct DiskRun {
  int status = -1;  // -1 when it did not exit
  int signal = 0;   // the signal that ended it, 0 for none
  bool hung = false;
  std::string out;
};

// Limits of the run's process, as `ulimit -v` and `ulimit -f` set them.
struct Limits {
  rlim_t memory = RLIM_INFINITY;    // bytes of address space
  rlim_t fileSize = RLIM_INFINITY;  // bytes a file may reach
};

constexpr auto kHangAfter = std::chrono::seconds(20);

// The kztr binary copied into a scratch folder of its own that the unprivileged user can
// reach, wherever the clone and its build folder live (a home folder or a `mktemp -d`
// folder of mode 0700 is closed to that user).
class ScratchBinary {
 public:
  static const ScratchBinary& get() {
    static const ScratchBinary binary;
    return binary;
  }
  const std::string& path() const { return path_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  ScratchBinary() {
    char pattern[] = "/tmp/kztr-bin-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      whyNot_ = "cannot make a scratch folder under /tmp";
      return;
    }
    folder_ = pattern;
    std::error_code error;
    fs::copy_file(KZTR_BINARY, folder_ / "kztr", error);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder_ / "kztr", fs::perms::owner_all | fs::perms::group_exec |
                                          fs::perms::others_exec | fs::perms::others_read);
    if (error) {
      whyNot_ = "cannot copy the kztr binary into " + folder_.string();
      return;
    }
    path_ = (folder_ / "kztr").string();
    if (!unprivilegedCanRun(path_)) {
      whyNot_ = "user nobody cannot run " + path_;
      path_.clear();
    }
  }
  ~ScratchBinary() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  static bool unprivilegedCanRun(const std::string& path) {
    if (::geteuid() != 0) return true;
    pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::access(path.c_str(), X_OK) == 0 &&
                ::access("/tmp", W_OK | X_OK) == 0;
      ::_exit(ok ? 0 : 1);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  }

  fs::path folder_;
  std::string path_;
  std::string whyNot_;
};

// Starts the kztr binary in `dir` as a user without privileges, so that permissions hold
// even when the tests run as root, with the given limits and the ending signals at their
// defaults. Standard output goes to a file beside `dir`.
pid_t startUnprivileged(const fs::path& dir, const std::vector<std::string>& args,
                        const Limits& limits = {}) {
  const std::string binary = ScratchBinary::get().path();
  const fs::path outFile = dir.string() + ".stdout";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open("/dev/null", O_WRONLY);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) ::signal(s, SIG_DFL);
    for (auto [resource, limit] :
         {std::pair{RLIMIT_AS, limits.memory}, std::pair{RLIMIT_FSIZE, limits.fileSize}}) {
      const struct rlimit bounds = {limit, limit};
      if (limit != RLIM_INFINITY && ::setrlimit(resource, &bounds) != 0) ::_exit(123);
    }
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(124);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the run started in `dir`; one that takes too long is killed and marked hung.
DiskRun finishRun(pid_t pid, const fs::path& dir) {
  const fs::path outFile = dir.string() + ".stdout";
  DiskRun result;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + kHangAfter;
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.hung = true;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.out = slurp(outFile);
  fs::remove(outFile);
  return result;
}

DiskRun runUnprivileged(const fs::path& dir, const std::vector<std::string>& args,
                        const Limits& limits = {}) {
  return finishRun(startUnprivileged(dir, args, limits), dir);
}

class DiskFaults : public ::testing::Test {
 public:
  // A fresh folder for the next row.
  void renew() {
    TearDown();
    SetUp();
  }

 protected:
  void SetUp() override {
    if (!ScratchBinary::get().whyNot().empty()) GTEST_SKIP() << ScratchBinary::get().whyNot();
    char pattern[] = "/tmp/kztr-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::all);
    spit(dir_ / "song.kzt", kScore);
    spit(dir_ / "POP.BCD", kPop);
    fs::permissions(dir_ / "song.kzt", fs::perms::owner_read | fs::perms::others_read);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(DiskFaults, EachRowEndsAsStated) {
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
         spit(dir / "song.THM", "an earlier output\n");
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
    TearDown();
    SetUp();
    row.setUp(dir_);
    std::map<std::string, std::string> expected = entriesBelow(dir_);
    expected.erase("song.THM");
    for (const auto& [name, bytes] : row.changed) expected[name] = bytes;
    DiskRun run = runUnprivileged(dir_, row.args);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.out, row.said);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(entriesBelow(dir_), expected);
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
  spit(path, "M1| 1 |\n");
  fs::resize_file(path, std::uintmax_t{16} << 30);
}

struct LimitRow {
  const char* what;
  std::function<void(const fs::path&)> setUp;
  std::vector<std::string> args;
  Limits limits;
  std::string said;
  std::vector<std::string> gone;  // entries the run removes
};

void expectLimitRows(DiskFaults& test, const fs::path& dir, const std::vector<LimitRow>& rows) {
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.what);
    test.renew();
    row.setUp(dir);
    std::map<std::string, std::string> expected = entriesBelow(dir);
    for (const std::string& name : row.gone) expected.erase(name);
    DiskRun run = runUnprivileged(dir, row.args, row.limits);
    EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
    EXPECT_EQ(run.out, row.said);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesBelow(dir), expected) << "no output and no temporary file stays";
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
TEST_F(DiskFaults, MemoryThatRunsOutEndsWithItsMessage) {
#ifdef KZTR_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const Limits oneGigabyte{rlim_t{1} << 30, RLIM_INFINITY};
  const std::string outOfMemory(kOutOfMemory);
  const std::vector<LimitRow> rows = {
      {"the score is huge",
       [](const fs::path& dir) {
         fs::remove(dir / "song.kzt");
         sparse(dir / "SONG.KZT");
       },
       {"song"},
       oneGigabyte,
       outOfMemory,
       {}},
      {"the style is huge, an earlier output and MIDI file stand",
       [](const fs::path& dir) {
         sparse(dir / "POP.BCD");
         spit(dir / "song.THM", "an earlier output\n");
         spit(dir / "song.MID", "an earlier MIDI file\n");
       },
       {"--midi", "song"},
       oneGigabyte,
       kLoaded + outOfMemory,
       {"song.THM", "song.MID"}},
      {"the THM to play is huge",
       [](const fs::path& dir) { sparse(dir / "SONG.THM"); },
       {"--play", "song"},
       oneGigabyte,
       outOfMemory,
       {}},
  };
  expectLimitRows(*this, dir_, rows);
}

// A file-size limit makes the write fail, which is reported as a full disk is.
TEST_F(DiskFaults, AFileSizeLimitFailsTheWrite) {
  const Limits fourKilobytes{RLIM_INFINITY, 4096};
  const std::string writeError(kWriteFileError);
  const std::vector<LimitRow> rows = {
      {"the THM passes the limit",
       [](const fs::path& dir) { spit(dir / "SONG.KZT", scoreOf(100)); },
       {"song"},
       fourKilobytes,
       "Reading SONG.KZT... Line #  303\n\n    Auto bass/chord POP.BCD\n" + writeError,
       {}},
      {"the MIDI file passes the limit",
       [](const fs::path& dir) {
         std::string thm;
         for (int i = 0; i < 200; ++i) thm += "M1| 1 2 3 4 |\n";
         spit(dir / "SONG.THM", thm);
       },
       {"--play", "song"},
       fourKilobytes,
       writeError,
       {}},
  };
  expectLimitRows(*this, dir_, rows);
}

// SIGTERM, SIGINT and SIGHUP in the middle of a run remove its temporary file and end it
// as the signal does.
TEST_F(DiskFaults, EndingSignalsRemoveTheTemporaryFile) {
  const std::string big = scoreOf(200000);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TearDown();
    SetUp();
    spit(dir_ / "big.kzt", big);
    const std::map<std::string, std::string> before = entriesBelow(dir_);
    pid_t pid = startUnprivileged(dir_, {"big"});
    bool writing = false;
    for (int waited = 0; !writing && waited < 20000; ++waited) {
      for (const auto& entry : fs::directory_iterator(dir_)) {
        writing = writing || entry.path().filename().string().rfind("big.THM.", 0) == 0;
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(writing) << "the run was never seen writing its temporary file";
    ::kill(pid, signal);
    DiskRun run = finishRun(pid, dir_);
    EXPECT_EQ(run.signal, signal) << "status " << run.status;
    EXPECT_EQ(entriesBelow(dir_), before);
  }
}

// The rename of a finished output is followed by a sync of its folder, as strace shows.
TEST_F(DiskFaults, TheFolderIsSyncedAfterEachRename) {
  const fs::path trace = dir_.string() + ".trace";
  const std::string command = "cd '" + dir_.string() + "' && strace -f -qq -o '" + trace.string() +
                              "' -e trace=openat,rename,renameat,renameat2,fsync '" +
                              ScratchBinary::get().path() + "' --midi song >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !fs::exists(trace)) {
    fs::remove(trace);
    GTEST_SKIP() << "strace cannot trace kztr here (apt-get install strace)";
  }
  std::istringstream lines(slurp(trace));
  fs::remove(trace);
  const std::regex rename(
      R"re(rename(at2?)?\(.*"(song\.(THM|MID))\.\w{6}".*"(song\.(THM|MID))".*= 0)re");
  const std::regex openFolder(
      R"re(openat\(AT_FDCWD, "\.", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = (\d+))re");
  std::vector<std::string> synced;
  std::string renamed;  // the last output renamed and not yet followed by a folder sync
  std::string folderFd;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, rename)) {
      renamed = m[4];
    } else if (!renamed.empty() && std::regex_search(line, m, openFolder)) {
      folderFd = m[1];
    } else if (!folderFd.empty() &&
               std::regex_search(line, std::regex("fsync\\(" + folderFd + "\\) += 0"))) {
      synced.push_back(renamed);
      renamed.clear();
      folderFd.clear();
    }
  }
  EXPECT_EQ(synced, (std::vector<std::string>{"song.THM", "song.MID"}));
}
#endif  // KZTR_BINARY

}  // namespace
}  // namespace kztr
