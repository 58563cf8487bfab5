// The guard against runaway output. Whatever the input, the output file takes at most
// fuzz::kOutputPerScoreByte bytes for each byte of the score (fuzz/harness.h gives the
// reckoning). The guards that make it so cut only what passes their limits: a copy range past
// M12, a beat that writes more than kMaxBeatChars or reads more than kMaxBeatPatternChars
// (separators included), and settings past kMaxSettingsChars; a bar just within the limits
// comes out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fuzz/harness.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

std::string times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A master line of one note and 78 dashes: 79 beats in 89 bytes, about one beat per byte.
const std::string kLongNote = "M1|[R=A]1" + std::string(78, '-') + "|\n";

// Two pattern lines per kind that fill each beat with 122 characters that take no time and
// one note: the most text a beat writes without meeting its limit.
std::string fullBeats() {
  std::string style;
  for (const char* kind : {"C", "B", "R"}) {
    std::string note = kind[0] == 'C' ? "z" : kind[0] == 'B' ? "1" : "X";
    style += std::string(kind) + "|" + std::string(86, '%') + "\n";
    style += std::string(kind) + "|" + std::string(36, '%') + note + "\n";
  }
  return style;
}

// 256 characters of settings, selected 21 times in each of 20 bars.
std::string settingsStyle() {
  return times(3, "C[" + std::string(80, 'I') + "]| z |\n") + "C[" + std::string(8, 'I') +
         "]| z |\n";
}
std::string reloadingScore() {
  std::string score;
  for (int bar = 0; bar < 20; ++bar) {
    std::string line = "M1|[";
    while (line.size() < 84) line += "R=A,";
    score += line + "R=A]\n\n";
  }
  return score;
}

TEST(OutputBound, WorstCasesStayWithinTheBound) {
  struct Case {
    const char* what;
    std::string score;
    std::string style;
  };
  const Case cases[] = {
      {"full beats along a long note", kLongNote, fullBeats()},
      {"one-tick notes with octave letters", kLongNote,
       "C| Az//// Bz//// |\nB| A1//// B5//// |\nR| X//// |\n"},
      {"alternating marks between characters that take no time", kLongNote,
       "C| %%%%z//// %%z/// |\nB| %%1//// %5/// |\nR| %X//// %%Y/// |\n"},
      {"a flood of characters that take no time", kLongNote,
       times(40, "C|" + std::string(86, '%') + "\n") + "C| z\nR|" + std::string(86, '%') +
           "\nR| X\n"},
      {"settings selected 420 times", reloadingScore(), settingsStyle()},
      {"a copy range of twelve voices", ".copy M1 M12\nM1|[R=A]1" + std::string(78, '-') + "|\n",
       "C| z//// |\nR| X//// |\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fuzz::Input in;
    in.score = c.score;
    in.hasStyleA = true;
    in.styleA = c.style;
    std::string bytes = fuzz::joinInput(in);
    fuzz::Outcome o;
    EXPECT_EQ(fuzz::checkRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &o), "");
    EXPECT_EQ(o.status, 0) << o.standardOut;
    EXPECT_LE(o.output.size(), fuzz::outputBound(c.score.size()));
    // Each case writes at least fifty bytes for every byte of its score.
    EXPECT_GT(o.output.size(), 50 * c.score.size());
  }
}

TEST(OutputBound, GuardsCutOnlyWhatPassesTheirLimits) {
  const std::string rhythmOnly = ".xbass\n.xchord\nM1|[R=POP] 1 2 3 4 |\n";
  const std::string m1 = "M1|[R=POP] 1 2 3 4 |\n";
  const std::string idle86 = "R|" + std::string(86, '%') + "\n";
  struct Case {
    const char* what;
    std::string score;
    std::string style;
    std::string said;  // after the reading counter and the style message
    std::string output;
  };
  const Case cases[] = {
      {"a beat of 128 characters that take no time and a note is written whole", rhythmOnly,
       idle86 + "R|" + std::string(42, '%') + "X\n", "\nJob done.\n",
       m1 + "M10|" + times(4, std::string(128, '%') + "X") + "|\n\n"},
      {"a beat of 129 characters that take no time ends the bar in rests", rhythmOnly,
       idle86 + "R|" + std::string(43, '%') + "X\n", "\nJob done.\n",
       m1 + "M10|" + std::string(129, '%') + "0000|\n\n"},
      {"one note among thousands of characters that take no time", rhythmOnly,
       times(40, idle86) + "R| X\n", "\nJob done.\n",
       m1 + "M10|" + std::string(129, '%') + "0000|\n\n"},
      {"ninety-six notes of one tick each are written whole", rhythmOnly, "R| X//// |\n",
       "\nJob done.\n", m1 + "M10| " + std::string(96, 'X') + "//// |\n\n"},
      {"a note behind more than 1024 characters of empty tokens is not reached", rhythmOnly,
       times(30, "R|" + times(43, " T") + "\n") + "R| X////\n", "\nJob done.\n",
       m1 + "M10|0000|\n"},
      {"a note behind 5000 lines without bars is not reached", rhythmOnly,
       times(5000, "R|\n") + "R| X |\n", "\nJob done.\n", m1 + "M10|0000|\n"},
      {"settings of 257 characters end the run", m1, settingsStyle() + "C[I]| z |\n",
       "KZTR fatal error: POP.BCD (5) - style settings too long.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = c.score;
    run.fs.files["POP.BCD"] = c.style;
    run.run({"song"});
    std::size_t lines = static_cast<std::size_t>(std::count(c.score.begin(), c.score.end(), '\n'));
    EXPECT_EQ(run.printed(), "Reading SONG.KZT... Line #  " + std::to_string(lines) +
                                 "\n\n    Auto bass/chord POP.BCD\n" + c.said);
    EXPECT_EQ(run.file("song.THM"), c.output);
    EXPECT_EQ(run.has("song.THM"), !c.output.empty());
  }
}

TEST(OutputBound, CopyRangesEndAtM12) {
  const std::string header = ".xbass\n.xchord\n.xrythm\n";
  test::MemoryRun twelve;
  twelve.fs.files["SONG.KZT"] = header + ".copy M1 M12\nM1|[R=0] 1 2 3 4 |\n";
  twelve.run({"song"});
  std::string copies = "M1|[R=0] 1 2 3 4 |\n";
  for (int voice = 2; voice <= 12; ++voice) {
    copies += "M" + std::to_string(voice) + "|      1 2 3 4 |\n";
  }
  EXPECT_EQ(twelve.file("song.THM"), copies);
  test::MemoryRun past;
  past.fs.files["SONG.KZT"] = header + ".copy M1 M32767\nM1|[R=0] 1 2 3 4 |\n";
  past.run({"song"});
  EXPECT_NE(past.printed().find(".copy parameter error\n"), std::string::npos);
  EXPECT_EQ(past.file("song.THM"), "M1|[R=0] 1 2 3 4 |\n");
}

}  // namespace
}  // namespace kztr
