/*
 * Pins the exact wording of the compiler's and player's messages in the plain and GNU layouts,
 * together with their effect on the outcome of a run. The first tests call single message
 * functions on the state of an in-memory run and read back what was printed, the error flag or the
 * exception. The large table then drives whole command lines over in-memory files and compares
 * output, exit status and the files added. Texts are compared in full, so a changed space, newline
 * or order of messages fails a row.
 */
#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(Report, Layouts) {
  struct Case {
    uint32_t line, bar;
    const char* message;
    // Zero means no character and ends the message with a bare newline. Otherwise the character
    // follows in quotes with a full stop after it.
    char character;
    const char* printed;
  };
  const Case cases[] = {
      {12, 3, "time signature error", 0, "\r    Line 12 (Bar 3) : time signature error\n"},
      {12, 3, "unknown parameter char", 'Q',
       "\r    Line 12 (Bar 3) : unknown parameter char \"Q\".\n"},
      {0, 0, "x", 0, "x\n"},
      {7, 0, "x", 0, "\r    Line 7 : x\n"},
      {0, 2, "x", '#', "(Bar 2) : x \"#\".\n"},
      {70000, 65537, "x", 0, "\r    Line 70000 (Bar 65537) : x\n"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    report(run.st, c.line, c.bar, c.message, c.character);
    EXPECT_EQ(run.printed(), c.printed);
    EXPECT_TRUE(run.st.written.errorSeen);
    // The warning needs a run of its own, because report has already set errorSeen in the first
    // one and the output of both calls would run together.
    test::MemoryRun warned;
    reportWarning(warned.st, c.line, c.bar, c.message, c.character);
    EXPECT_EQ(warned.printed(), c.printed) << "a warning has the layout of a report";
    EXPECT_FALSE(warned.st.written.errorSeen) << "a warning leaves the run's outcome alone";
  }
}

// Every other layout of the compiler's messages, with whether it makes the run fail.
TEST(Messages, LayoutsAndOutcome) {
  struct Case {
    // The message functions take different arguments, so each row wraps its call in a function
    // that needs the state alone.
    std::function<void(CompilerState&)> print;
    const char* printed;
    // This is the flag after the one call, not the exit status of a program run. Failing to open
    // the score or to create the output leaves it false here, yet whole runs further down end with
    // status 1 for both.
    bool error;
  };
  // The plain layout uses little of the place it is given: the file name, column and source text
  // do not appear, and the beat count warning leaves out the 24 and 96 ticks. The GNU layout
  // prints such details, so callers have to pass them whatever the layout.
  const Case cases[] = {
      {[](CompilerState& st) {
         reportUnknownLine(st, SourcePlace{"S.KZT", 70000, 1, "x:"});
       },
       "Line 70000 : unknown line ID.\n", true},
      {[](CompilerState& st) {
         warnBeatCount(st, SourcePlace{"S.KZT", 4, 9, "M1|1|2"}, 2, 24, 96);
       },
       "warning : Line 4 (bar 2) wrong beat count\n", false},
      {[](CompilerState& st) { warnCopyRange(st); }, ".copy parameter error\n", false},
      {[](CompilerState& st) { reportOpenError(st, "SONG.KZT"); }, "Open SONG.KZT error.\n", false},
      {[](CompilerState& st) { reportCreateError(st, "SONG.THM"); }, "Error in creating SONG.THM\n",
       false},
      {[](CompilerState& st) { reportUnknownOption(st.console, "--x"); }, "Unknown option --x.\n\n",
       false},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    c.print(run.st);
    EXPECT_EQ(run.printed(), c.printed);
    EXPECT_EQ(run.st.written.errorSeen, c.error) << c.printed;
  }
}

TEST(Fatal, LayoutsEndTheRun) {
  struct Case {
    std::function<void(CompilerState&)> end;
    const char* printed;
  };
  // Plain fatal messages are not uniform. Some have a space before the colon and some do not, and
  // two of these end without a newline, so a shared prefix or ending would break rows.
  const Case cases[] = {
      {[](CompilerState& st) {
         fatalOwnedVoice(st, SourcePlace{"S.KZT", 2, 1, "M10|"}, "M10 used with rythm on");
       },
       "KZTR fatal error : line 2 - M10 used with rythm on\n"},
      {[](CompilerState& st) { fatalStyleOpen(st, "POP.BCD"); },
       "KZTR fatal error : open POP.BCD error"},
      {[](CompilerState& st) {
         fatalStyleLine(st, "POP.BCD", SourcePlace{"pop.bcd", 3, 89, "B|"}, "score line too long");
       },
       "KZTR fatal error: POP.BCD (3) - score line too long."},
      {[](CompilerState& st) { fatalBracketMissing(st); },
       "KZTR fatal error : enclosing \"]\" charater missing.\n"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    // The message has to be printed before the exception is thrown, since the next line reads it
    // from the run after the throw has been caught.
    EXPECT_THROW(c.end(run.st), FatalError) << c.printed;
    EXPECT_EQ(run.printed(), c.printed);
  }
}

TEST(WriteLine, FailedWriteIsFatal) {
  test::MemoryRun run;
  // The limit lets the first line through and stops the second. The first writeLine stands outside
  // EXPECT_THROW, so a failure that came too early would escape and fail the test.
  run.fs.faults.writeFailsAfter = 3;
  run.openOutput();
  writeLine(run.st, "ab");
  EXPECT_THROW(writeLine(run.st, "cd"), FatalError);
  EXPECT_EQ(run.printed(), "KZTR fatal error: Write file error.");
}

TEST(GnuLayout, ProgramMessagesNameNoFile) {
  struct Case {
    std::function<void(CompilerState&)> print;
    const char* printed;
  };
  // With no source place to point at, the program's own name stands where a file name would, and
  // no source line or caret follows. Opening a style is here because this bare state holds no R=
  // item; in the row style_missing below, the same words point at column 24 of the score. The
  // fatal calls catch their exception inside the row so that the loop can treat the rows alike.
  const Case cases[] = {
      {[](CompilerState& st) { reportOpenError(st, "SONG.KZT"); },
       "kztr: error: Open SONG.KZT error\n"},
      {[](CompilerState& st) { reportCreateError(st, "SONG.THM"); },
       "kztr: error: Error in creating SONG.THM\n"},
      {[](CompilerState& st) { EXPECT_THROW(fatalWriteError(st), FatalError); },
       "kztr: fatal error: Write file error\n"},
      {[](CompilerState& st) { EXPECT_THROW(fatalStyleOpen(st, "POP.BCD"), FatalError); },
       "kztr: fatal error: open POP.BCD error\n"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    // The layout is read from the state when a message is printed, so it has to be chosen before
    // the call.
    run.st.options.diagnostics = DiagnosticForm::kGnu;
    c.print(run.st);
    EXPECT_EQ(run.printed(), c.printed);
  }
}

TEST(MessageWords, DropThePlainLayout) {
  // The words are what remains after the fatal prefix, with or without a space before its colon, a
  // leading newline, and the closing full stop and newline. Quotes inside the message stay. The
  // GNU layout shows the same words behind its own prefix, as in the row style_bracket_missing.
  EXPECT_EQ(messageWords("KZTR fatal error : enclosing \"]\" charater missing.\n"),
            "enclosing \"]\" charater missing");
  EXPECT_EQ(messageWords("KZTR fatal error: Write file error."), "Write file error");
  EXPECT_EQ(messageWords("\nScore line exceed 90 character."), "Score line exceed 90 character");
  EXPECT_EQ(messageWords("Out of memory error.\n"), "Out of memory error");
}

TEST(QuarterNotes, AsAMusicianCountsThem) {
  struct Case {
    int ticks;
    const char* said;
  };
  // Ticks are divided by 24 and the rest is given as a reduced fraction: 84 is 3 * 24 + 12, so 3
  // 1/2, while 53 leaves 5/24, which cannot be reduced. A whole part of zero is dropped when a
  // fraction follows. The singular covers amounts above zero up to one, and zero itself takes the
  // plural.
  const Case cases[] = {{96, "4 quarter notes"},      {84, "3 1/2 quarter notes"},
                        {24, "1 quarter note"},       {12, "1/2 quarter note"},
                        {0, "0 quarter notes"},       {16, "2/3 quarter note"},
                        {53, "2 5/24 quarter notes"}, {108, "4 1/2 quarter notes"}};
  for (const Case& c : cases) EXPECT_EQ(quarterNotes(c.ticks), c.said) << c.ticks;
}

// A whole run in memory, its standard output, its status and the files it leaves.
struct RunCase {
  const char* name;
  // The score is named without its extension: SONG finds song.kzt when compiling, and TUNE with
  // --play finds tune.thm.
  std::vector<const char*> args;
  // Keys are the names as they stand on disk, and GNU messages repeat that spelling: song.kzt for
  // the argument SONG, Pop.bcd for R=pop. A file that is not found has no such spelling and is
  // named in capitals, as in SONG.KZT.
  std::map<std::string, std::string> files;
  // The source line is printed behind one space, so a caret for column 9 has nine spaces before
  // it. Columns count from 1. A note repeats the place of its message but not the source line.
  std::string out;
  // Warnings alone leave 0, even a wrong beat count. One error gives 1, and in this table the rows
  // with status 1 leave no new file behind.
  int status;
  // Lists the files present after the run that the row did not supply, so a stray output file
  // fails the row too.
  std::vector<std::string> left;
};

// A style that loads without a fault, so that the rows using it show the faults of the chord line
// alone. In those rows several wrong characters in one chord give several errors but a single
// note, placed after the first: Cdim is faulted at columns 5 and 7 and gets its advice once.
const std::string kPop = "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n";
// Nine bars of 10 characters make 90, and with "M1|" in front the line has 93, over the limit of
// 88. The fault is put at column 89, the first one too many, and the source is shown up to there:
// 3 + 86 = 89 characters, hence the substr in the row.
const std::string nineBars = [] {
  std::string bars;
  for (int i = 0; i < 9; ++i) bars += " 1 2 3 4 |";
  return bars;
}();
// Each line has 80 characters, below the line limit, so it is the sum of the settings that fails.
// Three lines with 70 letters each are accepted, and the fourth, which brings them to 280, is
// refused at its bracket in column 3.
const std::string fourSettingsLines = [] {
  std::string lines;
  for (int i = 0; i < 4; ++i) lines += "B [" + std::string(70, 'I') + "] | 1 |\n";
  return lines;
}();

// Every message of the compiler and the player, each from a score that makes it, in the GNU
// layout: FILE:LINE:COL at the offending character, the source line, the caret, the note.
TEST(GnuLayout, EveryMessageAtTheCharacterItNames) {
  // In dot_without_note the first dot makes 24 + 12 = 36 ticks, the second is refused and adds
  // nothing, and two more notes give 84. After a refused "-" or "/" the rest of the bar is not
  // counted, hence 0 and 72 ticks. When the master has more bars than the chord line, the chord
  // bar is used again: the GNU layout reports its fault once, while the plain layout repeats it
  // for both bars, twice in each. The MIDI row counts 4 + 3 notes in each of two voices, 14
  // together.
  const RunCase cases[] = {
      {"dot_without_note",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 . . 2 3 |\n"}},
       "song.kzt:1:9: error: musical note missing before \".\" (bar 1)\n"
       " M1| 1 . . 2 3 |\n"
       "         ^\n"
       "song.kzt:1:5: warning: wrong beat count (bar 1)\n"
       " M1| 1 . . 2 3 |\n"
       "     ^\n"
       "song.kzt:1:5: note: counted 3 1/2 quarter notes (84 ticks), expected 4 quarter notes (96 "
       "ticks)\n",
       1,
       {}},
      {"hold_without_note",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 | -1 2 3 4 |\n"}},
       "song.kzt:1:15: error: musical note missing before \"-\" (bar 2)\n"
       " M1| 1 2 3 4 | -1 2 3 4 |\n"
       "               ^\n"
       "song.kzt:1:15: warning: wrong beat count (bar 2)\n"
       " M1| 1 2 3 4 | -1 2 3 4 |\n"
       "               ^\n"
       "song.kzt:1:15: note: counted 0 quarter notes (0 ticks), expected 4 quarter notes (96 "
       "ticks)\n",
       1,
       {}},
      {"halving_without_note",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|1 2  3  8 / 4|\n"}},
       "song.kzt:1:14: error: musical note missing before \"/\" (bar 1)\n"
       " M1|1 2  3  8 / 4|\n"
       "              ^\n"
       "song.kzt:1:4: warning: wrong beat count (bar 1)\n"
       " M1|1 2  3  8 / 4|\n"
       "    ^\n"
       "song.kzt:1:4: note: counted 3 quarter notes (72 ticks), expected 4 quarter notes (96 "
       "ticks)\n",
       1,
       {}},
      {"triplet_of_two",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 12T 3 |\n"}},
       "song.kzt:1:11: error: not enough musical note \"T\" (bar 1)\n"
       " M1| 1 2 12T 3 |\n"
       "           ^\n",
       1,
       {}},
      {"bracket_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 [T=3/4 |\n"}},
       "song.kzt:1:13: error: \"]\" missing (bar 1)\n"
       " M1| 1 2 3 4 [T=3/4 |\n"
       "             ^\n",
       1,
       {}},
      {"equal_sign_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[ T=4/4 , X ] 1 2 3 4 |\n"}},
       "song.kzt:1:16: error: equal sign missing in parameter (bar 1)\n"
       " M1|[ T=4/4 , X ] 1 2 3 4 |\n"
       "                ^\n",
       1,
       {}},
      {"value_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[1=] 1 2 3 4 |\n"}},
       "song.kzt:1:6: error: parameter value not specified (bar 1)\n"
       " M1|[1=] 1 2 3 4 |\n"
       "      ^\n",
       1,
       {}},
      {"unknown_parameter",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[X=1, q=2] 1 2 3 4 |\n"}},
       "song.kzt:1:10: error: unknown parameter char \"q\" (bar 1)\n"
       " M1|[X=1, q=2] 1 2 3 4 |\n"
       "          ^\n",
       1,
       {}},
      {"key_character",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[1 = E b] 1 2 3 4 |\n"}},
       "song.kzt:1:11: error: invalid/duplicated tronic character \"b\" (bar 1)\n"
       " M1|[1 = E b] 1 2 3 4 |\n"
       "           ^\n",
       1,
       {}},
      {"slash_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[T=12/8] 1 2 3 4 |\n"}},
       "song.kzt:1:8: error: \"/\" missing in time signature (bar 1)\n"
       " M1|[T=12/8] 1 2 3 4 |\n"
       "        ^\n"
       "song.kzt:1:8: note: the time signatures are 1/4, 2/4, 3/4, 4/4, 3/8, 6/8 and 9/8\n",
       1,
       {}},
      {"time_signature",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |[T=5/4] 1 2 3 4 5 |\n"}},
       "song.kzt:1:17: error: time signature error (bar 2)\n"
       " M1| 1 2 3 4 |[T=5/4] 1 2 3 4 5 |\n"
       "                 ^\n"
       "song.kzt:1:17: note: the time signatures are 1/4, 2/4, 3/4, 4/4, 3/8, 6/8 and 9/8\n"
       "song.kzt:1:14: warning: wrong beat count (bar 2)\n"
       " M1| 1 2 3 4 |[T=5/4] 1 2 3 4 5 |\n"
       "              ^\n"
       "song.kzt:1:14: note: counted 5 quarter notes (120 ticks), expected 4 quarter notes (96 "
       "ticks)\n",
       1,
       {}},
      {"chord_flat_as_b",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Bb |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:5: error: duplicated chord character \"B\" (bar 1)\n"
       " A| Bb |\n"
       "     ^\n"
       "song.kzt:2:5: note: write Bb as B@ ('@' is the flat sign); or keep it and put .chords "
       "modern in the header\n",
       1,
       {}},
      {"chord_seventh_as_7",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| G7 |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:5: error: unknown auto-bass character \"7\" (bar 1)\n"
       " A| G7 |\n"
       "     ^\n"
       "song.kzt:2:5: note: write G7 as GS (S is the seventh chord); or keep it and put .chords "
       "modern in the header\n",
       1,
       {}},
      {"chord_dim",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Cdim |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:5: error: duplicated chord character \"D\" (bar 1)\n"
       " A| Cdim |\n"
       "     ^\n"
       "song.kzt:2:5: note: write Cdim as CI (I is the diminished chord); or keep it and put "
       ".chords modern in the header\n"
       "song.kzt:2:7: error: chord character missing (bar 1)\n"
       " A| Cdim |\n"
       "       ^\n",
       1,
       {}},
      {"chord_aug",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Caug |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:5: error: duplicated chord character \"A\" (bar 1)\n"
       " A| Caug |\n"
       "     ^\n"
       "song.kzt:2:5: note: write Caug as CU (U is the augmented chord); or keep it and put "
       ".chords modern in the header\n",
       1,
       {}},
      {"chord_minor_seventh",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Cm7 |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:6: error: unknown auto-bass character \"7\" (bar 1)\n"
       " A| Cm7 |\n"
       "      ^\n"
       "song.kzt:2:6: note: write Cm7 as CN (N is the minor seventh chord); or keep it and put "
       ".chords modern in the header\n",
       1,
       {}},
      {"chord_major_seventh",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Cmaj7 |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:7: error: unknown auto-bass character \"J\" (bar 1)\n"
       " A| Cmaj7 |\n"
       "       ^\n"
       "song.kzt:2:7: note: there is no major seventh chord here; write C, the nearest "
       "(the qualities are M minor, S seventh, N minor seventh, I diminished, U augmented); or "
       "keep it and put .chords modern in the header\n"
       "song.kzt:2:8: error: unknown auto-bass character \"7\" (bar 1)\n"
       " A| Cmaj7 |\n"
       "        ^\n",
       1,
       {}},
      {"chord_sus4",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nA| Csus4 |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:6: error: chord character missing (bar 1)\n"
       " A| Csus4 |\n"
       "      ^\n"
       "song.kzt:2:6: note: there is no suspended chord here; write C, the nearest "
       "(the qualities are M minor, S seventh, N minor seventh, I diminished, U augmented); or "
       "keep it and put .chords modern in the header\n"
       "song.kzt:2:7: error: chord character missing (bar 1)\n"
       " A| Csus4 |\n"
       "       ^\n"
       "song.kzt:2:8: error: unknown auto-bass character \"4\" (bar 1)\n"
       " A| Csus4 |\n"
       "        ^\n",
       1,
       {}},
      {"chord_fault_once_for_reused_bar",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 | 1 2 3 4 |\nA| C x |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:6: error: unknown auto-bass character \"X\" (bar 1)\n"
       " A| C x |\n"
       "      ^\n",
       1,
       {}},
      {"chord_degree_line",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 |\nAR| 1 C |\n"}, {"POP.BCD", kPop}},
       "    Auto bass/chord POP.BCD\n"
       "song.kzt:2:7: error: unknown auto-bass character \"C\" (bar 1)\n"
       " AR| 1 C |\n"
       "       ^\n",
       1,
       {}},
      {"unknown_line",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nTempo: slow\n"}},
       "song.kzt:2:1: error: unknown line ID\n"
       " Tempo: slow\n"
       " ^\n"
       "song.kzt:2:1: note: a score line begins with its voice, M1 to M12, or with A or AR for the "
       "chords; free text may hold '|' or ':' only after a ';'\n",
       1,
       {}},
      {"wrong_beat_count",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |  1 2 3. |\n"}},
       "song.kzt:1:16: warning: wrong beat count (bar 2)\n"
       " M1| 1 2 3 4 |  1 2 3. |\n"
       "                ^\n"
       "song.kzt:1:16: note: counted 3 1/2 quarter notes (84 ticks), expected 4 quarter notes (96 "
       "ticks)\n",
       0,
       {"SONG.THM"}},
      {"copy_range",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", ".copy M3 M1\nM1| 1 2 3 4 |\n"}},
       "song.kzt:1:7: warning: .copy parameter error\n"
       " .copy M3 M1\n"
       "       ^\n"
       "song.kzt:1:7: note: write the range as .copy M2 M4: two voices from M1 to M12, the first "
       "not above the second\n",
       0,
       {"SONG.THM"}},
      {"owned_chord_voices",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nM7| 1 2 3 4 |\n"}},
       "song.kzt:2:1: fatal error: M6-M9 used with chord on\n"
       " M7| 1 2 3 4 |\n"
       " ^\n"
       "song.kzt:2:1: note: a header line .xchord turns the generator of these voices off, so that "
       "they can be written by hand\n",
       1,
       {}},
      {"owned_rhythm_voice",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nM10| X X X X |\n"}},
       "song.kzt:2:1: fatal error: M10 used with rythm on\n"
       " M10| X X X X |\n"
       " ^\n"
       "song.kzt:2:1: note: a header line .xrythm turns the generator of these voices off, so that "
       "they can be written by hand\n",
       1,
       {}},
      {"owned_bass_voices",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nm12| 1 |\n"}},
       "song.kzt:2:1: fatal error: M11/M12 used with bass on\n"
       " m12| 1 |\n"
       " ^\n"
       "song.kzt:2:1: note: a header line .xbass turns the generator of these voices off, so that "
       "they can be written by hand\n",
       1,
       {}},
      {"style_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |[T=3/4, R=rock] 1 2 3 |\n"}},
       "    Auto bass/chord ROCK.BCD\n"
       "song.kzt:1:24: fatal error: open ROCK.BCD error\n"
       " M1| 1 2 3 4 |[T=3/4, R=rock] 1 2 3 |\n"
       "                        ^\n"
       "song.kzt:1:24: note: looked for as ROCK.BCD\n"
       "song.kzt:1:24: note: kztr --styles lists the styles there are\n",
       1,
       {}},
      {"style_line_too_long",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=pop] 1 2 3 4 |\n"},
        {"Pop.bcd", "B| 1 5 1 5 |\n; " + std::string(87, 'x') + "\n"}},
       "    Auto bass/chord POP.BCD\n"
       "Pop.bcd:2:89: fatal error: score line too long\n"
       " ; " +
           std::string(87, 'x') + "\n" + std::string(89, ' ') + "^\n",
       1,
       {}},
      {"style_bracket_missing",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=pop] 1 2 3 4 |\n"},
        {"POP.BCD", "B| 1 5 1 5 |\n  C [I=5 | z z z z |\n"}},
       "    Auto bass/chord POP.BCD\n"
       "POP.BCD:2:5: fatal error: enclosing \"]\" charater missing\n"
       "   C [I=5 | z z z z |\n"
       "     ^\n",
       1,
       {}},
      {"style_settings_too_long",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1|[R=pop] 1 2 3 4 |\n"}, {"POP.BCD", fourSettingsLines}},
       "    Auto bass/chord POP.BCD\n"
       "POP.BCD:4:3: fatal error: style settings too long\n"
       " B [" +
           std::string(70, 'I') +
           "] | 1 |\n"
           "   ^\n",
       1,
       {}},
      {"score_missing",
       {"--diagnostics=gnu", "SONG"},
       {},
       "kztr: error: Open SONG.KZT error\n",
       1,
       {}},
      {"score_line_too_long",
       {"--diagnostics=gnu", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 |\nM1|" + nineBars + "\nA| C |\n"}},
       "song.kzt:2:89: error: Score line exceed 90 character\n"
       " M1|" +
           nineBars.substr(0, 86) + "\n" + std::string(89, ' ') + "^\n" +
           "song.kzt:2:89: note: a score line holds at most 88 characters\n",
       1,
       {}},
      {"chord_fault_plain_layout",
       {"SONG"},
       {{"song.kzt", "M1|[R=POP] 1 2 3 4 | 1 2 3 4 |\nA| C x |\n"}, {"POP.BCD", kPop}},
       "Reading SONG.KZT... Line #  2\n"
       "\n"
       "    Auto bass/chord POP.BCD\n"
       "\r    Line 1 (Bar 1) : unknown auto-bass character \"X\".\n"
       "\r    Line 1 (Bar 1) : unknown auto-bass character \"X\".\n"
       "\r    Line 1 (Bar 2) : unknown auto-bass character \"X\".\n"
       "\r    Line 1 (Bar 2) : unknown auto-bass character \"X\".\n",
       1,
       {}},
      {"midi_after_compile",
       {"--diagnostics=gnu", "--midi", "SONG"},
       {{"song.kzt", "M1| 1 2 3 4 | 1 2 3 |\nM2| 1 2 3 4 | 1 2 3 | 9 |\n"}},
       "song.kzt:1:15: warning: wrong beat count (bar 2)\n"
       " M1| 1 2 3 4 | 1 2 3 |\n"
       "               ^\n"
       "song.kzt:1:15: note: counted 3 quarter notes (72 ticks), expected 4 quarter notes (96 "
       "ticks)\n"
       "song.kzt:2:23: warning: unknown character \"9\" (bar 3)\n"
       " M2| 1 2 3 4 | 1 2 3 | 9 |\n"
       "                       ^\n"
       "    MIDI file SONG.MID: 3 tracks, 14 notes, 0:04\n",
       0,
       {"SONG.MID", "SONG.THM"}},
      {"play_warnings",
       {"--diagnostics=gnu", "--play", "TUNE"},
       {{"tune.thm", "M1| 1 2 3 4 | 9 [V=300] 1 2 3 |\nM2| 1 2 3 4 | 1 2 3 4 | 5 |\n"}},
       "tune.thm:1:15: warning: unknown character \"9\" (bar 2)\n"
       " M1| 1 2 3 4 | 9 [V=300] 1 2 3 |\n"
       "               ^\n"
       "tune.thm:1:18: warning: parameter value out of range \"V\" (bar 2)\n"
       " M1| 1 2 3 4 | 9 [V=300] 1 2 3 |\n"
       "                  ^\n"
       "tune.thm:2:25: warning: no slot to play this bar in (bar 3)\n"
       " M2| 1 2 3 4 | 1 2 3 4 | 5 |\n"
       "                         ^\n"
       "    MIDI file TUNE.MID: 3 tracks, 14 notes, 0:04\n",
       0,
       {"TUNE.MID"}},
  };
  for (const RunCase& c : cases) {
    test::MemoryRun run;
    // The files have to be in place before the run starts, since the command line reads them at
    // once. The same map is passed to filesBeside afterwards to tell supplied files from new ones.
    run.put(c.files);
    run.run(c.args);
    // The row name is printed on a mismatch, because the rows share these three checks and the
    // line number alone would not tell them apart.
    EXPECT_EQ(run.printed(), c.out) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.filesBeside(c.files), c.left) << c.name;
  }
}

TEST(GnuLayout, FaultsOfTheDiskAreProgramMessages) {
  test::MemoryRun unwritable;
  unwritable.fs.files["song.kzt"] = "M1| 1 2 3 4 |\n";
  // With a limit of zero the first write already fails. The file was created by then, so this ends
  // as a fatal error, whereas a file that cannot be created gives an ordinary error. Both end with
  // status 1.
  unwritable.fs.faults.writeFailsAfter = 0;
  EXPECT_EQ(unwritable.run({"--diagnostics=gnu", "SONG"}), 1);
  EXPECT_EQ(unwritable.printed(), "kztr: fatal error: Write file error\n");

  test::MemoryRun uncreatable;
  uncreatable.fs.files["song.kzt"] = "M1| 1 2 3 4 |\n";
  uncreatable.fs.faults.createFails = true;
  // The option stands behind the score name here and in front of it above, so both orders have to
  // select the GNU layout.
  EXPECT_EQ(uncreatable.run({"SONG", "--diagnostics=gnu"}), 1);
  EXPECT_EQ(uncreatable.printed(), "kztr: error: Error in creating SONG.THM\n");
}

TEST(GnuLayout, ARunThatGoesWellPrintsNothing) {
  test::MemoryRun run;
  run.fs.files["song.kzt"] = "M1| 1 2 3 4 |\nA| C |\n";
  EXPECT_EQ(run.run({"--diagnostics=gnu", "SONG"}), 0);
  // The plain layout prints a progress line while reading, as the row chord_fault_plain_layout
  // shows. In the GNU layout even that must be absent, so that output means there is something to
  // report.
  EXPECT_EQ(run.printed(), "");
  // The banner is recorded apart from the text that printed() returns, so the check before this
  // one would not notice it.
  EXPECT_EQ(run.fs.banner, "") << "no banner either";
  EXPECT_TRUE(run.has("SONG.THM"));
}

}  // namespace
}  // namespace kztr
