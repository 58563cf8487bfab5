// Installing kztr as a user does (cmake --install into a prefix of their choosing) and using
// the installed copy from an empty folder: its manual page, its style library and its
// songbook, with nothing of the source or build tree in reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/process.h"

#if defined(KZTR_BINARY) && defined(KZTR_BUILD_DIR)
namespace fs = std::filesystem;

namespace kztr::test {
namespace {

// Checks an installed copy of the program, and is built only when both KZTR_BINARY and
// KZTR_BUILD_DIR are defined. The fixture runs `cmake --install` on the existing build tree before
// each test, so every test gets a prefix of its own and none depends on another's leftovers. The
// tests then look at files under that prefix or run the program from it, taking the source tree
// only as the expected side of comparisons. The small helpers turn folders and scores into sorted
// sets of names, so that they can be compared whole.
const fs::path kSource = KZTR_SOURCE_DIR;

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The names of the regular files in `dir` whose extension is `ext` in any case.
std::set<std::string> filesWith(const fs::path& dir, const std::string& ext) {
  std::set<std::string> names;
  // A folder that is absent gives an empty set instead of the exception directory_iterator would
  // throw, so two absent folders compare equal.
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && lower(entry.path().extension().string()) == ext) {
      names.insert(entry.path().filename().string());
    }
  }
  return names;
}

// The styles a score selects with R= (lower-cased, without "R=0"), as the compiler cuts
// them: at most 15 characters, up to a '.'.
std::set<std::string> stylesOf(const std::string& score) {
  std::set<std::string> styles;
  std::string text = lower(score);
  for (std::size_t at = text.find("r="); at != std::string::npos; at = text.find("r=", at + 1)) {
    // The match must begin an item: a letter before it, as in "bar=", means that it is the tail of
    // a longer word.
    if (at > 0 && text[at - 1] != '[' && text[at - 1] != ',' && text[at - 1] != ' ') continue;
    std::size_t end = text.find_first_of(",] \t\r\n", at + 2);
    // With no delimiter left, `end` is npos and is clipped to the text's length. In
    // "[r=swing.bcd,t=4/4]" `at` is 1 and `end` 12, so 9 characters are taken, "swing.bcd", which
    // the next line cuts to "swing".
    std::string name = text.substr(at + 2, std::min(end, text.size()) - at - 2);
    name = name.substr(0, std::min<std::size_t>(15, name.find('.')));
    if (!name.empty() && name[0] != '0') styles.insert(name);
  }
  return styles;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessResult install = runProgram(
        "cmake", {"--install", KZTR_BUILD_DIR, "--prefix", prefix_.dir.string()}, prefix_.dir);
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
    // partial install.
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }
  fs::path at(const std::string& path) const { return prefix_.dir / path; }
  std::string kztr() const { return at("bin/kztr").string(); }

  TempFolder prefix_{"kztr-prefix"};
};

TEST_F(Installed, BinaryManualStylesAndSongbookStandWhereTheyBelong) {
  EXPECT_TRUE(fs::exists(at("bin/kztr")));
  EXPECT_EQ(slurp(at("share/man/man1/kztr.1")), slurp(kSource / "doc" / "kztr.1"));
  EXPECT_EQ(filesWith(at("share/kztr/styles"), ".bcd"), filesWith(kSource / "styles", ".bcd"));
  EXPECT_EQ(filesWith(at("share/kztr/examples"), ".kzt"), filesWith(kSource / "examples", ".kzt"));
  // Rules out the case where the comparison above holds only because both sets are empty.
  EXPECT_FALSE(filesWith(at("share/kztr/examples"), ".kzt").empty());
  EXPECT_TRUE(filesWith(at("share/kztr/examples"), ".thm").empty()) << "no compiled output";

  TempFolder empty("kztr-installed");
  ProcessResult version = runProgram(kztr(), {"--version"}, empty.dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kztr 3.00\n");
}

TEST_F(Installed, TheProgramLoadsTheRenderersLibrariesOnlyThroughItsModules) {
  // The page's and the audio file's libraries come in with their modules, when a run asks for
  // them; a compile never loads them.
  if (!onPath("ldd")) GTEST_SKIP() << "ldd is not installed (apt-get install libc-bin)";
  ProcessResult linked = runProgram("ldd", {kztr()}, prefix_.dir);
  ASSERT_EQ(linked.status, 0) << linked.err;
  // Proves that ldd really listed dependencies; without it the absences checked below could pass
  // on output that lists nothing.
  EXPECT_NE(linked.out.find("libc.so"), std::string::npos) << linked.out;
  for (const char* library :
       {"libcairo", "libpango", "libfontconfig", "libfluidsynth", "libsndfile", "libebur128"}) {
    EXPECT_EQ(linked.out.find(library), std::string::npos) << library << "\n" << linked.out;
  }
}

TEST_F(Installed, TheManualRendersWithoutWarningsAndNamesEveryOptionOfTheHelp) {
  TempFolder empty("kztr-manual");
  ProcessResult help = runProgram(kztr(), {"--help"}, empty.dir);
  ASSERT_EQ(help.status, 0);
  std::string manual = slurp(at("share/man/man1/kztr.1"));
  for (std::size_t at = help.out.find("\n  --"); at != std::string::npos;
       at = help.out.find("\n  --", at + 1)) {
    // `at` is the newline, so the name starts three characters on, after two spaces, and runs to
    // the next space: "\n  --midi NAME" gives "--midi".
    std::string option = help.out.substr(at + 3, help.out.find(' ', at + 3) - at - 3);
    std::string roff = "\\-\\-" + option.substr(2);
    // The closing newline demands the whole name, so a longer option with the same beginning does
    // not count.
    EXPECT_NE(manual.find(".B " + roff + "\n"), std::string::npos) << option;
  }
  for (const char* section : {"SYNOPSIS", "OPTIONS", "FILES", "STYLE SEARCH", "ENVIRONMENT",
                              "MESSAGES", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(manual.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
  }
  // Stands after the text checks so that they still run where groff is missing.
  if (!onPath("groff")) {
    GTEST_SKIP() << "groff is not installed (apt-get install groff-base): the manual page "
                    "is not rendered";
  }
  ProcessResult render = runProgram(
      "groff", {"-man", "-ww", "-z", "-Tutf8", at("share/man/man1/kztr.1").string()}, empty.dir);
  EXPECT_EQ(render.status, 0);
  // groff can warn and still exit with 0, so the warnings that -ww turns on are caught by standard
  // error not being empty; -z drops the formatted page.
  EXPECT_EQ(render.err, "");
}

TEST_F(Installed, ASongbookTuneCompilesFromAnEmptyFolderWithALibraryStyle) {
  std::set<std::string> library;
  for (const std::string& name : filesWith(at("share/kztr/styles"), ".bcd")) {
    // Lower-cased stems match the form stylesOf returns, which the subset test below relies on.
    library.insert(lower(fs::path(name).stem().string()));
  }
  if (library.empty()) GTEST_SKIP() << "styles/ holds no style file yet, so none is installed";

  ProcessResult listing = runProgram(kztr(), {"--styles"}, prefix_.dir);
  EXPECT_EQ(listing.status, 0);
  // The expected path is canonical, with symbolic links resolved, so a temporary folder reached
  // through a link is compared by its real path.
  EXPECT_EQ(listing.out.substr(0, listing.out.find('\n')),
            "Styles in " + (fs::canonical(prefix_.dir) / "share/kztr/styles").string() + ":");

  // The first tune of the songbook whose styles all come from the library.
  std::string tune;
  for (const std::string& name : filesWith(at("share/kztr/examples"), ".kzt")) {
    std::set<std::string> wanted = stylesOf(slurp(at("share/kztr/examples/" + name)));
    // An empty set is a subset of any library, so a tune without styles would be picked and prove
    // nothing.
    if (wanted.empty()) continue;
    // std::includes needs both ranges sorted, which std::set guarantees; the set of names also
    // makes the choice of tune the same on each run.
    if (std::includes(library.begin(), library.end(), wanted.begin(), wanted.end())) {
      tune = name;
      break;
    }
  }
  ASSERT_FALSE(tune.empty()) << "no songbook tune selects library styles only";

  TempFolder work("kztr-tune");
  // Only the score is copied, so the styles it selects are not beside it and have to be found
  // elsewhere.
  fs::copy_file(at("share/kztr/examples/" + tune), work.dir / tune);
  std::string stem = fs::path(tune).stem().string();
  ProcessResult run = runProgram(kztr(), {"--midi", stem}, work.dir);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nJob done.\n    MIDI file " + stem + ".MID: "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    Auto bass/chord "), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(work.dir / (stem + ".THM")));
  // "MThd" is the tag that opens a standard MIDI file; the rest of the content is not compared
  // here.
  EXPECT_EQ(slurp(work.dir / (stem + ".MID")).substr(0, 4), "MThd");
}

}  // namespace
}  // namespace kztr::test
#endif
