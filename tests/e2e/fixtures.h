// The end-to-end fixtures under tests/e2e/cases, as the tests that run them read them. Each
// folder holds one run:
//   args      the command-line arguments, separated by spaces
//   in/       files laid in an empty working folder before the run
//   examples  names of files of examples/, one a line, laid there too
//   stdout    the exact standard output
//   status    the exit status
//   out/      the files the run leaves besides its inputs, byte for byte
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace kztr::test {

inline const std::filesystem::path kCases =
    std::filesystem::path(KZTR_SOURCE_DIR) / "tests" / "e2e" / "cases";
inline const std::filesystem::path kExamples = std::filesystem::path(KZTR_SOURCE_DIR) / "examples";

// Every regular file below `root`, by relative path.
inline std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] = slurp(entry);
    }
  }
  return files;
}

// The files a case lays in the working folder: those of in/, and the bundled examples it
// names, read from examples/ so that the case follows them.
inline std::map<std::string, std::string> inputsOf(const std::filesystem::path& fixture) {
  std::map<std::string, std::string> inputs = filesBelow(fixture / "in");
  std::istringstream names(slurp(fixture / "examples"));
  for (std::string name; names >> name;) {
    EXPECT_TRUE(std::filesystem::is_regular_file(kExamples / name)) << "no example " << name;
    inputs[name] = slurp(kExamples / name);
  }
  return inputs;
}

inline std::vector<std::string> argsOf(const std::filesystem::path& fixture) {
  std::vector<std::string> args;
  std::istringstream words(slurp(fixture / "args"));
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

// The names of the cases, in order.
inline std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kCases)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kztr::test
