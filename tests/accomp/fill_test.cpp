/*
 * Drives the bar filler that bass, chords and rhythm share, and compares the voice text and the
 * state left for the next bar. The notes, marks and dots of a pattern bar use up the bar's ticks,
 * 24 for a plain note. When the pattern bar runs out, the next one in the cycle goes on filling;
 * when the time runs out, the rest of the pattern bar is dropped. Tables fix exact texts, while
 * random patterns check that odd input ends and that bars kept for reuse match bars filled anew.
 * The replay tests run the three kinds in the order in which they share the chord state.
 */
#include "accomp/fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "accomp/bass.h"
#include "accomp/chords.h"
#include "accomp/patterns.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Rhythm bars show the loop itself: the rhythm token action copies each character to M10.
std::string rhythmBars(const char* text, std::vector<int> counts) {
  test::MemoryRun run;
  run.style(kRhythm, {text});
  // All counts go through one run, so each bar goes on in the pattern cycle after the one before
  // it.
  for (int count : counts) run.bar(kRhythm, true, false, count, kKeyOfC);
  return run.voice(kM10);
}

// T takes two thirds and each slash halves, rounding down, so 12T/// goes 24, 16, 8, 4, 2. Those
// two notes use 4 ticks and 3 4 5 bring the bar to 76; the pattern starts over, 12T/// brings it
// to 80, and 3 ends it. A note of 2 ticks is marked /// without T.
TEST(FillBar, TokensMarksAndDots) {
  struct Case {
    const char* text;  // stored pattern line
    std::vector<int> counts;
    const char* expected;
  };
  // A note is written whenever any time is left, even if it overruns: with 30 ticks, 1 takes 24
  // and 2 still starts in the last 6. A dot has to fit: after 1 2 3 4 the dot of 12 is written in
  // a bar of 108, but at 96 only a bare mark remains. Neighbours of equal length share one mark,
  // so 2/ 3/ becomes 23/.
  const Case cases[] = {
      {"| 1 2/ 3/ 4 5 |", {96}, "1 23/ 45|"},
      {"| 1/ 2/ 3 4 5 |", {96}, " 12/ 345|"},
      {"| 123T 4 5 |", {96}, " 123T 45|"},
      {"| 123T/ 456T/ 7 0 |", {96}, " 123456T/ 70|"},
      {"| 1234// 5 6 7 |", {96}, " 1234// 567|"},
      {"| 1. 2/ 3 4 |", {96}, "1. 2/ 34|"},
      {"| 1./ 2// 3 4 5 |", {96}, " 1./ 2// 345|"},
      {"| 1/. 2// 3 4 5 |", {96}, " 1/ . 2// 345 1/ |"},
      {"| 1 2 3 4. |", {96}, "1234 / |"},
      {"| 1 2 3 4. |", {108}, "1234.|"},
      {"| 1 2 3.4 5 |", {78}, "123 4 |"},
      {"| 1 2 3. 4 5 |", {78}, "123  4|"},
      {"| 1 2 3 4/ 5/ |", {84}, "123 4/ |"},
      {"| 1 2 3 4 |", {30}, "12|"},
      {"| 1 2 3 4 |", {120}, "12341|"},
      {"| 12345 | 6 7 0- |", {96, 96}, "1234|670-|"},
      {"| 1 2 3 | 4 5 6 7 | 0 0 0 0 |", {96, 96}, "1234|0000|"},
      {"| 12T/// 3 4 5 |", {96}, " 12/// 345 12/// 3|"},
      {"| 1 t 2 3 4 |", {96}, "1234|"},
      {"| 1t 2 3 4 |", {96}, " 1T 234 1T |"},
      {"| T1 2 3 4 |", {96}, "1234|"},
      {"|/1 2 3 4 |", {96}, "1234|"},
      {"| 1/T 2 3 4 5 |", {96}, " 1/ 2345|"},
      {"| 1.. 2 3 4 |", {96}, "1..234|"},
      {"| A1 +2 %3 4 |", {96}, "A1+2%34|"},
      // Halving stops at 1 tick: five slashes, or T and four, leave a note of 1 tick.
      {"| 1///// 2 3 4 |", {96}, " 1//// 234 1//// 2|"},
      {"| 1T//// 2 3 4 |", {96}, " 1//// 234 1//// 2|"},
      {"| 1////////// 2 3 4 |", {96}, " 1//// 234 1//// 2|"},
      // A token longer than 15 characters is kept whole.
      {"| XXXXXXXXXXXXXXXXXXXX// |", {120}, " XXXXXXXXXXXXXXXXXXXX// |"},
      // A dot on a 1-tick note is worth nothing and always fits.
      {"| 1 2 3 4.T//// 5 |", {96}, "123 4.//// 5|"},
      // A character that takes no time may carry a dot, which takes time all the same.
      {"| A.1 2 3 4 |", {96}, "A.1234|"},
      // Dots inside a token, opening one and ending one.
      {"| 1.2 .3 4./ |", {96, 96}, "1.2.3 4/ // |1.2.3 4/ // |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rhythmBars(c.text, c.counts), c.expected);
  }
}

TEST(FillBar, RestsWithoutAStyle) {
  struct Case {
    int count;
    const char* expected;
  };
  // Rests go in longest first, in lengths of 24, 12, 6 and 3, and a remainder below 3 is dropped:
  // 93 is 3 * 24 + 12 + 6 + 3, while 23 gives 12 + 6 + 3 and loses 2. A negative count still
  // closes the bar.
  const Case cases[] = {
      {96, "0000|"},
      {84, "000 0/|"},
      {90, "000 0/ 0//|"},
      {93, "000 0/ 0// 0///|"},
      {23, " 0/ 0// 0///|"},
      {5, " 0///|"},
      {2, "|"},
      {120, "00000|"},
      {-24, "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    test::MemoryRun run;
    run.bar(kChord, false, false, c.count, kKeyOfC);
    run.bar(kBass, false, false, c.count, kKeyOfC);
    run.bar(kRhythm, false, false, c.count, kKeyOfC);
    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(run.voice(v), c.expected) << v;
    // The flag is set for all kinds even where no rest fitted, as with 2 and -24.
    for (const MarkState& marks : run.st.voices.marks) EXPECT_TRUE(marks.restFilled);
  }
}

// An unplayable list is filled like a missing style, and the chord bar stays unread: reading Bb
// would have moved chordPos off 0. M10 is not checked because no rhythm bar is filled here.
TEST(FillBar, UnplayableListIsRestsAndReadsNoChords) {
  test::MemoryRun run;
  run.style(kChord, {"| z z z z |"});
  run.style(kBass, {"| 1 5 1 5 |"});
  run.st.style.patterns[kChord].playable = false;
  run.st.style.patterns[kBass].playable = false;
  run.chordBar("Bb");
  run.bar(kBass, true, false, 96, kKeyOfC);
  run.bar(kChord, true, false, 96, kKeyOfC);
  for (int v : {kM6, kM7, kM8, kM9, kM11, kM12}) EXPECT_EQ(run.voice(v), "0000|") << v;
  EXPECT_EQ(run.st.chord.chordPos, 0u);
  EXPECT_EQ(run.printed(), "");
  EXPECT_EQ(run.st.chord.chordRoot, kKeyOfC);
}

// With no character that takes time, a search for the next note could circle the list for ever, so
// the filler has to give up and turn the whole count into rests. T, t and / without a note before
// them count as nothing.
TEST(FillBar, ListWithoutDurationCharactersEnds) {
  struct Case {
    PatternKind kind;
    std::vector<const char*> texts;
    int count;
    int voice;
    const char* expected;
  };
  const Case cases[] = {
      {kRhythm, {"|||"}, 96, kM10, "0000|"},
      {kRhythm, {"| T / t |", "|//|"}, 96, kM10, "0000|"},
      {kChord, {}, 84, kM6, "000 0/|"},
      {kBass, {"|"}, 96, kM12, "0000|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.empty() ? "no line" : c.texts.front());
    test::MemoryRun run;
    // Puts an empty list in force before any line is added, so the case without lines still runs
    // with a style loaded.
    run.style(c.kind, {});
    for (const char* text : c.texts) {
      addPatternText(run.st.style.patterns[c.kind], text);
    }
    run.bar(c.kind, true, false, c.count, kKeyOfC);
    EXPECT_EQ(run.voice(c.voice), c.expected);
    EXPECT_TRUE(run.st.voices.marks[c.kind].restFilled);
  }
}

TEST(FillBar, ListOfCharactersThatTakeNoTimeEndsInRests) {
  test::MemoryRun run;
  run.style(kChord, {"| A b + |"});
  run.chordBar("C");
  run.bar(kChord, true, false, 96, kKeyOfC);
  const std::string& m6 = run.voice(kM6);
  // Three copied characters and the five of 0000| make 8, the shortest text that can pass. The
  // check also keeps size() - 5 below from wrapping round.
  ASSERT_GE(m6.size(), 8u);
  EXPECT_EQ(m6.substr(0, 3), "Ab+");
  EXPECT_EQ(m6.substr(m6.size() - 5), "0000|");
  // Only copied characters may stand before the closing rests; how often they repeat is left open.
  EXPECT_EQ(m6.find_first_not_of("Ab+"), m6.size() - 5);
  EXPECT_EQ(run.voice(kM9), m6);
}

// Odd pattern texts, bar lengths and chord bars: every bar ends, closed by '|', and its
// text stays within what its notes, marks and copied characters can account for.
TEST(FillBar, EndsOnOddPatterns) {
  const std::string alphabet = "|: zZ01-57XxTt/./A#+";
  const std::string chordAlphabet = " CGamS#@7";
  std::minstd_rand random(7);
  auto pick = [&](const std::string& from, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += from[random() % from.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    test::MemoryRun run;
    PatternKind kind = static_cast<PatternKind>(round % kKindCount);
    run.style(kind, {});
    for (int line = 0, lines = 1 + static_cast<int>(random() % 3); line < lines; ++line) {
      std::string text = "|" + pick(alphabet, static_cast<int>(random() % 24));
      addPatternText(run.st.style.patterns[kind], text);
    }
    // Gives -24 to 215 ticks, so negative and zero lengths are tried too.
    int count = static_cast<int>(random() % 240) - 24;
    std::string chordBar = pick(chordAlphabet, static_cast<int>(random() % 8));
    run.chordBar(chordBar.c_str());
    run.bar(kind, true, random() % 2 == 0, count, static_cast<int8_t>(1 + random() % 13));
    for (int v = 0; v < kVoiceCount; ++v) {
      const std::string& text = run.voice(v);
      // A pass writes only the voices of its own kind; the others stay empty, without even a bar
      // line.
      if (text.empty()) continue;
      EXPECT_EQ(text.back(), '|');
      EXPECT_LT(text.size(), 1000u) << "kind " << kind << " count " << count;
    }
  }
}

// A bar written again from the bar kept for its state leaves the voices and every state
// that the next bar reads as filling it anew does: the same pattern lists and chord bars,
// once with the kept bars and once with every lookup paused. The keys change, and a bar in
// another key may be one kept before; every fourth piece names its chords as lead sheets
// do, with slash basses over the same roots.
TEST(FillBar, BarsFilledAgainAreTheBarsFilledAnew) {
  const std::string alphabet = "|:  zZ0157-XA+_T/.";
  const std::vector<const char*> chordBars = {" C G ",  " AM ", " F GS ",  " DM ", "",
                                              " C7 Bb", " G",   " EM AM ", " Q C "};
  const std::vector<const char*> slashBars = {" C/E G ", " C/G G ", " C G ",   " Am/C ",
                                              " Am ",    " D/F# ",  " G7/B C", " F/A G/B "};
  // 96 stands three times and so is drawn about three times in eight, which makes it likelier that
  // a state comes round again.
  const int counts[] = {96, 96, 96, 72, 84, 48, 120, 30};
  std::minstd_rand random(11);
  auto pick = [&](const std::string& from, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += from[random() % from.size()];
    return text;
  };
  int hits = 0;
  for (int piece = 0; piece < 40; ++piece) {
    test::MemoryRun kept;
    test::MemoryRun anew;
    const bool modern = piece % 4 == 3;
    kept.st.options.forms.modernChords = anew.st.options.forms.modernChords = modern;
    const std::vector<const char*>& pieceBars = modern ? slashBars : chordBars;
    for (PatternKind kind : {kBass, kChord, kRhythm}) {
      // Mostly plain patterns, which repeat; now and then odd ones.
      std::vector<std::string> lines;
      if (random() % 3 == 0) {
        for (int n = 1 + static_cast<int>(random() % 2); n > 0; --n) {
          lines.push_back("|" + pick(alphabet, 4 + static_cast<int>(random() % 20)));
        }
      } else {
        lines = {kind == kChord  ? "| z z z z | z z/ z/ z z |"
                 : kind == kBass ? "| 1 5 1 5 | 1 3 5 3 | 1 1/ 5 5/ |"
                                 : "| X X X X | XX/ XX/ X X |"};
      }
      for (test::MemoryRun* run : {&kept, &anew}) {
        run->style(kind, {});
        for (const std::string& line : lines) {
          addPatternText(run->st.style.patterns[kind], line);
        }
      }
    }
    for (int bar = 0; bar < 300; ++bar) {
      // Everything random is drawn before the loop over the two runs, so that both fill the same
      // bar. A draw inside that loop would set them apart and make the comparisons below
      // meaningless.
      const char* chordBar = pieceBars[random() % pieceBars.size()];
      const int count = counts[random() % std::size(counts)];
      const auto key = static_cast<int8_t>(random() % 4 == 0 ? 1 + random() % 12 : kKeyOfC);
      const bool relative = random() % 8 == 0;
      // Now and then the style is selected again, and its lists read from their start.
      const bool restart = random() % 16 == 0;
      for (test::MemoryRun* run : {&kept, &anew}) {
        if (restart) {
          for (PatternList& list : run->st.style.patterns) restartPatternList(list);
        }
        run->chordBar(chordBar);
        for (PatternKind kind : {kBass, kChord, kRhythm}) {
          FilledBars& bars = run->st.style.patterns[kind].program.filled;
          // Set again before each pass, so lookups stay off whatever the pass does to the field.
          if (run == &anew) bars.paused = UINT32_MAX;
          const uint32_t found = bars.found;
          run->bar(kind, true, relative, count, key);
          if (run == &kept && bars.found != found && bars.found != 0) ++hits;
        }
      }
      // State is compared after every bar, because a wrong reading position or octave level may
      // not show in the text until later. Voices and reports pile up over the piece and are
      // compared once at its end.
      ASSERT_EQ(kept.st.style.patternCharsRead, anew.st.style.patternCharsRead) << bar;
      ASSERT_EQ(kept.st.style.tokenTicks, anew.st.style.tokenTicks) << bar;
      ASSERT_EQ(kept.st.style.patternBar, anew.st.style.patternBar) << bar;
      ASSERT_EQ(kept.st.chord.chordRoot, anew.st.chord.chordRoot) << bar;
      ASSERT_EQ(kept.st.chord.chordType, anew.st.chord.chordType) << bar;
      ASSERT_EQ(kept.st.chord.chordBass, anew.st.chord.chordBass) << bar;
      for (int kind = 0; kind < kKindCount; ++kind) {
        const PatternList& a = kept.st.style.patterns[kind];
        const PatternList& b = anew.st.style.patterns[kind];
        ASSERT_EQ(a.nextBar, b.nextBar) << bar;
        ASSERT_EQ(a.readLine, b.readLine) << bar;
        ASSERT_EQ(a.readPos, b.readPos) << bar;
        ASSERT_EQ(a.onProgram, b.onProgram) << bar;
        ASSERT_EQ(a.atStart, b.atStart) << bar;
        ASSERT_EQ(kept.st.voices.marks[kind].groupTicks, anew.st.voices.marks[kind].groupTicks);
        ASSERT_EQ(kept.st.voices.marks[kind].restFilled, anew.st.voices.marks[kind].restFilled);
      }
      for (std::size_t v = 0; v < 4; ++v) {
        ASSERT_EQ(kept.st.voices.chordOctaves[v].currentLevel,
                  anew.st.voices.chordOctaves[v].currentLevel);
        ASSERT_EQ(kept.st.voices.chordOctaves[v].wantedLevel,
                  anew.st.voices.chordOctaves[v].wantedLevel);
      }
      for (std::size_t v = 0; v < 2; ++v) {
        ASSERT_EQ(kept.st.voices.bassOctaves[v].currentLevel,
                  anew.st.voices.bassOctaves[v].currentLevel);
        ASSERT_EQ(kept.st.voices.bassOctaves[v].wantedLevel,
                  anew.st.voices.bassOctaves[v].wantedLevel);
      }
    }
    for (int v = 0; v < kVoiceCount; ++v) ASSERT_EQ(kept.voice(v), anew.voice(v)) << v;
    ASSERT_EQ(kept.printed(), anew.printed());
  }
  // Many bars of the plain patterns repeat a state before them.
  EXPECT_GT(hits, 40 * 300 / 2);
}

TEST(GroupMark, MarkOfTheFinishedGroup) {
  struct Case {
    int group;
    const char* mark;
  };
  // T is given at exactly 16, 8 and 4 ticks. Lengths between get a plain mark: 18 is marked like
  // 24, 14 like 12 and 5 like 6. A group of zero or negative length gets no mark at all.
  const Case cases[] = {
      {24, " "},   {16, "T "},  {12, "/ "},  {8, "T/ "},   {6, "// "},
      {4, "T// "}, {3, "/// "}, {2, "/// "}, {1, "//// "}, {18, " "},
      {14, "/ "},  {48, " "},   {5, "// "},  {0, ""},      {-6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(groupMark(c.group), c.mark) << c.group;
}

// The two runs of the compile loop, generator by generator: bass, then chords with the
// chord state put back after the bass, then rhythm.
std::vector<std::string> compileTwoBars(test::MemoryRun& run) {
  for (const char* chordBar : {" C ", " G "}) {
    run.chordBar(chordBar);
    // The bass pass reads the chord bar and can change root and type. Putting both back and
    // setting the chord bar again lets the chord pass start from the same chord and read the same
    // symbols.
    int8_t root = run.st.chord.chordRoot;
    uint8_t type = run.st.chord.chordType;
    run.bar(kBass, run.st.style.styleLoaded, false, 96, run.st.bar.key);
    run.st.chord.chordRoot = root;
    run.st.chord.chordType = type;
    run.chordBar(chordBar);
    run.bar(kChord, run.st.style.styleLoaded, false, 96, run.st.bar.key);
    run.bar(kRhythm, run.st.style.styleLoaded, false, 96, run.st.bar.key);
  }
  return {run.voice(kM6),  run.voice(kM7),  run.voice(kM8), run.voice(kM9),
          run.voice(kM10), run.voice(kM11), run.voice(kM12)};
}

TEST(CompileLoopReplay, WithoutAStyleEveryLineIsRests) {
  test::MemoryRun run;
  EXPECT_EQ(compileTwoBars(run), std::vector<std::string>(7, "0000|0000|"));
  EXPECT_EQ(run.printed(), "");
}

TEST(CompileLoopReplay, WithAStyle) {
  test::MemoryRun run;
  run.style(kBass, {"| 1 5 1 5 |"});
  run.style(kChord, {"| z z z z |"});
  run.style(kRhythm, {"| X X X X |"});
  // Over G the bass pattern 1 5 1 5 becomes 5 +2 _5 +2: the fifth of G is the high 2, so each
  // return to the root needs a _. M12 plays the first bar an octave below M11, shown by its one
  // opening sign.
  EXPECT_EQ(compileTwoBars(run),
            (std::vector<std::string>{"1111|5555|", "3333|7777|", "5555|+2222|", "+1111|5555|",
                                      "XXXX|XXXX|", "1515|5+2_5+2|", "_1515|5+2_5+2|"}));
  EXPECT_EQ(run.st.chord.chordRoot, 12);
  EXPECT_EQ(run.printed(), "");
}

TEST(FillBarRhythm, PatternBarsCopiedWithTheirMarks) {
  struct Case {
    const char* text;  // stored rhythm pattern line
    std::vector<int> counts;
    const char* expected;
  };
  // Only characters that take time count against the bar: in y 8 9 z w, the y and w fill 48 ticks
  // while 8, 9 and z are copied free. At 84 ticks seven notes of 12 fit exactly, but of the plain
  // X the fourth starts at 72 and is kept whole.
  const Case cases[] = {
      {"| X XX/ X X |", {96}, "X XX/ XX|"},
      {"| x xx/ x x |", {96}, "x xx/ xx|"},
      {"| X+ X X X |", {96}, "X+XXX|"},
      {"| W Y- 0 |", {96}, "WY-0|"},
      {"| XXXX// X X X |", {96}, " XXXX// XXX|"},
      {"| XXXT XXXT |", {96}, " XXXXXXT |"},
      {"| X X X X | XX/ XX/ XX/ XX/ |", {96, 96, 96}, "XXXX| XXXXXXXX/ |XXXX|"},
      {"| XX/ XX/ XX/ XX/ |", {84}, " XXXXXXX/ |"},
      {"| X X X X |", {84}, "XXXX|"},
      {"| X X X X |", {12}, "X|"},
      {"| y 8 9 z w |", {48}, "y89zw|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::MemoryRun run;
    run.style(kRhythm, {c.text});
    for (int count : c.counts) run.bar(kRhythm, true, false, count, kKeyOfC);
    EXPECT_EQ(run.voice(kM10), c.expected);
  }
}

TEST(FillBarRhythm, RestsWithoutAStyle) {
  test::MemoryRun run;
  run.bar(kRhythm, false, false, 96, kKeyOfC);
  run.bar(kRhythm, false, false, 84, kKeyOfC);
  EXPECT_EQ(run.voice(kM10), "0000|000 0/|");
}

TEST(FillBarRhythm, ReadsNoChordSymbols) {
  test::MemoryRun run;
  run.style(kRhythm, {"| X X X X |"});
  // Chord bar, relative chords and key 12 are all set to show that a rhythm bar depends on none of
  // them.
  run.chordBar("Bb C7");
  run.bar(kRhythm, true, true, 96, 12);
  EXPECT_EQ(run.voice(kM10), "XXXX|");
  EXPECT_EQ(run.st.chord.chordPos, 0u);
  EXPECT_EQ(run.printed(), "");
  for (int v : {kM6, kM7, kM8, kM9, kM11, kM12}) EXPECT_EQ(run.voice(v), "") << v;
}

}  // namespace
}  // namespace kztr
