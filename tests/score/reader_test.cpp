#include "score/reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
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
    result.numbers.push_back(ScoreList::lineNumber(i));
  }
  if (result.ok) endScore(run.st);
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

// The lines of a file as the whole of it reads: byte order mark and DOS text mode undone,
// cut at its newlines, every control character a space.
std::vector<std::string> wholeFileLines(std::string bytes) {
  dropByteOrderMark(bytes);
  dosTextMode(bytes);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    lines.push_back(bytes.substr(at, end - at));
    blankControls(lines.back());
    at = end + 1;
  }
  return lines;
}

// The file is read a piece at a time: what stands where one piece ends and the next begins
// (a CR before its LF, a CR alone, a 0x1A, a control byte, the end of the file) reads as it
// does in the whole file.
TEST(ReadScore, PiecesOfTheFileReadAsTheWholeFile) {
  const std::string specials[] = {"\r\n",   "\r\r\n", "\rx\n",   "\r\x1a",
                                  "\n\r\n", "\x1a",   "\t\xff\n"};
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (bool mark : {false, true}) {
    for (const std::string& special : specials) {
      for (std::size_t at = kPiece - 3; at <= kPiece + 1; ++at) {
        for (bool more : {false, true}) {
          std::string bytes = mark ? "\xEF\xBB\xBF" : "";
          for (int i = 0; bytes.size() + 60 < at; ++i) bytes += format("M1| %d |\n", i % 10000);
          bytes += "; " + std::string(at - bytes.size() - 2, 'y') + special;
          for (int i = 0; more && i < 9000; ++i) bytes += format("A| C%d |\r\n", i % 10);
          SCOPED_TRACE(testing::Message() << mark << " " << at << " " << more << " "
                                          << testing::PrintToString(special));
          ReadResult r = readBytes(bytes);
          ASSERT_TRUE(r.ok) << r.console;
          std::vector<std::string> expected = wholeFileLines(bytes);
          ASSERT_EQ(r.lines.size(), expected.size());
          EXPECT_EQ(r.lines, expected);
          EXPECT_EQ(r.console, format("Reading SONG.KZT... Line #  %zu\n\n", expected.size()));
        }
      }
    }
  }
}

// The compile lets go of the lines of the blocks it has compiled; those it keeps, the chord
// line in force, stay where they are while the reading goes on.
TEST(ReadScore, LinesLetGoAreGoneAndLinesKeptStay) {
  test::MemoryRun run;
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += format("M1| %d |\n", i);
  run.fs.files["SONG.KZT"] = bytes;
  const std::string name = "SONG.KZT";
  ASSERT_TRUE(readScore(run.st, name));
  ScoreList& score = run.st.reader.score;
  ASSERT_EQ(score.size(), 40000u);
  const std::string_view kept = score.lineText(100);
  for (std::size_t i = 0; i < score.size(); ++i) {
    ASSERT_EQ(score.lineText(i), format("M1| %zu |", i));
    if (i % 1000 == 999) score.letGoBefore(i - 10, 100, i - 500);
  }
  EXPECT_EQ(score.lineText(100).data(), kept.data());
  EXPECT_EQ(score.lineText(100), "M1| 100 |");
  EXPECT_EQ(score.lineText(39499), "M1| 39499 |");
  EXPECT_EQ(score.lineText(39989), "M1| 39989 |");
  EXPECT_THROW(score.lineText(101), std::logic_error);
  EXPECT_THROW(score.lineText(39988), std::logic_error);
  endScore(run.st);
  EXPECT_TRUE(score.empty());
}

// A score file that is no longer the one counted when the compile reads it again ends the run
// with its message, and no THM is written.
TEST(ReadScore, AScoreChangedUnderTheCompileEndsTheRun) {
  std::string score = "M1| 1 2 3 4 |\nA| C | G |\n\nM1| 5 6 7 1 |\nA| F | C |\n";
  std::string swapped = score;
  swapped[4] = '2';
  struct Case {
    const char* what;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"cut short", score.substr(0, 20)},
      {"longer", score + "M1| 1 |\n"},
      {"the same length and lines, other bytes", swapped},
      {"a line too long", score + std::string(100, '1')},
      {"removed", std::nullopt},
  };
  const std::string message = "KZTR fatal error: SONG.KZT changed while it was compiled.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool gnu : {false, true}) {
      test::MemoryRun run;
      run.put({{"SONG.KZT", score}});
      run.fs.faults.afterOpening["SONG.KZT"] = c.after;
      std::vector<const char*> args = {"song"};
      if (gnu) args.insert(args.begin(), "--diagnostics=gnu");
      EXPECT_EQ(run.run(args), 1);
      std::string out = run.printed();
      if (gnu) {
        EXPECT_EQ(out, "kztr: fatal error: SONG.KZT changed while it was compiled\n");
      } else {
        ASSERT_GE(out.size(), message.size());
        EXPECT_EQ(out.substr(out.size() - message.size()), message) << out;
        EXPECT_NE(out.find("Reading SONG.KZT... Line #  5\n\n"), std::string::npos) << out;
      }
      EXPECT_FALSE(run.has("song.THM"));
    }
  }
  // Unchanged, the same score compiles.
  test::MemoryRun run;
  run.put({{"SONG.KZT", score}});
  EXPECT_EQ(run.run({"song"}), 0) << run.printed();
  EXPECT_TRUE(run.has("song.THM"));
}

// A score of many pieces: unchanged it compiles; one byte of another value, or two bytes
// swapped, ends the run wherever they stand (in each of the hash's four lanes of words, and
// in the bytes after the last whole word).
TEST(ReadScore, ABytePastTheFirstPieceChangedEndsTheRun) {
  std::string score;
  for (int i = 0; score.size() < 300000; ++i) {
    score += "M1| " + std::string(1 + i % 7, '1') + " 2 |\n";
    if (i % 5 == 4) score += "\n";
  }
  score += "M1| 1 |";
  // 300,013 bytes: words in lanes 0, 3, 2 and 1, and the five bytes after the last word.
  ASSERT_EQ(score.size() % 8, 5u);
  for (std::size_t at : {std::size_t{0}, std::size_t{70009}, std::size_t{131090},
                         std::size_t{200013}, score.size() - 2}) {
    std::string changed = score;
    changed[at] = changed[at] == '1' ? '2' : '1';
    std::string swapped = score;
    std::swap(swapped[at], swapped[at + 1]);
    for (const std::string* after : {&changed, &swapped}) {
      if (*after == score) continue;
      test::MemoryRun run;
      run.put({{"SONG.KZT", score}});
      run.fs.faults.afterOpening["SONG.KZT"] = *after;
      EXPECT_EQ(run.run({"song"}), 1) << at;
      EXPECT_FALSE(run.has("song.THM")) << at;
    }
  }
  test::MemoryRun run;
  run.put({{"SONG.KZT", score}});
  EXPECT_EQ(run.run({"song"}), 0) << run.printed().substr(0, 400);
  EXPECT_TRUE(run.has("song.THM"));
}

}  // namespace
}  // namespace kztr
