#include "compile/lint.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// A whole run in memory with --lint, its standard output, its status and the files it leaves.
struct LintCase {
  const char* name;
  std::vector<const char*> args;
  std::map<std::string, std::string> files;
  std::string out;
  int status;
  std::vector<std::string> left;
};

// Each lint warning from a score that makes it, with its line, bar and column.
TEST(Lint, EachWarningAtTheLineBarAndColumnOfTheMistake) {
  const LintCase cases[] = {
      {"lint_master_replaced",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nA| C |\nM1| 5 6 7 1 |\nA| G |\n"}},
       "song.kzt:1:5: warning: master line never compiled: line 3, a later master line, replaces "
       "it in this block (bar 1)\n"
       " M1| 1 2 3 4 |\n"
       "     ^\n"
       "song.kzt:1:5: note: a blank line in front of line 3 makes it a block of its own\n"
       "song.kzt:2:4: warning: chord line never read: line 4, a later chord line, replaces it in "
       "this block (bar 1)\n"
       " A| C |\n"
       "    ^\n",
       0,
       {"SONG.THM"}},
      {"lint_chord_without_block",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\n; chords\nA| C |\n"}},
       "song.kzt:3:4: warning: chord line never read: its block has no M1 line (bar 1)\n"
       " A| C |\n"
       "    ^\n"
       "song.kzt:3:4: note: a blank or comment line in front of it ends the block above\n",
       0,
       {"SONG.THM"}},
      {"lint_chord_fewer_bars",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 | 5 6 7 1 | 1 - - - |\nA| C | G\n"}},
       "song.kzt:2:9: warning: chord line has 2 bars, its master line 3: master bar 3 plays the "
       "chords of bar 2 again (bar 3)\n"
       " A| C | G\n"
       "         ^\n",
       0,
       {"SONG.THM"}},
      {"lint_chord_more_bars",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nA| C | G | F |\n"}},
       "song.kzt:2:8: warning: chord line has 3 bars, its master line 1: the chord bars from here "
       "on are never heard (bar 2)\n"
       " A| C | G | F |\n"
       "        ^\n",
       0,
       {"SONG.THM"}},
      {"lint_chord_symbols_past_beats",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1|[T=3/4] 1 2 3 |\nA| C F G C |\n"}},
       "song.kzt:2:10: warning: chord bar holds 4 chord symbols, its bar 3 beats: the symbols from "
       "here on are never heard (bar 1)\n"
       " A| C F G C |\n"
       "          ^\n"
       "song.kzt:2:10: note: one chord symbol sounds on each beat, and the last one on the beats "
       "after it\n",
       0,
       {"SONG.THM"}},
      {"lint_voice_bar_length",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |[T=3/4] 1 2 3 |\nM2| 1 2 3 4 | 1 2 3 4 |\n"}},
       "song.kzt:2:15: warning: bar of M2 counts 96 ticks, the time signature 72 (bar 2)\n"
       " M2| 1 2 3 4 | 1 2 3 4 |\n"
       "               ^\n"
       "song.kzt:2:15: note: counted 4 quarter notes (96 ticks), expected 3 quarter notes (72 "
       "ticks)\n",
       0,
       {"SONG.THM"}},
      {"lint_style_plays_nothing",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1|[R=drums] 1 2 3 4 |\n"},
        {"DRUMS.BCD", "; drums, and a bass line that plays nothing\nB| + |\nR| X X X X |\n"}},
       "    Auto bass/chord DRUMS.BCD\n"
       "song.kzt:1:7: warning: style DRUMS.BCD has no bass bar that plays: M11 and M12 are all "
       "rests (bar 1)\n"
       " M1|[R=drums] 1 2 3 4 |\n"
       "       ^\n"
       "song.kzt:1:7: note: a bar plays when it holds a note or a beat; the lines of a kind begin "
       "with B, C or R\n",
       0,
       {"SONG.THM"}},
      {"lint_empty_last_bar",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 | 5 - - - | \nA| C | G |\n"}},
       "song.kzt:1:23: warning: trailing separator makes an empty last bar (bar 3)\n"
       " M1| 1 2 3 4 | 5 - - - | \n"
       "                       ^\n"
       "song.kzt:1:23: note: the spaces after the last separator are a bar of their own; remove "
       "them\n"
       "song.kzt:1:24: warning: wrong beat count (bar 3)\n"
       " M1| 1 2 3 4 | 5 - - - | \n"
       "                        ^\n"
       "song.kzt:1:24: note: counted 0 quarter notes (0 ticks), expected 4 quarter notes (96 "
       "ticks)\n"
       "song.kzt:2:11: warning: chord line has 2 bars, its master line 3: master bar 3 plays the "
       "chords of bar 2 again (bar 3)\n"
       " A| C | G |\n"
       "           ^\n",
       0,
       {"SONG.THM"}},
      {"lint_chord_only_held_over",
       {"--diagnostics=gnu", "--lint", "SONG"},
       {{"song.kzt", "M1|[R=held] 1 2 3 4 | 5 - - - |\nA| C GS | C |\n"},
        {"HELD.BCD", "C| z - - - |\n"}},
       "    Auto bass/chord HELD.BCD\n"
       "song.kzt:2:6: warning: chord GS is struck by no chord voice: M6 to M9 hold the chord "
       "before it (bar 1)\n"
       " A| C GS | C |\n"
       "      ^\n"
       "song.kzt:2:6: note: the style's chord pattern holds a note over its beats; a chord note "
       "struck on one of them sounds it\n",
       0,
       {"SONG.THM"}},
      {"lint_plain_layout",
       {"--lint", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nA| C | G |\n"}},
       "Reading SONG.KZT... Line #  2\n"
       "\n"
       "warning : Line 2 (bar 2) chord line has 2 bars, its master line 1: the chord bars from "
       "here on are never heard\n"
       "\n"
       "Job done.\n",
       0,
       {"SONG.THM"}},
      {"lint_as_error",
       {"--lint=error", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nA| C | G |\n"}},
       "Reading SONG.KZT... Line #  2\n"
       "\n"
       "error : Line 2 (bar 2) chord line has 2 bars, its master line 1: the chord bars from here "
       "on are never heard\n",
       1,
       {}},
  };
  for (const LintCase& c : cases) {
    test::MemoryRun run;
    run.put(c.files);
    run.run(c.args);
    EXPECT_EQ(run.printed(), c.out) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.filesBeside(c.files), c.left) << c.name;
  }
}

// The same scores without --lint: what the lint checks find compiles in silence, to the same
// THM, and with --lint the THM is byte for byte the one written without it.
TEST(Lint, ChangesNeitherTheThmNorTheStatus) {
  const std::map<std::string, std::string> scores[] = {
      {{"song.kzt", "M1| 1 2 3 4 |\nA| C |\nM1| 5 6 7 1 |\nA| G |\n"}},
      {{"song.kzt", "M1| 1 2 3 4 |\n; chords\nA| C |\n"}},
      {{"song.kzt", "M1|[R=drums] 1 2 3 4 |\nM2| 1 2 3 |\nA| C F G C D | G |\n"},
       {"DRUMS.BCD", "B| + |\nR| X X X X |\n"}},
  };
  for (const auto& files : scores) {
    test::MemoryRun plain;
    plain.put(files);
    plain.run({"SONG"});
    test::MemoryRun linted;
    linted.put(files);
    linted.run({"SONG", "--lint"});
    EXPECT_EQ(linted.status, plain.status) << files.at("song.kzt");
    EXPECT_EQ(linted.file("SONG.THM"), plain.file("SONG.THM")) << files.at("song.kzt");
    EXPECT_NE(linted.printed(), plain.printed())
        << "the lint checks find something in " << files.at("song.kzt");
  }
}

// A plain run without --lint counts the mistakes that lose music in silence and names their
// kinds in one line on standard error; standard output, the THM and the status are those of
// the run as ever, and the count is that of the warnings --lint prints for them. Mistakes
// of other kinds, and the GNU layout, add nothing.
TEST(Lint, APlainRunNamesTheMistakesThatLoseMusicOnStandardError) {
  struct Row {
    const char* score;
    std::string err;  // standard error of `kztr SONG`
    int warnings;     // the warnings of `kztr --lint SONG`, of every kind
  };
  const Row rows[] = {
      {"M1| 1 2 3 4 |\nA| C |\nM1| 5 6 7 1 |\nA| G |\n",
       "kztr: 2 possible mistakes (a block without its blank line, a chord line never read); "
       "kztr --lint SONG shows them\n",
       2},
      {"M1| 1 2 3 4 |\nla la la\nA| C |\n",
       "kztr: 1 possible mistake (a chord line never read); kztr --lint SONG shows them\n", 1},
      {"M1| 1 2 3 4 |\nA| C F G C D |\n\nM1| 1 2 3 4 |\nA| C | G |\n",
       "kztr: 2 possible mistakes (a chord never heard); kztr --lint SONG shows them\n", 2},
      // An empty last bar and its chord bar lose nothing; with the wrong beat count, three
      // warnings under --lint.
      {"M1| 1 2 3 4 | \nA| C |\n", "", 3},
      {"M1| 1 2 3 4 |\nA| C |\n", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.score);
    test::MemoryRun plain;
    plain.put({{"song.kzt", row.score}});
    plain.run({"SONG"});
    EXPECT_EQ(plain.fs.standardErr, row.err);
    EXPECT_EQ(plain.printed().find("mistake"), std::string::npos);
    test::MemoryRun linted;
    linted.put({{"song.kzt", row.score}});
    linted.run({"--lint", "SONG"});
    EXPECT_EQ(linted.fs.standardErr, "");
    EXPECT_EQ(plain.status, linted.status);
    EXPECT_EQ(plain.file("SONG.THM"), linted.file("SONG.THM"));
    const std::string said = linted.printed();
    int warnings = 0;
    for (std::size_t at = said.find("warning : "); at != std::string::npos;
         at = said.find("warning : ", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, row.warnings) << said;
    test::MemoryRun gnu;
    gnu.put({{"song.kzt", row.score}});
    gnu.run({"--diagnostics=gnu", "SONG"});
    EXPECT_EQ(gnu.fs.standardErr, "");
  }
}

// A style whose first line names another time signature than the bar that selects it: a
// waltz in 4/4 is warned about, a waltz after T=3/4 (in front of or behind R=) is not, and
// neither is a style whose first line names none.
TEST(Lint, AStyleOfAnotherMeterThanItsBar) {
  const std::string waltz = "; WALTZ: oom-pah-pah, T=3/4, tempo 120-180\nB| 1 5 5 |\n";
  struct Row {
    const char* score;
    std::string style;
    std::string out;  // what --lint adds to the run's standard output, "" for nothing
  };
  const Row rows[] = {
      {"M1|[R=waltz] 1 2 3 4 |\nA| C |\n", waltz,
       "warning : Line 1 (bar 1) style WALTZ.BCD is written in 3/4, the bar that selects it "
       "counts 4 quarter notes\n"},
      {"M1|[T=3/4, R=waltz] 1 2 3 |\nA| C |\n", waltz, ""},
      {"M1|[R=waltz, T=3/4] 1 2 3 |\nA| C |\n", waltz, ""},
      {"M1|[R=waltz] 1 2 3 4 |\nA| C |\n", "; WALTZ\nB| 1 5 5 |\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.score);
    test::MemoryRun linted;
    linted.put({{"song.kzt", row.score}, {"WALTZ.BCD", row.style}});
    linted.run({"--lint", "SONG"});
    test::MemoryRun plain;
    plain.put({{"song.kzt", row.score}, {"WALTZ.BCD", row.style}});
    plain.run({"SONG"});
    EXPECT_EQ(linted.status, 0);
    std::string said = linted.printed();
    if (!row.out.empty()) {
      std::size_t at = said.find(row.out);
      ASSERT_NE(at, std::string::npos) << said;
      said.erase(at, row.out.size());
    }
    EXPECT_EQ(said, plain.printed());
  }
}

TEST(Lint, AsErrorsRemoveTheThm) {
  test::MemoryRun run;
  run.put({{"song.kzt", "M1| 1 2 3 4 |\n; chords\nA| C |\n"}});
  EXPECT_EQ(run.run({"--lint=error", "--diagnostics=gnu", "SONG"}), 1);
  EXPECT_FALSE(run.has("SONG.THM"));
  EXPECT_EQ(run.printed().substr(0, run.printed().find('\n')),
            "song.kzt:3:4: error: chord line never read: its block has no M1 line (bar 1)");
}

// A chord symbol that comes while the chord voices hold a chord of other tones, and that no
// chord voice strikes before the next chord of other tones (or the end): warned about under
// --lint alone, at the symbol and the bar it is met in. The plain run neither prints nor counts
// it, and the THM is the same.
TEST(Lint, AChordThatTheChordVoicesOnlyHoldOver) {
  const std::map<std::string, std::string> styles = {
      {"HELD.BCD", "C| z - - - |\n"},
      {"EVERY.BCD", "C| z z z z |\n"},
      {"REST.BCD", "C| z - 0 0 |\n"},
      {"DOTTED.BCD", "C| z. z/ z z |\n"},
      {"ACROSS.BCD", "C| z - - - | - - z - |\n"},
  };
  struct Row {
    const char* score;
    std::vector<std::string> warned;  // "Line L (bar B) chord X" of each warning, in order
  };
  const Row rows[] = {
      // Held over the change to the end of the score, or to the next chord.
      {"M1|[R=held] 1 2 3 4 |\nA| C GS |\n", {"Line 2 (bar 1) chord GS"}},
      {"M1|[R=held] 1 2 3 4 | 5 - - - |\nA| C GS | C |\n", {"Line 2 (bar 1) chord GS"}},
      // The chord after the last of three changes has the held chord's tones.
      {"M1|[R=held] 1 2 3 4 |\nA| C GS F C |\n",
       {"Line 2 (bar 1) chord GS", "Line 2 (bar 1) chord F"}},
      // Struck at the change, within its beat after a dotted note, or at the next bar in force.
      {"M1|[R=every] 1 2 3 4 |\nA| C GS |\n", {}},
      {"M1|[R=dotted] 1 2 3 4 |\nA| C GS |\n", {}},
      {"M1|[R=held] 1 2 3 4 | 5 - - - |\nA| C GS | |\n", {}},
      // A change to the same tones: augmented chords a major third apart, C6 and Am7; C6 has a
      // tone more than C.
      {"M1|[R=held] 1 2 3 4 |\nA| CU EU |\n", {}},
      {".modern\nM1|[R=held] 1 2 3 4 |\nA| C6 Am7 |\n", {}},
      {".modern\nM1|[R=held] 1 2 3 4 |\nA| C C6 |\n", {"Line 3 (bar 1) chord C6"}},
      // A change on a rest of the pattern: nothing is held over it.
      {"M1|[R=rest] 1 2 3 4 |\nA| C C GS |\n", {}},
      // Degrees, placed in the key.
      {"M1|[R=held, 1=G] 1 2 3 4 |\nAR| 1 5S |\n", {"Line 2 (bar 1) chord 5S"}},
      {"M1|[R=held, 1=G] 1 2 3 4 |\nAR| 1U 3U |\n", {}},
      // Into the next block, whose chord line changes at once.
      {"M1|[R=held] 1 2 3 4 |\nA| C GS |\n\nM1| 5 - - - |\nA| C |\n", {"Line 2 (bar 1) chord GS"}},
      // Under `.ties` a '-' that starts a bar holds the chord of the bar before over the bar
      // line; without it the bar starts in silence.
      {".ties\nM1|[R=across] 1 2 3 4 | 5 - - - |\nA| C | G C |\n", {"Line 3 (bar 2) chord G"}},
      {".ties\nM1|[R=across] 1 2 3 4 | 5 - - - |\nA| C | G |\n", {}},
      {"M1|[R=across] 1 2 3 4 | 5 - - - |\nA| C | G C |\n", {}},
  };
  const std::string kind = " is struck by no chord voice: M6 to M9 hold the chord before it";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.score);
    std::map<std::string, std::string> files = styles;
    files["song.kzt"] = row.score;
    test::MemoryRun plain;
    plain.put(files);
    plain.run({"SONG"});
    test::MemoryRun linted;
    linted.put(files);
    linted.run({"--lint", "SONG"});
    EXPECT_EQ(plain.fs.standardErr, "");
    EXPECT_EQ(linted.status, plain.status);
    EXPECT_EQ(linted.file("SONG.THM"), plain.file("SONG.THM"));
    std::vector<std::string> warned;
    std::string rest = linted.printed();
    for (std::size_t at = rest.find("warning : "); at != std::string::npos;
         at = rest.find("warning : ")) {
      std::size_t end = rest.find('\n', at) + 1;
      std::string line = rest.substr(at + 10, end - at - 11);
      rest.erase(at, end - at);
      std::size_t words = line.find(kind);
      EXPECT_EQ(words + kind.size(), line.size()) << line;
      warned.push_back(line.substr(0, words));
    }
    EXPECT_EQ(warned, row.warned);
    EXPECT_EQ(rest, plain.printed());
  }
}

// Scores that are right as they are: a chord line above its master line, a chord line taken
// as the master line, fewer chord symbols than beats, parameter bars and settings bars that
// count nothing, a voice bar marked '%', a block of several voices, and a style without a
// line of one kind (a hymn without drums), which leaves that voice silent on purpose.
TEST(Lint, ScoresWithoutMistakesGetNoWarning) {
  const std::map<std::string, std::string> scores[] = {
      {{"song.kzt", "A| C | G |\nM1| 1 2 3 4 | 5 - - - |\nM2| 3 4 5 6 | 7 - - - |\n"}},
      {{"song.kzt", "A|C|\n"}},
      {{"song.kzt", "M1|[T=3/4] 1 2 3 | 4 5 6 |\nA| C G | F |\nM3|[I=5] | 1 2 3 | 4 5 6 |\n"}},
      {{"song.kzt", "M1| 1 2 3 4 |\nM2| 1 2 % |\nA| CM GS |\n\nM1| 1 2 3 4 |\nA| C |\n"}},
      {{"song.kzt", "M1|[R=hymn] 1 2 3 4 |\nA| C |\n"}, {"HYMN.BCD", "B| 1 1 |\nC| z z |\n"}},
      {{"song.kzt", "M1|[R=pop] 1 2 3 4 | 5 - - - |\nAR| 1 | 5S |\n"},
       {"POP.BCD", "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n"}},
  };
  for (const auto& files : scores) {
    test::MemoryRun plain;
    plain.put(files);
    plain.run({"SONG"});
    test::MemoryRun linted;
    linted.put(files);
    linted.run({"SONG", "--lint"});
    EXPECT_EQ(linted.printed(), plain.printed()) << files.at("song.kzt");
  }
}

}  // namespace
}  // namespace kztr
