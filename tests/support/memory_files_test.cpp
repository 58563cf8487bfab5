// Files in memory: the lookup without regard to case, folders, and the faults a test
// switches on.
#include "tests/support/memory_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr {
namespace {

TEST(MemoryFiles, FaultsAndCaseBlindLookup) {
  MemoryFileSystem fs;
  fs.files["Song.kzt"] = "x";
  std::string bytes;
  EXPECT_EQ(fs.readFile("SONG.KZT", bytes), ReadStatus::kOk);
  fs.faults.writeFailsAfter = 4;
  auto out = fs.createFile("OUT.THM");
  EXPECT_TRUE(out->write("abc"));
  EXPECT_FALSE(out->write("def"));
  EXPECT_EQ(fs.files["OUT.THM"], "abcd");
  fs.faults.closeFails = true;
  EXPECT_FALSE(out->close());
  fs.faults.createFails = true;
  EXPECT_EQ(fs.createFile("X"), nullptr);
  // What a message names: the stored name, or the name as DOS writes it.
  EXPECT_EQ(fs.foundPath("SONG.KZT"), "Song.kzt");
  EXPECT_EQ(fs.foundPath("DIR\\NEW.KZT"), "DIR/NEW.KZT");
}

TEST(MemoryFiles, ListFolderHoldsTheFilesAndFoldersDirectlyInIt) {
  MemoryFileSystem fs;
  fs.files["Lib/pop.bcd"] = "";
  fs.files["lib/sub/deep.bcd"] = "";
  fs.files["lib/sub/other.bcd"] = "";
  fs.files["top.kzt"] = "";
  using Names = std::vector<std::string>;
  struct Case {
    const char* folder;
    bool exists;
    Names names;
  };
  const Case cases[] = {
      {"LIB", true, {"pop.bcd", "sub"}},
      {"lib/", true, {"pop.bcd", "sub"}},
      {"lib\\sub", true, {"deep.bcd", "other.bcd"}},
      {"", true, {"Lib", "lib", "top.kzt"}},
      {"li", false, {}},
  };
  for (const Case& c : cases) {
    Names names;
    EXPECT_EQ(fs.listFolder(c.folder, names), c.exists) << c.folder;
    EXPECT_EQ(names, c.names) << c.folder;
  }
}

}  // namespace
}  // namespace kztr
