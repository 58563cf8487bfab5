// Files, folders and child processes for the tests that run programs. Standard output and
// error go to unnamed files in /tmp that the child inherits, so that a program running as
// nobody can still write them and no file of the run appears in its folder.
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kztr::test {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  dir = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(dir, ignored)) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
  }
  fs::remove_all(dir, ignored);
}

namespace {

// An open file in /tmp without a name.
int unnamedFile() {
  char pattern[] = "/tmp/kztr-capture-XXXXXX";
  int fd = ::mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::unlink(pattern);
  return fd;
}

std::string readBack(int fd) {
  std::string bytes;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

constexpr uid_t kNobody = 65534;

bool runsAsNobody(const ProcessOptions& options) {
  return options.unprivileged && ::geteuid() == 0;
}

// Copies of programs in scratch folders that nobody can reach, one for each program, made
// once and removed when the tests end.
class ReachableCopies {
 public:
  ~ReachableCopies() {
    std::error_code ignored;
    for (const auto& [program, copy] : copies_)
      fs::remove_all(fs::path(copy).parent_path(), ignored);
  }
  // The copy of `program`, "" when none could be made.
  const std::string& of(const std::string& program) {
    auto found = copies_.find(program);
    if (found != copies_.end()) return found->second;
    std::string& copy = copies_[program];
    char pattern[] = "/tmp/kztr-bin-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return copy;
    const fs::path folder = pattern;
    const fs::path target = folder / fs::path(program).filename();
    std::error_code error;
    fs::copy_file(program, target, error);
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, open, error);
    if (!error) fs::permissions(target, open, error);
    if (!error) copy = target.string();
    return copy;
  }

 private:
  std::map<std::string, std::string> copies_;
};

ReachableCopies& reachableCopies() {
  static ReachableCopies copies;
  return copies;
}

// The program as the child runs it: a path is run from its reachable copy under nobody.
std::string programToRun(const std::string& program, const ProcessOptions& options) {
  if (!runsAsNobody(options) || program.find('/') == std::string::npos) return program;
  const std::string& copy = reachableCopies().of(program);
  return copy.empty() ? program : copy;
}

// In the child, up to exec; a step that fails ends the child with a status of its own.
[[noreturn]] void startChild(const std::string& program, const std::vector<char*>& argv,
                             const fs::path& dir, const ProcessOptions& options, int out, int err) {
  ::setsid();
  int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
  // A signal ignored by whoever started the tests would stay ignored across exec.
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) ::signal(s, SIG_DFL);
  for (auto [resource, limit] : {std::pair{RLIMIT_AS, options.memoryLimit},
                                 std::pair{RLIMIT_FSIZE, options.fileSizeLimit}}) {
    const struct rlimit bounds = {limit, limit};
    if (limit != RLIM_INFINITY && ::setrlimit(resource, &bounds) != 0) ::_exit(122);
  }
  if (runsAsNobody(options) && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    ::_exit(124);
  }
  if (options.styles ? ::setenv("KZTR_STYLES", options.styles->c_str(), 1) != 0
                     : ::unsetenv("KZTR_STYLES") != 0) {
    ::_exit(123);
  }
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  ::execvp(program.c_str(), argv.data());
  ::_exit(127);
}

// Waits for the child; one that runs past the options' time is killed with its group.
void waitFor(pid_t pid, const ProcessOptions& options, ProcessResult& result) {
  const auto deadline = std::chrono::steady_clock::now() + options.hangAfter;
  auto pause = std::chrono::microseconds(50);
  int wstatus = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &wstatus, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.hung = true;
      ::kill(-pid, SIGKILL);
      done = ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  if (done != pid) return;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& dir, const ProcessOptions& options) {
  const std::string path = programToRun(program, options);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out = unnamedFile();
  int err = unnamedFile();
  pid_t pid = ::fork();
  if (pid == 0) startChild(path, argv, dir, options, out, err);
  ProcessResult result;
  if (pid > 0) {
    if (options.whileRunning) options.whileRunning(pid);
    waitFor(pid, options, result);
  }
  result.out = readBack(out);
  result.err = readBack(err);
  return result;
}

std::string unprivilegedRunBlocked(const std::string& program) {
  ProcessOptions asNobody;
  asNobody.unprivileged = true;
  if (!runsAsNobody(asNobody)) return "";
  const std::string path = programToRun(program, asNobody);
  if (path == program) return "cannot copy " + program + " into a folder under /tmp";
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
              ::access(path.c_str(), X_OK) == 0 && ::access("/tmp", W_OK | X_OK) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int wstatus = 0;
  bool ok = pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus) &&
            WEXITSTATUS(wstatus) == 0;
  return ok ? "" : "user nobody cannot run " + path + " or write in /tmp";
}

bool onPath(const std::string& tool) {
  return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kztr::test
