// Files in memory: the lookup without regard to case and the faults a test switches on.
#include "tests/support/memory_files.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace kztr
