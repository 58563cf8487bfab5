/*
 * Drives the header stage of a score against a run held in memory: single directive lines first,
 * then the `.copy` range, then the walk over a header's lines. Each case opens the output before
 * the call, because lines that are passed on are written there. The results are read back from the
 * run's options, its output and its printed messages.
 */
#include "score/header.h"

#include <gtest/gtest.h>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(RunDirective, WordsMatchByPrefixWithoutRegardToCase) {
  struct Case {
    const char* line;
    bool bass, chord, rhythm, letters;
    const char* written;
  };
  // A bare "." or ".x" already matches the bass word, while ".xc" is enough for chords.
  // ".xbassoon" runs past the word, so it counts as no match: it is written out and letter notes
  // are expected on.
  const Case cases[] = {
      {".XBASS", false, true, true, false, ""},
      {".x", false, true, true, false, ""},
      {".", false, true, true, false, ""},
      {".xc", true, false, true, false, ""},
      {".xRyThM", true, true, false, false, ""},
      {".xbassoon", true, true, true, true, ".xbassoon\n"},
      {".tempo 120", true, true, true, true, ".tempo 120\n"},
      {".line5", true, true, true, true, ".line5\n"},
  };
  for (const Case& c : cases) {
    // A fresh run for each row keeps the options one directive switched from reaching the next.
    test::MemoryRun run;
    run.openOutput();
    runDirective(run.st, c.line);
    EXPECT_EQ(run.st.options.bassOn, c.bass) << c.line;
    EXPECT_EQ(run.st.options.chordOn, c.chord) << c.line;
    EXPECT_EQ(run.st.options.rhythmOn, c.rhythm) << c.line;
    EXPECT_EQ(run.st.options.letterNotes, c.letters) << c.line;
    EXPECT_EQ(run.output(), c.written) << c.line;
  }
}

// The directives of the notation beyond the plain language are whole words: they turn on
// their form, are kept for the player, and leave letter-name notes off; a shorter or longer
// word, or `.chords` with another word, reads as it always has.
TEST(RunDirective, NotationFormsByTheirWholeWords) {
  struct Case {
    const char* line;
    ScoreForms forms;
    bool letters;
  };
  const ScoreForms none;
  // The flags stand in the order modernChords, ties, pickup, lyrics, minor. Case, doubled spaces
  // and a trailing space make no difference to a match.
  const Case cases[] = {
      {".chords modern", {true, false, false, false, false}, false},
      {".CHORDS  Modern ", {true, false, false, false, false}, false},
      {".ties", {false, true, false, false, false}, false},
      {".Pickup", {false, false, true, false, false}, false},
      {".lyrics", {false, false, false, true, false}, false},
      {".minor", {false, false, false, false, true}, false},
      {".modern", {true, true, true, true, true}, false},
      {".chords", none, true},
      {".chords old", none, true},
      {".ch", none, true},
      {".tie", none, true},
      {".tiesx", none, true},
      {".lyric", none, true},
      {".moder", none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::MemoryRun run;
    run.openOutput();
    runDirective(run.st, c.line);
    EXPECT_EQ(run.st.options.forms.modernChords, c.forms.modernChords);
    EXPECT_EQ(run.st.options.forms.ties, c.forms.ties);
    EXPECT_EQ(run.st.options.forms.pickup, c.forms.pickup);
    EXPECT_EQ(run.st.options.forms.lyrics, c.forms.lyrics);
    EXPECT_EQ(run.st.options.forms.minor, c.forms.minor);
    EXPECT_EQ(run.st.options.letterNotes, c.letters);
    EXPECT_EQ(run.output(), std::string(c.line) + "\n") << "kept for the player";
    // directiveOf must agree with runDirective: it gives kForms exactly for the rows that expect
    // some form on.
    EXPECT_EQ(directiveOf(c.line) == Directive::kForms, c.forms.any());
  }
}

TEST(ParseCopyRange, RangesAndErrors) {
  struct Case {
    const char* line;
    int first, last;
    bool error;
  };
  // No voice lies past M12.
  const Case cases[] = {
      {".copy M1 M3", 1, 3, false},       {".copy m1-m3", 1, 3, false},
      {".c M 2 M 5", 2, 5, false},        {".copy M3 M1", 0, 0, true},
      {".copy M1", 0, 0, true},           {".copy", 0, 0, true},
      {".copy M0 M3", 0, 0, true},        {".copy Mx My", 0, 0, true},
      {".copy M1 M12", 1, 12, false},     {".copy M1 M13", 0, 0, true},
      {".copy M1 M99999999", 0, 0, true},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.openOutput();
    runDirective(run.st, c.line);
    // A refused range leaves both ends at 0, so the good first half of ".copy M1 M13" is not kept.
    EXPECT_EQ(run.st.options.copyFirst, c.first) << c.line;
    EXPECT_EQ(run.st.options.copyLast, c.last) << c.line;
    EXPECT_EQ(run.printed(), c.error ? ".copy parameter error\n" : "") << c.line;
    // A `.copy` line is not passed on to the output, whether its range is accepted or refused.
    EXPECT_EQ(run.output(), "") << c.line;
  }
}

TEST(WalkHeader, CopiesTextRunsDirectivesStopsAtFirstSeparator) {
  test::MemoryRun run;
  run.openOutput();
  // The walk ends at index 4, "; Key: C", whose colon counts here although it follows a semicolon.
  // The indented ".xrythm" is copied as text and leaves rhythm on, because its dot is not the
  // first character.
  run.setScore({"My tune", ".xbass", "", "  .xrythm", "; Key: C", ".xchord", "M1|1|"});
  EXPECT_EQ(walkHeader(run.st), 4u);
  EXPECT_EQ(run.output(), "My tune\n\n  .xrythm\n");
  EXPECT_FALSE(run.st.options.bassOn);
  EXPECT_TRUE(run.st.options.rhythmOn);
  EXPECT_TRUE(run.st.options.chordOn);  // after the header's end it is not run
}

TEST(WalkHeader, ScoreWithoutScoreLines) {
  test::MemoryRun run;
  run.openOutput();
  run.setScore({"only", "text"});
  // With no separator in any line the walk reaches the end, having copied all the text.
  EXPECT_EQ(walkHeader(run.st), kNoLine);
  EXPECT_EQ(run.output(), "only\ntext\n");
}

}  // namespace
}  // namespace kztr
