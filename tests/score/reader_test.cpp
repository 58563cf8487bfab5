#include "score/reader.h"

#include <gtest/gtest.h>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

struct ReadResult {
  bool ok;
  std::vector<std::string> lines;
  std::vector<uint32_t> numbers;
  std::string console;
};

ReadResult readBytes(const std::string& bytes, const std::string& fileName = "SONG.KZT",
                     const std::string& name = "SONG.KZT") {
  test::MemoryRun run;
  run.fs.files[fileName] = bytes;
  ReadResult result;
  result.ok = readScore(run.st, name);
  for (std::size_t i = 0; i < run.st.reader.score.size(); ++i) {
    result.lines.emplace_back(run.st.reader.score.lineText(i));
    result.numbers.push_back(run.st.reader.score.lines[i].number);
  }
  result.console = run.printed();
  return result;
}

TEST(ReadScore, LinesNumbersAndCounter) {
  ReadResult r = readBytes("M1| 1 2 |\r\nA| C |\n\nlast");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"M1| 1 2 |", "A| C |", "", "last"}));
  EXPECT_EQ(r.numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(r.console, "Reading SONG.KZT... Line #  4\n\n");
}

TEST(ReadScore, LineLengthLimits) {
  std::string l88(88, 'x');
  std::string l89(89, 'y');
  struct Case {
    std::string bytes;
    bool ok;
    std::string console;
  };
  const Case cases[] = {
      {l88 + "\n", true, "Reading SONG.KZT... Line #  1\n\n"},
      {l88, true, "Reading SONG.KZT... Line #  1\n\n"},
      // The rest of an over-long line is read as the next piece: here the newline alone.
      {"a\n" + l89 + "\nb\n", false,
       "Reading SONG.KZT... Line #  3\nScore line exceed 90 character.\n\n"},
      {l89, false, "Reading SONG.KZT... Line #  \nScore line exceed 90 character.\n\n"},
      {std::string(200, 'z') + "\n", false,
       "Reading SONG.KZT... Line #  1\nScore line exceed 90 character."
       "\nScore line exceed 90 character.\n\n"},
  };
  for (const Case& c : cases) {
    ReadResult r = readBytes(c.bytes);
    EXPECT_EQ(r.ok, c.ok) << c.bytes.size();
    EXPECT_EQ(r.console, c.console) << c.bytes.size();
    if (!c.ok) {
      EXPECT_TRUE(r.lines.empty());
    }
  }
}

// In the GNU layout each line too long is one diagnostic at its line in the file, however
// many pieces the reader cuts it into, and there is no counter.
TEST(ReadScore, LongLinesInTheGnuLayoutNameTheirLinesInTheFile) {
  test::MemoryRun run;
  run.st.options.diagnostics = DiagnosticForm::kGnu;
  std::string first = "M1|" + std::string(197, '1');
  std::string second = "A|\t" + std::string(97, 'C');
  run.fs.files["Song.kzt"] = first + "\n" + second + "\nM2| 1 |\n";
  const std::string name = "SONG.KZT";
  EXPECT_FALSE(readScore(run.st, name));
  std::string caret = std::string(89, ' ') + "^\n";
  std::string note = ": note: a score line holds at most 88 characters\n";
  EXPECT_EQ(run.printed(), "Song.kzt:1:89: error: Score line exceed 90 character\n " +
                               first.substr(0, 89) + "\n" + caret + "Song.kzt:1:89" + note +
                               "Song.kzt:2:89: error: Score line exceed 90 character\n A| " +
                               std::string(86, 'C') + "\n" + caret + "Song.kzt:2:89" + note);
}

TEST(ReadScore, AnEmptyScoreInTheGnuLayoutSaysSo) {
  test::MemoryRun run;
  run.st.options.diagnostics = DiagnosticForm::kGnu;
  run.fs.files["Song.kzt"] = "";
  const std::string name = "SONG.KZT";
  EXPECT_FALSE(readScore(run.st, name));
  EXPECT_EQ(run.printed(), "kztr: error: Song.kzt is empty\n");
}

TEST(ReadScore, ControlAndHighBytesBecomeSpaces) {
  ReadResult r = readBytes(std::string("a\tb\xE9"
                                       "c\x7F"
                                       "d\x01",
                                       8) +
                           std::string(1, '\0') + "e\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lines[0],
            "a b c\x7F"
            "d  e");
}

TEST(ReadScore, DosTextModeEndsAtCtrlZ) {
  ReadResult r = readBytes("one\r\ntwo\r\n\x1athree\r\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two"}));
}

TEST(ReadScore, EmptyFileAndMissingFile) {
  ReadResult empty = readBytes("");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.console, "Reading SONG.KZT... Line #  \n\n");
  ReadResult missing = readBytes("x", "OTHER.KZT");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.console, "Open SONG.KZT error.\n\n\n");
}

TEST(ReadScore, FindsTheFileWithoutRegardToCase) {
  ReadResult r = readBytes("M1|1|\n", "song.kzt");
  EXPECT_TRUE(r.ok);
}

TEST(ReadScore, TerminalCounterCountsInPlace) {
  test::MemoryRun run;
  run.fs.terminal = true;
  run.st.console.terminal = true;
  const std::string name = "S";
  run.fs.files["S"] = "a\nb\n";
  ASSERT_TRUE(readScore(run.st, name));
  // The cursor is saved after "Line #  "; each count is drawn there, the final one always.
  EXPECT_EQ(run.printed(),
            "Reading S... Line #  \x1b"
            "7\x1b"
            "81\x1b"
            "82\n\n");
}

}  // namespace
}  // namespace kztr
