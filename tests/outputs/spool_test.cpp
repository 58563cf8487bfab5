// The spools read back: what was appended comes back in order, a piece at a time, as often
// as it is read from the start, in memory, in a scratch file of the file layer and on disk.
#include "outputs/spool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/memory_files.h"

namespace kztr {
namespace {

TEST(Spool, ReadsBackWhatWasAppendedFromTheStart) {
  MemoryFileSystem memoryFiles;
  DiskFileSystem disk;
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Spool>()> make;
  };
  const Case cases[] = {
      {"memory", [] { return memorySpool(); }},
      {"scratch in memory", [&] { return scratchSpool(memoryFiles); }},
      {"scratch on disk", [&] { return scratchSpool(disk); }},
  };
  std::string kept;
  for (int i = 0; i < 3000; ++i) kept += std::to_string(i) + ',';
  for (const Case& c : cases) {
    std::unique_ptr<Spool> spool = c.make();
    ASSERT_NE(spool, nullptr) << c.what;
    for (std::size_t at = 0; at < kept.size(); at += 1000)
      ASSERT_TRUE(spool->append(std::string_view(kept).substr(at, 1000))) << c.what;
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(spool->rewind()) << c.what;
      std::string back;
      char buffer[333];
      for (std::size_t got; (got = spool->read(buffer, sizeof buffer)) > 0;)
        back.append(buffer, got);
      EXPECT_EQ(back, kept) << c.what << ", pass " << pass;
    }
    StringOutput copy;
    EXPECT_TRUE(spool->copyTo(copy)) << c.what;
    EXPECT_EQ(copy.bytes, kept) << c.what;
  }
}

}  // namespace
}  // namespace kztr
