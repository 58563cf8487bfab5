// The folders of the product stand in layers: a file includes headers of its own folder and
// of folders below it only. README's developer notes draw the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Each product folder with its floor: a folder may include folders whose floor is lower.
// Folders that share a floor include neither each other: score/, accomp/ and outputs/; bar/
// and the outputs' folders (midi/, musicxml/, page/) and the arrangement (arrange/), which
// the driver puts between the performance and the outputs.
const std::map<std::string, int> kFloors = {
    {"driver", 5}, {"play", 4},     {"compile", 3}, {"bar", 2},   {"midi", 2},
    {"page", 2},   {"musicxml", 2}, {"arrange", 2}, {"audio", 2}, {"score", 1},
    {"accomp", 1}, {"outputs", 1},  {"base", 0},
};

struct Include {
  std::string file;    // the including file, relative to the root
  std::string folder;  // the folder of the included header
};

// The project headers a text includes, by the folder before their first '/'.
std::vector<std::string> includedFolders(const std::string& text) {
  std::vector<std::string> folders;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string directive = "#include \"";
    if (line.rfind(directive, 0) != 0) continue;
    std::string path = line.substr(directive.size());
    std::size_t slash = path.find('/');
    std::size_t quote = path.find('"');
    if (slash == std::string::npos || slash > quote) {
      folders.push_back("");  // a header without a folder: nowhere in the layers
      continue;
    }
    folders.push_back(path.substr(0, slash));
  }
  return folders;
}

// The includes of `folder` that break the layers: upward, sideways, or to no product folder.
std::vector<std::string> breaches(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  const int floor = kFloors.at(folder);
  for (const std::string& target : includedFolders(text)) {
    if (target == folder) continue;
    auto other = kFloors.find(target);
    if (other == kFloors.end() || other->second >= floor) found.push_back(target);
  }
  return found;
}

TEST(Layers, TheRuleFindsIncludesThatDoNotRunDownward) {
  struct Case {
    const char* folder;
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"bar", "#include \"bar/count.h\"\n#include \"base/kztr.h\"\n#include <string>\n", {}},
      {"bar", "#include \"accomp/style.h\"\n", {}},
      {"base", "#include \"driver/run.h\"\n", {"driver"}},
      {"score", "#include \"accomp/voices.h\"\n", {"accomp"}},
      {"play", "#include \"kztr.h\"\n", {""}},
      {"compile", "#include \"tests/support.h\"\n", {"tests"}},
      {"accomp", "  #include \"play/midi.h\"  // not a directive at the line start\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(breaches(c.folder, c.text), c.expected) << c.text;
}

TEST(Layers, EveryProductIncludeRunsDownward) {
  const fs::path root = KZTR_SOURCE_DIR;
  int files = 0;
  for (const auto& [folder, floor] : kFloors) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      for (const std::string& target : breaches(folder, kztr::test::slurp(entry.path()))) {
        ADD_FAILURE() << fs::relative(entry.path(), root).string() << " includes a header of "
                      << (target.empty() ? std::string("no product folder") : target + "/")
                      << ", which is not below " << folder << "/";
      }
    }
  }
  EXPECT_GT(files, 30);
}

}  // namespace
