// End-to-end runs of the built kztr. Each folder under tests/e2e/cases holds one run:
//   args    the command-line arguments, separated by spaces
//   in/     files laid in an empty working folder before the run
//   stdout  the exact standard output
//   status  the exit status
//   out/    the files the run leaves besides those of in/, byte for byte
// The files of in/ must come through unchanged, and no other file may appear.
// KZTR_UPDATE_E2E=1 rewrites stdout, status and out/ from what the run does. KZTR_STYLES is
// unset for the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace {

const fs::path kCases = fs::path(KZTR_SOURCE_DIR) / "tests" / "e2e" / "cases";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file below `root`, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = slurp(entry);
  }
  return files;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs kztr in `dir` without a controlling terminal, standard input empty.
RunResult runKztr(const fs::path& dir, const std::vector<std::string>& args) {
  fs::path outFile = dir.string() + ".stdout";
  fs::path errFile = dir.string() + ".stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::unsetenv("KZTR_STYLES");  // styles come from the fixture and the build tree alone
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KZTR_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KZTR_BINARY, argv.data());
    ::_exit(127);
  }
  RunResult result;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, OutputsMatchByteForByte) {
  const fs::path fixture = kCases / GetParam();
  char pattern[] = "/tmp/kztr-e2e-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path work = pattern;
  auto inputs = filesBelow(fixture / "in");
  for (const auto& [name, bytes] : inputs) spit(work / name, bytes);

  std::vector<std::string> args;
  std::istringstream words(slurp(fixture / "args"));
  for (std::string word; words >> word;) args.push_back(word);
  RunResult result = runKztr(work, args);
  EXPECT_NE(result.err.find("Version 3.00"), std::string::npos) << "banner on standard error";

  auto after = filesBelow(work);
  std::map<std::string, std::string> produced;
  for (const auto& [name, bytes] : after) {
    auto input = inputs.find(name);
    if (input == inputs.end()) {
      produced[name] = bytes;
    } else {
      EXPECT_EQ(bytes, input->second) << name << " was changed by the run";
    }
  }
  for (const auto& [name, bytes] : inputs) EXPECT_TRUE(after.count(name)) << name << " was removed";

  if (std::getenv("KZTR_UPDATE_E2E") != nullptr) {
    spit(fixture / "stdout", result.out);
    spit(fixture / "status", std::to_string(result.status) + "\n");
    fs::remove_all(fixture / "out");
    for (const auto& [name, bytes] : produced) spit(fixture / "out" / name, bytes);
  } else {
    EXPECT_EQ(result.out, slurp(fixture / "stdout"));
    EXPECT_EQ(std::to_string(result.status) + "\n", slurp(fixture / "status"));
    auto expected = filesBelow(fixture / "out");
    EXPECT_EQ(produced.size(), expected.size()) << "files left by the run";
    for (const auto& [name, bytes] : expected) {
      auto got = produced.find(name);
      if (got == produced.end()) {
        ADD_FAILURE() << name << " was not written";
        continue;
      }
      EXPECT_EQ(got->second, bytes) << name;
    }
    for (const auto& [name, bytes] : produced) {
      EXPECT_TRUE(expected.count(name)) << "unexpected file " << name << ":\n" << bytes;
    }
  }
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
#endif  // KZTR_BINARY
