// The disk side of the tests that run programs: reading and writing whole files, a folder
// of their own for each run, and one way to start a program (the built kztr, or a tool that
// checks its output) and collect what it did.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kztr::test {

// The bytes of a file, "" when it cannot be read.
std::string slurp(const std::filesystem::path& path);
// Writes the bytes as the whole file, creating the folders it stands in.
void spit(const std::filesystem::path& path, const std::string& bytes);

// A new empty folder /tmp/<prefix>-XXXXXX, removed with all it holds when this goes, even
// where a test took away its permissions.
struct TempFolder {
  std::filesystem::path dir;
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

struct ProcessResult {
  int status = -1;    // the exit status, -1 when the program did not exit by itself
  int signal = 0;     // the signal that ended it, 0 when it exited
  bool hung = false;  // it ran past ProcessOptions::hangAfter and was killed
  std::string out;    // standard output
  std::string err;    // standard error
};

struct ProcessOptions {
  // KZTR_STYLES as the program sees it; unset when there is none, so that no folder of the
  // developer's own comes into a test's style search.
  std::optional<std::string> styles;
  // When the tests run as root, the program runs as nobody, so that permissions hold for it.
  // A program given by its path then runs from a copy in a scratch folder of its own that
  // nobody can reach, wherever the clone and its build folder live (a home folder, or a
  // folder of mode 0700 as `mktemp -d` makes, is closed to nobody).
  bool unprivileged = false;
  rlim_t memoryLimit = RLIM_INFINITY;    // bytes of address space, as `ulimit -v` sets it
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a file may reach, as `ulimit -f` sets it
  // A run that takes longer is killed with its process group and reported as hung.
  std::chrono::milliseconds hangAfter = std::chrono::seconds(60);
  // Called with the program's process id once it has started; the run is waited for after.
  std::function<void(pid_t)> whileRunning = {};
};

// Runs `program` (a path, or a name found on PATH) with the arguments in the folder `dir`,
// in a session of its own so that it has no controlling terminal, with standard input
// empty, SIGTERM, SIGINT, SIGHUP and SIGXFSZ at their default actions and the options'
// limits.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const ProcessOptions& options = {});

// Whether a tool of that name is on PATH.
bool onPath(const std::string& tool);

// Why `program` cannot run as nobody here, "" when it can (or the tests do not run as
// root): the reason for a test to skip.
std::string unprivilegedRunBlocked(const std::string& program);

}  // namespace kztr::test
