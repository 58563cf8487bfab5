// Style search through the built kztr on the disk: a style beside the score, in a folder of
// KZTR_STYLES, and in the style library that the built kztr finds beside itself (the build
// tree's link to styles/). The e2e fixtures run with KZTR_STYLES unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/process.h"

#ifdef KZTR_BINARY
namespace fs = std::filesystem;

namespace kztr::test {
namespace {

const fs::path kStyles = fs::path(KZTR_SOURCE_DIR) / "styles";

// The stems of styles/*.bcd, sorted.
std::vector<std::string> libraryStyles() {
  std::vector<std::string> stems;
  if (!fs::is_directory(kStyles)) return stems;
  for (const auto& entry : fs::directory_iterator(kStyles)) {
    if (entry.path().extension() == ".bcd") stems.push_back(entry.path().stem().string());
  }
  std::sort(stems.begin(), stems.end());
  return stems;
}

TEST(StyleSearch, BesideTheScoreThenInEachKztrStylesFolder) {
  TempFolder work("kztr-search");
  spit(work.dir / "songs/tune.kzt", "M1|[R=beside] 1 2 3 4 | [R=far] 5 5 5 5 |\n");
  spit(work.dir / "songs/Beside.BCD", "B| 1 1 1 1 |\n");
  spit(work.dir / "b/FAR.bcd", "B| 3 3 3 3 |\n");
  spit(work.dir / "a/FAR.txt", "");
  const std::string styles = (work.dir / "a").string() + ":" + (work.dir / "b").string();
  ProcessResult run = runProgram(KZTR_BINARY, {"songs/tune"}, work.dir, {.styles = styles});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out,
            "Reading SONGS/TUNE.KZT... Line #  1\n\n    Auto bass/chord BESIDE.BCD\n"
            "    Auto bass/chord FAR.BCD\n\nJob done.\n");
  std::string thm = slurp(work.dir / "songs" / "tune.THM");
  EXPECT_NE(thm.find("M11|1111|3333|\n"), std::string::npos) << thm;

  // Without KZTR_STYLES the second style is nowhere: the open error as ever, and no THM.
  run = runProgram(KZTR_BINARY, {"songs/tune"}, work.dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "Reading SONGS/TUNE.KZT... Line #  1\n\n    Auto bass/chord BESIDE.BCD\n"
            "    Auto bass/chord FAR.BCD\nKZTR fatal error : open FAR.BCD error");
  EXPECT_FALSE(fs::exists(work.dir / "songs" / "tune.THM"));
}

TEST(StyleSearch, TheBuiltKztrListsAndUsesTheStylesOfTheSourceTree) {
  std::vector<std::string> stems = libraryStyles();
  if (stems.empty()) GTEST_SKIP() << "styles/ holds no style file yet";
  TempFolder empty("kztr-library");
  ProcessResult list = runProgram(KZTR_BINARY, {"--styles"}, empty.dir);
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
            "Styles in " + (fs::path(KZTR_BINARY).parent_path() / "styles").string() + ":");
  for (const std::string& stem : stems) {
    EXPECT_NE(list.out.find("\n  " + stem + " "), std::string::npos) << stem << "\n" << list.out;
  }
  EXPECT_EQ(list.err, "") << "no banner for a listing";

  spit(empty.dir / "mine.kzt", "M1|[R=" + stems.front() + "] 1 2 3 4 | 5 - - - |\nA | C | G |\n");
  ProcessResult compile = runProgram(KZTR_BINARY, {"mine"}, empty.dir);
  EXPECT_EQ(compile.status, 0) << compile.out;
  EXPECT_TRUE(fs::exists(empty.dir / "mine.THM")) << compile.out;
}

}  // namespace
}  // namespace kztr::test
#endif  // KZTR_BINARY
