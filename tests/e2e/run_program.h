// Runs a program the way a user does: in a folder of the test's choosing, with standard
// input empty, standard output and error captured, and KZTR_STYLES set or unset as asked.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kztr::test {

inline std::string slurpFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A fresh folder under /tmp, removed at the end of the test.
struct ScratchFolder {
  std::filesystem::path dir;
  explicit ScratchFolder(const char* what) {
    std::string pattern = std::string("/tmp/kztr-") + what + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path put(const std::string& name, const std::string& bytes) const {
    std::filesystem::path path = dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

struct ProgramRun {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `args` in `dir`, in a session of its own (so without a controlling
// terminal); KZTR_STYLES is set to `styles`, or unset when there is none.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& dir,
                             const std::optional<std::string>& styles = std::nullopt) {
  char pattern[] = "/tmp/kztr-run-XXXXXX";
  ProgramRun result;
  if (::mkdtemp(pattern) == nullptr) return result;
  const std::filesystem::path capture = pattern;
  const std::string outFile = (capture / "out").string();
  const std::string errFile = (capture / "err").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (styles) {
      ::setenv("KZTR_STYLES", styles->c_str(), 1);
    } else {
      ::unsetenv("KZTR_STYLES");
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = slurpFile(outFile);
  result.err = slurpFile(errFile);
  std::filesystem::remove_all(capture);
  return result;
}

}  // namespace kztr::test
