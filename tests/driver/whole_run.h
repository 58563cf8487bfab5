// A whole run of kztr in one process over files in memory, with what the user is left with:
// the exit status, standard output, and the files afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "driver/run.h"

namespace kztr::test {

struct WholeRun {
  MemoryFileSystem fs;
  int status = -1;

  // Runs `kztr` with the arguments; the score and styles are put into fs.files first.
  int run(std::vector<const char*> args) {
    args.insert(args.begin(), "kztr");
    status = runCompiler(static_cast<int>(args.size()), args.data(), fs);
    return status;
  }
  // Puts files into fs.files, by name.
  void put(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) fs.files[name] = bytes;
  }
  // The files that the run left beside the given ones, by name.
  std::vector<std::string> filesBeside(const std::map<std::string, std::string>& given) const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : fs.files) {
      if (given.count(name) == 0) names.push_back(name);
    }
    return names;
  }
  const std::string& out() const { return fs.standardOut; }
  bool has(const std::string& name) const { return fs.files.count(name) != 0; }
  std::string file(const std::string& name) const {
    auto found = fs.files.find(name);
    return found == fs.files.end() ? std::string() : found->second;
  }
};

}  // namespace kztr::test
