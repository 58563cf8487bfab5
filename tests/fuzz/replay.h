// Replaying a fuzz target's inputs in the test suite: every file of a folder under fuzz/.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace kztr::fuzz::test {

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Calls `check` on every input of fuzz/FOLDER (hidden files aside) and expects "" of it.
// Returns how many inputs there were.
inline int replayFolder(const std::string& folder,
                        const std::function<std::string(const std::string&)>& check) {
  const std::filesystem::path dir = std::filesystem::path(KZTR_SOURCE_DIR) / "fuzz" / folder;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    ++inputs;
    EXPECT_EQ(check(slurp(entry.path())), "") << entry.path();
  }
  return inputs;
}

}  // namespace kztr::fuzz::test
