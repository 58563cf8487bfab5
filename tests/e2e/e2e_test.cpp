// End-to-end runs of the built kztr over the fixtures of tests/e2e/cases (fixtures.h says
// what a case holds). The inputs must come through unchanged, and no other file may appear.
// Every case runs as written, and again with --diagnostics=plain after its arguments: the
// plain layout asked for must be the layout every case pins, byte for byte.
// KZTR_UPDATE_E2E=1 rewrites stdout, status and out/ from what the run as written does.
// KZTR_STYLES is unset for the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace {

using kztr::test::slurp;
using kztr::test::spit;

// Runs a case with `extra` after its arguments and holds what it did against the case.
void runCase(const std::string& name, const std::vector<std::string>& extra, bool update) {
  const fs::path fixture = kztr::test::kCases / name;
  kztr::test::TempFolder folder("kztr-e2e");
  const fs::path& work = folder.dir;
  auto inputs = kztr::test::inputsOf(fixture);
  for (const auto& [file, bytes] : inputs) spit(work / file, bytes);

  std::vector<std::string> args = kztr::test::argsOf(fixture);
  args.insert(args.end(), extra.begin(), extra.end());
  kztr::test::ProcessResult result = kztr::test::runProgram(KZTR_BINARY, args, work);
  EXPECT_NE(result.err.find("Version 3.00"), std::string::npos) << "banner on standard error";

  auto after = kztr::test::filesBelow(work);
  std::map<std::string, std::string> produced;
  for (const auto& [file, bytes] : after) {
    auto input = inputs.find(file);
    if (input == inputs.end()) {
      produced[file] = bytes;
    } else {
      EXPECT_EQ(bytes, input->second) << file << " was changed by the run";
    }
  }
  for (const auto& [file, bytes] : inputs) EXPECT_TRUE(after.count(file)) << file << " was removed";

  if (update) {
    spit(fixture / "stdout", result.out);
    spit(fixture / "status", std::to_string(result.status) + "\n");
    fs::remove_all(fixture / "out");
    for (const auto& [file, bytes] : produced) spit(fixture / "out" / file, bytes);
    return;
  }
  EXPECT_EQ(result.out, slurp(fixture / "stdout"));
  EXPECT_EQ(std::to_string(result.status) + "\n", slurp(fixture / "status"));
  auto expected = kztr::test::filesBelow(fixture / "out");
  EXPECT_EQ(produced.size(), expected.size()) << "files left by the run";
  for (const auto& [file, bytes] : expected) {
    auto got = produced.find(file);
    if (got == produced.end()) {
      ADD_FAILURE() << file << " was not written";
      continue;
    }
    EXPECT_EQ(got->second, bytes) << file;
  }
  for (const auto& [file, bytes] : produced) {
    EXPECT_TRUE(expected.count(file)) << "unexpected file " << file << ":\n" << bytes;
  }
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, OutputsMatchByteForByte) {
  runCase(GetParam(), {}, std::getenv("KZTR_UPDATE_E2E") != nullptr);
}

TEST_P(EndToEnd, ThePlainLayoutAskedForMatchesByteForByte) {
  runCase(GetParam(), {"--diagnostics=plain"}, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(kztr::test::caseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
#endif  // KZTR_BINARY
