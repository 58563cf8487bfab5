#include "base/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace kztr {
namespace {

TEST(DosTextMode, DropsCrBeforeLfAndEndsAtCtrlZ) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\rb\r"},  // a lone CR stays, the reader makes it a space
      {"a\r\r\nb", "a\r\nb"},
      {std::string("ab\x1a"
                   "cd",
                   5),
       "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string bytes = c.in;
    dosTextMode(bytes);
    EXPECT_EQ(bytes, c.out);
  }
}

class DiskNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kztr-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "Songs");
    std::ofstream(dir_ / "Songs" / "tune.kzt") << "M1|1|\n";
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_, old_;
};

TEST_F(DiskNames, ComponentsMatchWithoutRegardToCase) {
  EXPECT_EQ(DiskFileSystem::findOnDisk("SONGS\\TUNE.KZT"), "Songs/tune.kzt");
  EXPECT_EQ(DiskFileSystem::findOnDisk("songs/tune.kzt"), "Songs/tune.kzt");
  EXPECT_EQ(DiskFileSystem::findOnDisk("SONGS/NEW.THM"), "Songs/NEW.THM");
  DiskFileSystem disk;
  std::string bytes;
  EXPECT_EQ(disk.readFile("SONGS\\TUNE.KZT", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "M1|1|\n");
  EXPECT_EQ(disk.readFile("SONGS", bytes), ReadStatus::kCannotOpen);  // a folder
  EXPECT_EQ(disk.readFile("MISSING.KZT", bytes), ReadStatus::kNotFound);
  EXPECT_EQ(disk.readFile("SONGS/TUNE.KZT/X", bytes), ReadStatus::kNotFound);
  // What a message names: the path under which the file was found.
  EXPECT_EQ(disk.foundPath("SONGS\\TUNE.KZT"), "Songs/tune.kzt");
}

TEST_F(DiskNames, CreateReplacesTheFileThatMatchesWithoutCase) {
  DiskFileSystem disk;
  auto out = disk.createFile("SONGS/TUNE.KZT");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->write("new"));
  EXPECT_TRUE(out->close());
  std::string bytes;
  ASSERT_EQ(disk.readFile("Songs/tune.kzt", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(disk.createFile("SONGS"), nullptr);
  disk.removeFile("songs/TUNE.kzt");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Songs" / "tune.kzt"));
}

// Small files are kept between reads; every change that a later read must see is seen.
TEST_F(DiskNames, ReadingAgainSeesEveryChange) {
  DiskFileSystem disk;
  std::string bytes;
  std::ofstream(dir_ / "POP.BCD") << "B| 1 |\n";
  ASSERT_EQ(disk.readFile("POP.BCD", bytes), ReadStatus::kOk);
  ASSERT_EQ(disk.readFile("POP.BCD", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "B| 1 |\n");
  std::ofstream(dir_ / "POP.BCD") << "B| 1 5 |\n";  // rewritten in place, longer
  ASSERT_EQ(disk.readFile("POP.BCD", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "B| 1 5 |\n");
  std::ofstream(dir_ / "NEW.BCD") << "B| 7 3 |\n";  // the same size, another file
  std::filesystem::rename(dir_ / "NEW.BCD", dir_ / "POP.BCD");
  ASSERT_EQ(disk.readFile("POP.BCD", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "B| 7 3 |\n");
  std::filesystem::remove(dir_ / "POP.BCD");
  EXPECT_EQ(disk.readFile("POP.BCD", bytes), ReadStatus::kNotFound);
}

TEST_F(DiskNames, ReadingAgainWithoutCaseSeesTheNameWrittenExactly) {
  DiskFileSystem disk;
  std::string bytes;
  std::ofstream(dir_ / "rock.bcd") << "B| 1 |\n";
  ASSERT_EQ(disk.readFile("ROCK.BCD", bytes), ReadStatus::kOk);
  ASSERT_EQ(disk.readFile("ROCK.BCD", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "B| 1 |\n");
  std::ofstream(dir_ / "ROCK.BCD") << "B| 2 |\n";  // now the name opens as written
  ASSERT_EQ(disk.readFile("ROCK.BCD", bytes), ReadStatus::kOk);
  EXPECT_EQ(bytes, "B| 2 |\n");
}

TEST_F(DiskNames, ListFolderFindsTheFolderWithoutRegardToCase) {
  DiskFileSystem disk;
  std::vector<std::string> names;
  ASSERT_TRUE(disk.listFolder("SONGS", names));
  EXPECT_EQ(names, std::vector<std::string>{"tune.kzt"});
  names.clear();
  ASSERT_TRUE(disk.listFolder("", names));
  EXPECT_EQ(names, std::vector<std::string>{"Songs"});
  EXPECT_FALSE(disk.listFolder("missing", names));
  EXPECT_FALSE(disk.listFolder("Songs/tune.kzt", names));
}

// A created file holds its writes in order, whatever their sizes: short lines gathered into
// pieces, pieces that fill the gathering to the byte, and writes larger than a piece; the
// system may take fewer bytes than it is given.
TEST_F(DiskNames, CreatedFileHoldsEveryWriteInOrder) {
  SystemCalls calls = realSystemCalls();
  calls.write = [](int fd, const void* bytes, unsigned long size) {
    return ::write(fd, bytes, std::min(size, 100000UL));  // short writes
  };
  DiskFileSystem disk(calls);
  std::unique_ptr<OutputFile> file = disk.createFile("OUT.THM");
  ASSERT_NE(file, nullptr);
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t k64KiB = std::size_t{1} << 16;
  const std::size_t sizes[] = {1,          99,   k64KiB - 100, 5,      k64KiB,     7,
                               k64KiB + 3, kMiB, k64KiB - 1,   1,      kMiB - 100, 100,
                               0,          3,    2 * kMiB,     200000, 1};
  // Each piece starts at another letter of the alphabet repeated.
  std::string letters;
  while (letters.size() < 2 * kMiB + 26) letters += "abcdefghijklmnopqrstuvwxyz";
  std::string expected;
  std::size_t next = 0;
  for (std::size_t size : sizes) {
    const std::string_view piece = std::string_view(letters).substr(next++ % 26, size);
    ASSERT_TRUE(file->write(piece));
    expected += piece;
  }
  ASSERT_TRUE(file->close());
  std::ifstream in("OUT.THM", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

}  // namespace
}  // namespace kztr
