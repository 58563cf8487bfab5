/*
 * Checks where styles are looked for and what the user is told about them, all against files held
 * in memory. The score's name and the configured places become an ordered list of paths, reading
 * takes the first path that has the file, and loading turns its text into pattern bars. The
 * listing shows the names of the styles in each folder, with the same first comment line that the
 * summary test checks. The order of the places is the shared rule: a style near the front hides
 * those of the same name behind it.
 */
#include "accomp/search.h"

#include <gtest/gtest.h>

#include "accomp/patterns.h"
#include "accomp/style.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

using Strings = std::vector<std::string>;

// A run of the score songs/TUNE.KZT with a library and two KZTR_STYLES folders.
struct SearchRun : test::MemoryRun {
  SearchRun() {
    // The score lies in a folder of its own, so the current folder and the score's folder are two
    // different places.
    st.reader.inputName = "songs/TUNE.KZT";
    st.places.styleLibrary = "/usr/share/kztr/styles";
    // One folder ends in a slash and one does not; a path built from either must hold exactly one.
    st.places.styleFolders = {"mine", "/opt/more/"};
  }
};

TEST(StylePaths, CurrentFolderScoreFolderLibraryThenEachKztrStylesFolder) {
  SearchRun run;
  EXPECT_EQ(stylePaths(run.st.places, run.st.reader, "POP.BCD"),
            (Strings{"POP.BCD", "songs/POP.BCD", "/usr/share/kztr/styles/POP.BCD", "mine/POP.BCD",
                     "/opt/more/POP.BCD"}));
  // A name from the root names its one place; a score in the current folder adds none.
  EXPECT_EQ(stylePaths(run.st.places, run.st.reader, "/X/POP.BCD"), Strings{"/X/POP.BCD"});
  run.st.reader.inputName = "TUNE.KZT";
  run.st.places.styleLibrary.clear();
  run.st.places.styleFolders.clear();
  EXPECT_EQ(stylePaths(run.st.places, run.st.reader, "POP.BCD"), Strings{"POP.BCD"});
  // Backslashes part folders too and come out as slashes.
  run.st.reader.inputName = "..\\up\\TUNE.KZT";
  EXPECT_EQ(stylePaths(run.st.places, run.st.reader, "POP.BCD"),
            (Strings{"POP.BCD", "../up/POP.BCD"}));
}

TEST(ReadStyleText, TheFirstPlaceThatHasTheFileWinsMatchedWithoutRegardToCase) {
  struct Case {
    Strings stored;     // files holding their own name as text
    std::string found;  // the one read, "" none
  };
  // From row to row the front place drops out, so the next one in order must win. In the last row
  // the style lies in a folder that is not searched, and a searched folder holds another style.
  const Case cases[] = {
      {{"pop.bcd", "songs/pop.bcd", "/usr/share/kztr/styles/pop.bcd", "mine/POP.bcd"}, "pop.bcd"},
      {{"songs/Pop.Bcd", "/usr/share/kztr/styles/pop.bcd", "mine/pop.bcd"}, "songs/Pop.Bcd"},
      {{"/usr/share/kztr/styles/pop.bcd", "mine/pop.bcd"}, "/usr/share/kztr/styles/pop.bcd"},
      {{"mine/pop.bcd", "/opt/more/pop.bcd"}, "mine/pop.bcd"},
      {{"/opt/more/POP.BCD"}, "/opt/more/POP.BCD"},
      {{"other/pop.bcd", "songs/rock.bcd"}, ""},
  };
  for (const Case& c : cases) {
    SearchRun run;
    for (const std::string& name : c.stored) run.fs.files[name] = name;
    std::string contents;
    ReadStatus status = readStyleText(run.st, "POP.BCD", contents);
    EXPECT_EQ(status, c.found.empty() ? ReadStatus::kNotFound : ReadStatus::kOk) << c.found;
    EXPECT_EQ(contents, c.found);
  }
}

TEST(ReadStyleText, AStyleThatIsThereButCannotBeOpenedOrReadEndsTheSearch) {
  for (ReadStatus fault : {ReadStatus::kCannotOpen, ReadStatus::kReadError}) {
    SearchRun run;
    run.fs.files["songs/POP.BCD"] = "broken";
    // This good copy lies behind the broken one in the search order, so a search that went on
    // would return it.
    run.fs.files["mine/POP.BCD"] = "fine";
    run.fs.faults.readStatus["songs/POP.BCD"] = fault;
    std::string contents;
    EXPECT_EQ(readStyleText(run.st, "POP.BCD", contents), fault);
    EXPECT_EQ(contents, "");
  }
}

TEST(LoadStyle, FindsTheStyleInTheLibraryAndKeepsTheOpenErrorWhenNoPlaceHasIt) {
  SearchRun run;
  run.openOutput();
  newPatternList(run.st.style, kBass);
  run.fs.files["/usr/share/kztr/styles/pop.bcd"] = "B| 1 5 |\n";
  loadStyle(run.st, "pop.bcd");
  nextPatternBar(run.st.style, kBass);
  EXPECT_EQ(run.st.style.patternBar, " 1 5 ");
  EXPECT_THROW(loadStyle(run.st, "nope.bcd"), FatalError);
  // The messages give the name in capitals and without a folder, wherever the style was found.
  EXPECT_EQ(run.printed(),
            "    Auto bass/chord POP.BCD\n    Auto bass/chord NOPE.BCD\n"
            "KZTR fatal error : open NOPE.BCD error");
}

TEST(StyleSummary, TheFirstCommentLineWithoutItsMarkAndBlanks) {
  struct Case {
    std::string text;
    std::string summary;
  };
  // Blank lines are skipped, but a bare ; counts as the first comment line and gives an empty
  // summary. A comment behind a pattern does not count. In the last row \x01 turns into a blank
  // and Ctrl-Z ends the text.
  const Case cases[] = {
      {"; pop: a steady groove, T=4/4, tempo 90-130\nB| 1 |\n",
       "pop: a steady groove, T=4/4, tempo 90-130"},
      {"\r\n   \t;\tswing: T=4/4  \r\n; second\r\n", "swing: T=4/4"},
      {"B| 1 5 |  ; bass\n; later\n", "later"},
      {"B| 1 5 |\n", ""},
      {";\n; second\n", ""},
      {"; a\x01tab\x1a; cut by Ctrl-Z\n", "a tab"},
  };
  for (const Case& c : cases) EXPECT_EQ(styleSummary(c.text), c.summary) << c.text;
}

TEST(ListStyles, EachSelectableStyleOfTheLibraryThenOfEachKztrStylesFolder) {
  SearchRun run;
  run.st.places.styleFolders = {"mine", "gone"};
  run.fs.files["/usr/share/kztr/styles/waltz.bcd"] = "; waltz: T=3/4\n";
  // Names sort without regard to case, so Pop stands between none and waltz, spelled as it is
  // stored.
  run.fs.files["/usr/share/kztr/styles/Pop.BCD"] = "; pop: T=4/4\n";
  run.fs.files["/usr/share/kztr/styles/none.bcd"] = "B| 1 |\n";
  run.fs.files["/usr/share/kztr/styles/README"] = "; not a style\n";
  run.fs.files["/usr/share/kztr/styles/two.dots.bcd"] = "; R= cuts at the dot\n";
  run.fs.files["/usr/share/kztr/styles/seventeen_letters.bcd"] = "; R= cuts at 15\n";
  run.fs.files["/usr/share/kztr/styles/sub/deep.bcd"] = "; in a folder below\n";
  // This file makes the folder mine exist without a style in it; gone has no file at all and
  // counts as missing.
  run.fs.files["mine/notes.txt"] = "";
  // A missing KZTR_STYLES folder is reported but leaves the status at 0.
  EXPECT_EQ(listStyles(run.st), 0);
  EXPECT_EQ(run.printed(),
            "Styles in /usr/share/kztr/styles:\n"
            "  none\n"
            "  Pop             pop: T=4/4\n"
            "  waltz           waltz: T=3/4\n"
            "Styles in mine:\n"
            "  (none)\n"
            "Styles in gone: no such folder.\n");
}

TEST(ListStyles, WithoutALibraryItSaysSoAndEndsWithStatusOne) {
  test::MemoryRun run;
  EXPECT_EQ(listStyles(run.st), 1);
  EXPECT_EQ(run.printed(), "No style library found.\n");
}

}  // namespace
}  // namespace kztr
