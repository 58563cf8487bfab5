// Files, folders and child processes for the tests that run programs. Standard output and
// error go to unnamed files in /tmp that the child inherits, so that a program running as
// nobody can still write them and no file of the run appears in its folder.
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

// In the child, up to exec; a step that fails ends the child with a status of its own.
[[noreturn]] void startChild(const std::string& program, const std::vector<char*>& argv,
                             const fs::path& dir, const ProcessOptions& options, int out, int err) {
  ::setsid();
  int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
  if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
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

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& dir, const ProcessOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out = unnamedFile();
  int err = unnamedFile();
  pid_t pid = ::fork();
  if (pid == 0) startChild(program, argv, dir, options, out, err);
  ProcessResult result;
  int wstatus = 0;
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  result.out = readBack(out);
  result.err = readBack(err);
  return result;
}

bool onPath(const std::string& tool) {
  return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kztr::test
