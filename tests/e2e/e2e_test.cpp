// End-to-end runs of the built kztr. Each folder under tests/e2e/cases holds one run:
//   args      the command-line arguments, separated by spaces
//   in/       files laid in an empty working folder before the run
//   examples  names of files of examples/, one a line, laid there too
//   stdout    the exact standard output
//   status    the exit status
//   out/      the files the run leaves besides its inputs, byte for byte
// The inputs must come through unchanged, and no other file may appear.
// KZTR_UPDATE_E2E=1 rewrites stdout, status and out/ from what the run does. KZTR_STYLES is
// unset for the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace {

const fs::path kCases = fs::path(KZTR_SOURCE_DIR) / "tests" / "e2e" / "cases";
const fs::path kExamples = fs::path(KZTR_SOURCE_DIR) / "examples";

using kztr::test::slurp;
using kztr::test::spit;

// Every regular file below `root`, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = slurp(entry);
  }
  return files;
}

// The files a case lays in the working folder: those of in/, and the bundled examples it
// names, read from examples/ so that the case follows them.
std::map<std::string, std::string> inputsOf(const fs::path& fixture) {
  std::map<std::string, std::string> inputs = filesBelow(fixture / "in");
  std::istringstream names(slurp(fixture / "examples"));
  for (std::string name; names >> name;) {
    EXPECT_TRUE(fs::is_regular_file(kExamples / name)) << "no example " << name;
    inputs[name] = slurp(kExamples / name);
  }
  return inputs;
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
  kztr::test::TempFolder folder("kztr-e2e");
  const fs::path& work = folder.dir;
  auto inputs = inputsOf(fixture);
  for (const auto& [name, bytes] : inputs) spit(work / name, bytes);

  std::vector<std::string> args;
  std::istringstream words(slurp(fixture / "args"));
  for (std::string word; words >> word;) args.push_back(word);
  kztr::test::ProcessResult result = kztr::test::runProgram(KZTR_BINARY, args, work);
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
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
#endif  // KZTR_BINARY
