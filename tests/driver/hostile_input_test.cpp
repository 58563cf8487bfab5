// Hostile input: scores and styles that are broken, binary, huge, in odd encodings or odd
// shapes. Each row states what the user gets: the messages, the exit status, and the output
// file or its absence. Whatever the row, the score and the style come through unchanged and
// no other file appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Bass, chord and rhythm lines of four beats each. Over a bar of chord C they fill M11 and M12, M6
// to M9, and M10, as the last size test spells out.
constexpr const char* kPop = "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n";
constexpr std::nullopt_t kNone = std::nullopt;  // no file of that name
constexpr ReadStatus kOk = ReadStatus::kOk;
// Begins with a line break and ends without one, so repeated copies join into consecutive lines
// and a row has to add the closing line ends itself.
constexpr const char* kTooLong = "\nScore line exceed 90 character.";
// The generated lines for a single bar when no style supplies any notes: four rests in each voice.
constexpr const char* kRests =
    "M6|0000|\nM7|0000|\nM8|0000|\nM9|0000|\nM10|0000|\nM11|0000|\nM12|0000|\n";

struct Row {
  const char* what;
  std::string score;                 // SONG.KZT
  std::optional<std::string> style;  // POP.BCD
  ReadStatus scoreRead;              // forced result of reading the score
  ReadStatus styleRead;              // forced result of reading the style
  // Compared byte for byte, so carriage returns, double spaces and an absent final line end all
  // count.
  std::string said;                  // standard output, exactly
  int status;
  // kNone demands that the file does not exist; an empty string would demand an empty file.
  std::optional<std::string> output;  // song.THM afterwards
};

// Builds a fresh in-memory file system for the row, runs the program on it, then compares the
// text, the status and every file. EXPECT rather than ASSERT lets all the differences of a row
// show at once.
void expectRow(const Row& row) {
  SCOPED_TRACE(row.what);
  test::MemoryRun run;
  run.fs.files["SONG.KZT"] = row.score;
  if (row.style) run.fs.files["POP.BCD"] = *row.style;
  // The content is stored even when the read is forced to fail, so the checks below can still
  // compare it with the row.
  if (row.scoreRead != kOk) run.fs.faults.readStatus["SONG.KZT"] = row.scoreRead;
  if (row.styleRead != kOk) run.fs.faults.readStatus["POP.BCD"] = row.styleRead;
  run.run({"song"});
  EXPECT_EQ(run.printed(), row.said);
  EXPECT_EQ(run.status, row.status);
  // Existence is compared on its own first, because the content check below runs only for rows
  // that expect an output.
  EXPECT_EQ(run.has("song.THM"), row.output.has_value());
  if (row.output) {
    EXPECT_EQ(run.file("song.THM"), *row.output);
  }
  EXPECT_EQ(run.file("SONG.KZT"), row.score);
  if (row.style) {
    EXPECT_EQ(run.file("POP.BCD"), *row.style);
  }
  // Catches stray files: one for the score, one more with a style, one more with an output. A
  // successful run with a style must therefore leave exactly 3.
  EXPECT_EQ(run.fs.files.size(), (row.style ? 2u : 1u) + (row.output ? 1u : 0u));
}

std::string times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// The explicit size keeps embedded NUL bytes; building a string from the bare literal would stop
// at the first one.
std::string bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

// Bytes 0 to 255, four times over.
std::string binary() {
  std::string text;
  for (int round = 0; round < 4; ++round) {
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    // Before the first Ctrl-Z (26) come bytes 0 to 9, a line feed (10) and bytes 11 to 25, hence
    // the 10 and 15 blanks expected of the score.
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  }
  return text;
}

// 1024 bytes of every value but Ctrl-Z, in a scrambled order.
std::string binaryWithoutCtrlZ() {
  std::string text;
  for (int i = 0; text.size() < 1024; ++i) {
    // 97 is odd, so 256 successive values of i give each byte once: 13, 110, 207, 48 and so on.
    // Four rounds without Ctrl-Z make 1020 bytes and hold four line feeds; the last four bytes add
    // none, so the text has five lines.
    auto b = static_cast<char>((i * 97 + 13) % 256);
    if (b != '\x1a') text += b;
  }
  return text;
}

// Chord symbols, one after another, 85 characters in all.
std::string chordBar85() {
  std::string bar;
  const char* symbols[] = {"C ", "F#M ", "G ", "B@S ", "DN ", "EI ", "AU "};
  // One cycle of the seven symbols is 21 characters. Four cycles give 84, the next "C " makes 86,
  // and the resize drops its trailing blank. With "A|" in front the line has 87 characters and is
  // still accepted.
  for (int i = 0; bar.size() < 85; ++i) bar += symbols[i % 7];
  bar.resize(85);
  return bar;
}

// A UTF-8 byte order mark (Notepad writes one) at the start of a score or a style is no
// character of the text: the run is the one without it, the line numbers and the THM alike,
// and the listing of the styles shows a style's first line without it.
TEST(HostileEncoding, AByteOrderMarkIsReadAsNothing) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string score = "M1|[R=POP] 1 2 3 4 |\nA| C |\n";
  // The comment line comes first so that the listing has a text to show, and so that a mark in the
  // style stands directly before its semicolon.
  const std::string style = std::string("; Pop in 4/4\n") + kPop;
  // The first element spells out its type so that the type of the whole list can be deduced; the
  // second can then be bare braces.
  for (std::vector<const char*> args : {std::vector<const char*>{"song"}, {"--styles"}}) {
    test::MemoryRun plain;
    plain.env.styleFolders = "lib";
    plain.put({{"SONG.KZT", score}, {"lib/POP.BCD", style}});
    plain.run(args);
    // Confirms that the reference run did its work. Otherwise two runs failing alike would compare
    // equal and the test would prove nothing. The std::string makes this a comparison of text, not
    // of pointers.
    if (args[0] == std::string("--styles")) {
      ASSERT_NE(plain.printed().find("Pop in 4/4"), std::string::npos) << plain.printed();
    } else {
      ASSERT_EQ(plain.status, 0) << plain.printed();
    }
    // The mark goes into one file at a time, so a failure tells which reader let it through.
    for (bool inScore : {true, false}) {
      SCOPED_TRACE(std::string(args[0]) + (inScore ? ", in the score" : ", in the style"));
      test::MemoryRun run;
      run.env.styleFolders = "lib";
      run.put({{"SONG.KZT", (inScore ? bom : "") + score},
               {"lib/POP.BCD", (inScore ? "" : bom) + style}});
      run.run(args);
      EXPECT_EQ(run.status, plain.status);
      EXPECT_EQ(run.printed(), plain.printed());
      EXPECT_EQ(run.file("song.THM"), plain.file("song.THM"));
    }
  }
}

TEST(HostileScore, EachRowEndsAsStated) {
  const std::string read1 = "Reading SONG.KZT... Line #  1";
  const std::string read2 = "Reading SONG.KZT... Line #  2";
  const std::string done = "\n\n\nJob done.\n";
  const std::string m1 = "M1| 1 2 3 4 |\n";
  const std::string cr = "M1| 1 2 3 4 |\r";
  // 68 characters, and 76 with the notes the row adds. The line stays within the length limit, so
  // the brackets reach the parameter parser.
  const std::string nested = "M1|" + std::string(30, '[') + "T=3/4" + std::string(30, ']');
  const std::string unknown = "\r    Line 1 (Bar 1) : unknown auto-bass character ";
  // One report for each of the six opening and six closing brackets around the C, in reading
  // order. The row expects the block twice, 24 reports in all.
  const std::string bracketReports =
      times(6, unknown + "\"[\".\n") + times(6, unknown + "\"]\".\n");
  // In the expected outputs each NUL, CR or non-ASCII byte becomes one blank, so a two-byte UTF-8
  // letter leaves two and a Latin-1 letter one. The literals are split after \x9f and \xdf because
  // the "e" that follows would otherwise be read as another hex digit.
  const Row rows[] = {
      {"empty", "", kNone, kOk, kOk, "Reading SONG.KZT... Line #  \n\n", 1, kNone},
      {"cannot be read", m1, kNone, ReadStatus::kReadError, kOk, "Open SONG.KZT error.\n\n\n", 1,
       kNone},
      {"binary: a Ctrl-Z byte ends the file, after two lines of control characters", binary(),
       kNone, kOk, kOk, read2 + done, 0, std::string(10, ' ') + "\n" + std::string(15, ' ') + "\n"},
      {"binary without Ctrl-Z", binaryWithoutCtrlZ(), kNone, kOk, kOk,
       "Reading SONG.KZT... Line #  5" + times(8, kTooLong) + "\n\n", 1, kNone},
      {"NUL bytes inside lines", bytes("M1| 1\0 2\0 3 4 |\n", 16), kNone, kOk, kOk, read1 + done, 0,
       "M1| 1  2  3 4 |\n" + std::string(kRests)},
      {"NUL bytes only", std::string(100, '\0'), kNone, kOk, kOk, read1 + kTooLong + "\n\n", 1,
       kNone},
      {"only CR line ends: the file is one line", "M1| 1 2 3 4 |\rA| C |\r", kNone, kOk, kOk,
       read1 + "\n\nwarning : Line 1 (bar 2) wrong beat count\nwarning : Line 1 (bar 3) wrong beat "
               "count\nwarning : Line 1 (bar 4) wrong beat count\n\nJob done.\n",
       0, "M1| 1 2 3 4 | A| C | \n" + std::string(kRests)},
      {"only CR line ends: one line too long", times(7, cr), kNone, kOk, kOk,
       read1 + kTooLong + "\n\n", 1, kNone},
      {"UTF-8 text",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x99\xaa\n" +
           m1,
       kNone, kOk, kOk, read2 + done, 0, "Gr    e    \n" + m1 + kRests},
      {"Latin-1 text",
       "Gr\xfc\xdf"
       "e\n" +
           m1,
       kNone, kOk, kOk, read2 + done, 0, "Gr  e\n" + m1 + kRests},
      {"a Ctrl-Z byte ends the file", m1 + "\x1aM2|junk", kNone, kOk, kOk, read1 + done, 0,
       m1 + kRests},
      {"deep nesting of brackets in the master line", nested + " 1 2 3 |\n", kNone, kOk, kOk,
       read1 + "\n\n\r    Line 1 (Bar 1) : equal sign missing in parameter\n"
               "warning : Line 1 (bar 1) wrong beat count\n",
       1, kNone},
      {"deep nesting of brackets in the chord line", "M1|[R=POP] 1 2 3 4 |\nA| [[[[[[C]]]]]] |\n",
       kPop, kOk, kOk,
       read2 + "\n\n    Auto bass/chord POP.BCD\n" + bracketReports + bracketReports, 1, kNone},
      {"chord bar of 85 characters", "M1|[R=POP] 1 2 3 4 |\nA|" + chordBar85() + "\n", kPop, kOk,
       kOk, read2 + "\n\n    Auto bass/chord POP.BCD\n\nJob done.\n", 0,
       "M1|[R=POP] 1 2 3 4 |\nM6|1#45#6|\nM7|367+2|\nM8|5+#124|\nM9|+1#45#5|\nM10|XXXX|\n"
       "M11|1+#1_5+4|\nM12|_1+#1_5+4|\n"},
      {"copy range past M12", ".copy M1 M32767\n" + m1, kNone, kOk, kOk,
       read2 + "\n\n.copy parameter error\n\nJob done.\n", 0, m1 + kRests},
  };
  for (const Row& row : rows) expectRow(row);
}

TEST(HostileStyle, EachRowEndsAsStated) {
  const std::string score = "M1|[R=POP] 1 2 3 4 |\nA| C |\n";
  // The style is announced before it is read, so the fatal messages of the failing rows follow
  // this text directly.
  const std::string loaded = "Reading SONG.KZT... Line #  2\n\n    Auto bass/chord POP.BCD\n";
  const std::string done = loaded + "\nJob done.\n";
  const std::string m1 = "M1|[R=POP] 1 2 3 4 |\n";
  const std::string chordRests = "M6|0000|\nM7|0000|\nM8|0000|\nM9|0000|\n";
  const std::string chords = "M6|1111|\nM7|3333|\nM8|5555|\nM9|+1111|\n";
  // M10 belongs between the chord and the bass voices, so each row puts its own M10 line between
  // these strings.
  const std::string bass = "M11|1515|\nM12|_1515|\n";
  const std::string bassRests = "M11|0000|\nM12|0000|\n";
  // 39 characters when read as one line, which fits; three copies make 117 and are refused.
  const std::string cr = "B| 1 5 1 5 |\rC| z z z z |\rR| X X X X |\r";
  // The brackets count towards the settings: three of these groups make 246. Each whole line has
  // 88 characters, so the line limit does not strike first.
  const std::string group = "C[" + std::string(80, 'I') + "]| z |\n";  // 82 characters
  // 10 characters with its brackets: 246 + 10 = 256, the largest total accepted.
  const std::string group10 = "C[" + std::string(8, 'I') + "]| z |\n";
  // One character more, 257 in all, so the style is refused at its fourth line.
  const std::string group11 = "C[" + std::string(9, 'I') + "]| z |\n";
  // Holds a single closing bracket because the settings end at the first one. The row feeds 29
  // more in the style, and they do not appear in the output.
  const std::string nestedGroup = std::string(30, '[') + "I=1]";
  // Each long settings bar takes the chord voices past 76 characters and is written at once.
  const std::string settingsBar = "[" + std::string(80, 'I') + "]%|\n";
  const std::string settingsChunk =
      "M6|" + settingsBar + "M7|" + settingsBar + "M8|" + settingsBar + "M9|" + settingsBar + "\n";
  // Has no line end, unlike the long bar: the notes follow on the same line.
  const std::string short8 = "[" + std::string(8, 'I') + "]%|";
  const Row rows[] = {
      {"missing", score, kNone, kOk, kOk, loaded + "KZTR fatal error : open POP.BCD error", 1,
       kNone},
      {"cannot be read", score, kPop, kOk, ReadStatus::kReadError,
       loaded + "KZTR fatal error : open POP.BCD error", 1, kNone},
      {"empty: every bar is rests", score, "", kOk, kOk, done, 0, m1 + kRests},
      {"binary: a Ctrl-Z byte ends the file", score, binary(), kOk, kOk, done, 0, m1 + kRests},
      {"binary without Ctrl-Z", score, binaryWithoutCtrlZ(), kOk, kOk,
       loaded + "KZTR fatal error: POP.BCD (2) - score line too long.", 1, kNone},
      {"NUL bytes", score, bytes("B| 1\0 5 1\0 5 |\n", 16), kOk, kOk, done, 0,
       m1 + chordRests + "M10|0000|\n" + bass},
      {"only CR line ends: the file is one bass line", score, cr, kOk, kOk, done, 0,
       m1 + chordRests + "M10|0000|\n" + bass},
      {"only CR line ends: one line too long", score, times(3, cr), kOk, kOk,
       loaded + "KZTR fatal error: POP.BCD (1) - score line too long.", 1, kNone},
      {"UTF-8 text", score,
       "; Stil f\xc3\xbcr \xe2\x99\xaa\nB| 1 5 1 5 | ; B\xc3\xa4sse\nC| z z z z \xc3\xa9|\n", kOk,
       kOk, done, 0, m1 + chords + "M10|0000|\n" + bass},
      {"Latin-1 text", score, "B| 1 5 1 5 | \xe9\nC| z z z z \xe9|\n", kOk, kOk, done, 0,
       m1 + chords + "M10|0000|\n" + bass},
      {"a line of 500 characters", score, "R| " + std::string(497, 'X') + "\n", kOk, kOk,
       loaded + "KZTR fatal error: POP.BCD (1) - score line too long.", 1, kNone},
      {"deep nesting of brackets", score,
       "C" + nestedGroup + std::string(29, ']') + "| z z z z |\n", kOk, kOk, done, 0,
       m1 + "M6|" + nestedGroup + "%|1111|\nM7|" + nestedGroup + "%|3333|\nM8|" + nestedGroup +
           "%|5555|\nM9|" + nestedGroup + "%|+1111|\nM10|0000|\n" + bassRests},
      {"settings of 256 characters in all", score, group + group + group + group10, kOk, kOk, done,
       0,
       m1 + times(3, settingsChunk) + "M6|" + short8 + "1111|\nM7|" + short8 + "3333|\nM8|" +
           short8 + "5555|\nM9|" + short8 + "+1111|\nM10|0000|\n" + bassRests},
      {"settings past 256 characters", score, group + group + group + group11, kOk, kOk,
       loaded + "KZTR fatal error: POP.BCD (4) - style settings too long.", 1, kNone},
      {"a token of 86 characters that take no time", score, "R|" + std::string(85, '%') + "X\n",
       kOk, kOk, done, 0,
       m1 + chordRests + "M10|" + times(4, std::string(85, '%') + "X") + "|\n" + bassRests + "\n"},
  };
  for (const Row& row : rows) expectRow(row);
}

// Compares texts of megabytes without the line diff of a failed EXPECT_EQ, whose cost grows
// with the square of the size.
void expectSame(const std::string& got, const std::string& want) {
  // The sizes are compared separately so that a failure prints both numbers instead of the texts.
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want)
      << "first difference at "
      << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
}

TEST(HostileSize, HugeInputsEndWithTheirMessages) {
  {
    SCOPED_TRACE("a score of one line of 10 MB");
    test::MemoryRun run;
    // 10,485,760 characters without a line end. 117,817 pieces of 89 make 10,485,713, which leaves
    // 47. The line number stays at 1 throughout.
    run.fs.files["SONG.KZT"] = std::string(10 << 20, 'x');
    run.run({"song"});
    // 117817 pieces of 89 characters are refused; the last 47 are taken as a last line.
    expectSame(run.printed(), "Reading SONG.KZT... Line #  1" + times(117817, kTooLong) + "\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.has("song.THM"));
  }
  {
    SCOPED_TRACE("a score of 1,000,000 short lines");
    // Three lines, and the blank one added below makes four: 250,000 blocks give the 1,000,000
    // lines.
    const std::string block = "M1| 1 2 3 4 |\nA| C |\nM2| 5 6 7 1 |\n";
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = times(250000, block + "\n");
    run.run({"song"});
    EXPECT_EQ(run.printed(), "Reading SONG.KZT... Line #  1000000\n\n\nJob done.\n");
    EXPECT_EQ(run.status, 0);
    const std::string written = "M1| 1 2 3 4 |\nM2| 5 6 7 1 |\n" + std::string(kRests);
    // Each blank line of the score returns as a blank line after its block, the last one included,
    // hence the final line end.
    expectSame(run.file("song.THM"), written + times(249999, "\n" + written) + "\n");
  }
  {
    SCOPED_TRACE("a style of 1,000,000 short lines, read once");
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = "M1|[R=POP] 1 2 3 4 | 1 2 3 4 |\n";
    run.fs.files["POP.BCD"] = times(1000000, "R| X |\n");
    run.run({"song"});
    EXPECT_EQ(run.status, 0) << run.printed();
    EXPECT_EQ(run.file("song.THM"),
              "M1|[R=POP] 1 2 3 4 | 1 2 3 4 |\nM6|0000|0000|\nM7|0000|0000|\nM8|0000|0000|\n"
              "M9|0000|0000|\nM10|XXXX|XXXX|\nM11|0000|0000|\nM12|0000|0000|\n");
  }
  {
    SCOPED_TRACE("10,000 parameter groups, each selecting the style");
    // 83 characters, within the line limit. Ten groups on each of 1000 lines make the 10,000
    // selections, and the blank lines between bring the count to 2000.
    const std::string line = "M1|" + times(10, "[R=POP]") + " 1 2 3 4 |\n";
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = times(1000, line + "\n");
    run.fs.files["POP.BCD"] = kPop;
    run.run({"song"});
    expectSame(run.printed(), "Reading SONG.KZT... Line #  2000\n\n" +
                                  times(10000, "    Auto bass/chord POP.BCD\n") + "\nJob done.\n");
    EXPECT_EQ(run.status, 0);
    // The style is announced at every selection but may be read from the file system only once.
    EXPECT_EQ(run.fs.reads["POP.BCD"], 1);
    const std::string first =
        "M6|1111|\nM7|3333|\nM8|5555|\nM9|+1111|\nM10|XXXX|\n"
        "M11|1515|\nM12|_1515|\n";
    // Differs from the first block in M9 and M12 alone: the leading + and _ are expected only
    // once, at the start of those voices.
    const std::string later =
        "M6|1111|\nM7|3333|\nM8|5555|\nM9|1111|\nM10|XXXX|\n"
        "M11|1515|\nM12|1515|\n";
    expectSame(run.file("song.THM"), line + first + times(999, "\n" + line + later) + "\n");
  }
}

// Runs one input through the fuzzing harness: "" when the run kept every property the
// fuzzer checks (status and messages agree, no file after a failure, inputs untouched,
// output within its bound).
std::string harnessRun(const fuzz::Input& in, fuzz::Outcome& o) {
  // Packs the input into the flat byte form that checkRun takes. The local string must live until
  // that call returns, since only a pointer to its data is passed.
  std::string bytes = fuzz::joinInput(in);
  return fuzz::checkRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &o);
}

// Every generated line of the output ends with a closed bar.
void expectBarsClosed(const std::string& output) {
  std::size_t at = 0;
  // Visits only lines that end in a line feed; text after the last one is not checked.
  for (std::size_t next; (next = output.find('\n', at)) != std::string::npos; at = next + 1) {
    std::string_view line(output.data() + at, next - at);
    // Skips the master line, which is copied from the score. M10, M11 and M12 also begin with "M1"
    // but have a digit in third place, so they are still checked.
    if (line.substr(0, 2) == "M1" && line.size() > 2 && line[2] == '|') continue;
    // A blank line fails this test, so back() is not called on an empty view.
    if (line.substr(0, 1) == "M") {
      EXPECT_EQ(line.back(), '|') << line;
    }
  }
}

// Every mark combination of up to five characters from '/', 'T', 't' and '.': after notes of
// the master line, a run keeps the harness's properties; after tokens of every pattern kind,
// the run is never refused and every generated bar is closed.
TEST(HostileShape, EverySlashAndTCombination) {
  const std::string marks = "/Tt.";
  std::vector<std::string> combos = {""};
  // Grows the list breadth first by appending each mark to every earlier entry: 1 + 4 + 16 + 64 +
  // 256 + 1024 = 1365. An index is used because push_back may move the elements.
  for (std::size_t from = 0; combos.size() < 1365; ++from) {
    for (char m : marks) combos.push_back(combos[from] + m);
  }
  const std::string style = "B| 1 5 3 |\nC| z z zz |\nR| X Y1 |\n";
  for (const std::string& c : combos) {
    SCOPED_TRACE("marks '" + c + "'");
    fuzz::Outcome o;
    fuzz::Input master;
    // The marks follow both a single note and a run of notes. Such a score may be refused, so only
    // the harness's properties are checked for it, not the status.
    master.score = "M1|[R=A] 1" + c + " 2 3 4 | 123" + c + " 4 5 |\nA| C G | F |\n";
    master.hasStyleA = true;
    master.styleA = style;
    EXPECT_EQ(harnessRun(master, o), "");
    fuzz::Input pattern;
    pattern.score = "M1|[R=A] 1 2 3 4 | 5 6/ 7/ 1 2 |\nA| C G | F |\n";
    pattern.hasStyleA = true;
    // The marks follow a bass note, a single and a double chord token, and a rhythm token, while
    // the score stays fixed and valid. That is why status 0 can be demanded here.
    pattern.styleA = "B| 1" + c + " 5 3 |\nC| z" + c + " z zz" + c + " |\nR| X" + c + " Y1 |\n";
    EXPECT_EQ(harnessRun(pattern, o), "");
    EXPECT_EQ(o.status, 0) << o.standardOut;
    expectBarsClosed(o.output);
  }
}

}  // namespace
}  // namespace kztr
