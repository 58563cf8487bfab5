/*
 * Follows THM text on its way to placed bars: readThm, or ThmLineReader a line at a time, cuts it
 * into the lines, bars and chord lines of a PlayScore, and placeBars then works on those lines and
 * gives bars their ticks, slots and starts. Reading therefore has to come before placing.
 * BarCounts is tested apart, as a table that hands out shared counts of bar texts. Expected values
 * are either literals, in which a quarter is 24 ticks and four quarters are 96, or the result of a
 * second route: the compiler's bar cursor, a direct countPlayBar call, or a reader that reuses
 * nothing.
 */
#include "play/reader.h"

#include <gtest/gtest.h>

#include "bar/count.h"
#include "compile/block.h"
#include "play_support.h"

namespace kztr {
namespace {

TEST(ReadThm, VoiceLinesRunsTitleAndHeader) {
  test::MemoryRun run;
  PlayScore score;
  readThm(
      "\n  \n; a comment\n.line5\n  Ode to Joy  \nsecond line\nM2| 1 |\nM12 : 1 :: 2 ; 3 |\n"
      "A | C |\nM1|4\n\nm6|[I=1]%|5|   |\nM13| 1 |\n  M1| 1 |\nM10|1",
      score);
  EXPECT_EQ(score.title, "Ode to Joy");
  EXPECT_TRUE(score.letterNotes);
  EXPECT_EQ(score.masterVoice, 2) << "the voice of the first voice line";
  struct Line {
    int voice;
    uint32_t number;
    std::size_t run;
    bool master;
    std::vector<std::string> bars;
  };
  const Line expected[] = {
      {2, 7, 1, true, {" 1 "}},  {12, 8, 1, false, {" 1 ", " 2 ; 3 "}},
      {1, 10, 2, false, {"4"}},  {6, 12, 3, false, {"[I=1]%", "5", "   "}},
      {10, 15, 4, false, {"1"}},
  };
  // Stops the test on a wrong count, since the loop indexes score.lines by the size of the
  // expected table.
  ASSERT_EQ(score.lines.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const PlayLine& line = score.lines[i];
    EXPECT_EQ(line.voice, expected[i].voice) << i;
    EXPECT_EQ(line.number, expected[i].number) << i;
    EXPECT_EQ(line.run, expected[i].run) << i;
    EXPECT_EQ(line.master, expected[i].master) << i;
    std::vector<std::string> bars;
    for (const PlayBar& bar : line.bars) bars.push_back(bar.text);
    EXPECT_EQ(bars, expected[i].bars) << i;
    // Bars are numbered from 1 within their line, so the bar at index b has number b + 1.
    for (std::size_t b = 0; b < line.bars.size(); ++b) EXPECT_EQ(line.bars[b].number, b + 1);
  }
  EXPECT_EQ(run.printed(), "");
}

// The compiler's master-bar cursor and the player cut every line into the same bars.
TEST(ReadThm, CutsBarsAsTheCompilersBarCursorDoes) {
  const char* const lines[] = {
      "M1| 1 2 3 4 | ; 5 6 7 1 |",
      "M1|| 1 2 ::| 3 4 |:",
      "M1: 1 ; 2 | 3",
      "M1|[R=POP]%|1 2|[T=3/4]|",
      "M1 | ; x |",
      "M1|",
      "M1|:|:",
  };
  for (const char* line : lines) {
    test::MemoryRun run;
    run.openOutput();
    run.setScore({line});
    // The cursor needs this order: the score is set and its first line made current, then
    // walkBlock fills the block that nextBar takes its bars from.
    run.st.reader.currentLine = 0;
    walkBlock(run.st);
    std::vector<std::string> compiled;
    // A string_view owns no characters, so each bar is copied into a string before the next call
    // moves the view on.
    for (std::string_view bar; nextBar(run.st.block, run.st.reader, bar, BarSource::kMaster);) {
      compiled.emplace_back(bar);
    }
    PlayScore score;
    readThm(std::string(line) + "\n", score);
    ASSERT_EQ(score.lines.size(), 1u) << line;
    std::vector<std::string> played;
    for (const PlayBar& bar : score.lines[0].bars) played.push_back(bar.text);
    // Only agreement is checked, not a literal list of bars: a change to how bars are cut has to
    // be made in the compiler and the player alike to pass here.
    EXPECT_EQ(played, compiled) << line;
  }
}

TEST(ReadThm, DirectivesCountOnlyInTheHeaderAndTitlesSkipThem) {
  test::MemoryRun run;
  PlayScore score;
  // The ':' in the comment line ends the header, so the .line5 after it comes too late to switch
  // letters on. Neither line may become the title.
  readThm("; Tempo: slow\n.line5\nM1| c |\n", score);
  EXPECT_FALSE(score.letterNotes) << "a ':' ends the header, as it does for the compiler";
  EXPECT_EQ(score.title, "");
  // The first read left letterNotes false with the same voice line, so true can only come from the
  // .tempo line.
  readThm(".tempo 120\nM1| c |\n", score);
  EXPECT_TRUE(score.letterNotes) << "every directive the compiler copies switches letters on";
}

// The printed page's head: the line after the title is its credit when it stands before the
// first voice line; the style is the first R= of the master voice.
TEST(ReadThm, CreditAndStyle) {
  struct Case {
    const char* thm;
    const char* credit;
    const char* style;
  };
  // In turn: the first R= wins over a later JIG; words after a voice line are no credit, and
  // spaces around names and values are dropped while the case is kept; a directive is no credit,
  // and the master is M2 because it comes first; an empty R= gives an empty style.
  const Case cases[] = {
      {"Ode\nBeethoven\n; a note\nM1|[R=POP,S=100] 1 |\nM1|[R=JIG] 2 |\n", "Beethoven", "POP"},
      {"Ode\nM1| 1 | [ S = 90 , R = waltz ] 2 |\nlater words\n", "", "waltz"},
      {"Ode\n.line5\nM2|[R=ROCK] 1 |\nM1|[R=POP] 1 |\n", "", "ROCK"},
      {"M1|[R=] 1 |\n", "", ""},
  };
  for (const Case& c : cases) {
    PlayScore score;
    readThm(c.thm, score);
    EXPECT_EQ(score.credit, c.credit) << c.thm;
    EXPECT_EQ(score.style, c.style) << c.thm;
  }
}

TEST(PlaceBars, MasterBarsOpenSlotsAndVoicesFollowThem) {
  test::Played played = test::playLines({
      "M1|[R=POP]%| 1 2 3 4 | [T=3/4] | 1 2 3 |",  // slots 0 and 1
      "M6|[I=49]%|1111|111|",
      "M11|1111|",
      "",
      "M11|111|1|",
      "",
      "M1| 1 |",  // slot 2, a block of its own
      "M6|1|",
  });
  // Each start is the sum of the lengths before it: 0, then 96 for four quarters, then 96 + 72 =
  // 168 after the 3/4 bar.
  const std::vector<PlaySlot> slots{{0, 96}, {96, 72}, {168, 24}};
  ASSERT_EQ(played.score.slots.size(), slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(played.score.slots[i].start, slots[i].start) << i;
    EXPECT_EQ(played.score.slots[i].length, slots[i].length) << i;
  }
  // The end is the last slot's start plus its length, 168 + 24.
  EXPECT_EQ(played.score.endTick, 192);
  struct Bar {
    int ticks, slot, startTick, slotTicks;
  };
  // One row for each voice line, blank lines left out. A bar without time takes no slot but still
  // gets the tick reached so far, as [T=3/4] gets 96. The second M11 line has no master in its
  // run, so it goes on in slot 1 where its voice stopped; its last bar finds the block's slots
  // used up and gets kNoSlot at 168, the block's end.
  const std::vector<std::vector<Bar>> bars{
      {{0, kNoSlot, 0, 0}, {96, 0, 0, 96}, {0, kNoSlot, 96, 0}, {72, 1, 96, 72}},
      {{0, kNoSlot, 0, 0}, {96, 0, 0, 96}, {72, 1, 96, 72}},
      {{96, 0, 0, 96}},
      {{72, 1, 96, 72}, {24, kNoSlot, 168, 0}},
      {{24, 2, 168, 24}},
      {{24, 2, 168, 24}},
  };
  ASSERT_EQ(played.score.lines.size(), bars.size());
  for (std::size_t l = 0; l < bars.size(); ++l) {
    const PlayLine& line = played.score.lines[l];
    ASSERT_EQ(line.bars.size(), bars[l].size()) << l;
    for (std::size_t b = 0; b < bars[l].size(); ++b) {
      EXPECT_EQ(line.bars[b].ticks, bars[l][b].ticks) << l << "/" << b;
      EXPECT_EQ(line.bars[b].slot, bars[l][b].slot) << l << "/" << b;
      EXPECT_EQ(line.bars[b].startTick, bars[l][b].startTick) << l << "/" << b;
      EXPECT_EQ(line.bars[b].slotTicks, bars[l][b].slotTicks) << l << "/" << b;
    }
  }
  EXPECT_EQ(played.printed, "\r    Line 5 (Bar 2) : no slot to play this bar in\n")
      << "a chunk stays within the slots of its block";
}

// A chord line alone opens no slot, so the score stays empty and ends at tick 0.
TEST(PlaceBars, NoVoiceLinesNoSlots) {
  test::Played played = test::playLines({"just a title", "A | C |"});
  EXPECT_TRUE(played.score.lines.empty());
  EXPECT_TRUE(played.score.slots.empty());
  EXPECT_EQ(played.score.endTick, 0);
}

TEST(ReadThm, ChordLinesAndBlocksOfScoreLines) {
  PlayScore score;
  readThm("M1| 1 |\nA| C | G |\nM2| 1 |\nx: y\nAR|1|\n\nM1| 2 |\nA R|x|\naR|5 4|", score);
  struct Chords {
    std::size_t block;
    bool degrees;
    std::vector<std::string> bars;
  };
  // A block starts with a master line, so the chord lines before the second M1 are in block 1 and
  // the last is in block 2. AR marks degrees in either case of its letters, but "A R" with a space
  // is no chord line.
  const Chords expected[] = {{1, false, {" C ", " G "}}, {1, true, {"1"}}, {2, true, {"5 4"}}};
  ASSERT_EQ(score.chords.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(score.chords[i].block, expected[i].block) << i;
    EXPECT_EQ(score.chords[i].degrees, expected[i].degrees) << i;
    EXPECT_EQ(score.chords[i].bars, expected[i].bars) << i;
  }
  std::vector<std::size_t> blocks;
  std::vector<std::size_t> runs;
  for (const PlayLine& line : score.lines) {
    blocks.push_back(line.block);
    runs.push_back(line.run);
  }
  EXPECT_EQ(blocks, (std::vector<std::size_t>{1, 1, 2})) << "a chord line and an unknown line "
                                                            "keep their block";
  EXPECT_EQ(runs, (std::vector<std::size_t>{1, 2, 3})) << "but end a run of voice lines";
}

// A bar longer than 16 bits of ticks is placed and played at its length; one past what the
// player can hold is a warning and plays nothing; a line of a voice past M12 is a warning.
TEST(PlaceBars, LongBarsAndVoicesPastTheLast) {
  // 33624 is above 32767, the most a signed 16-bit number holds; a length squeezed into one would
  // come out as -31912.
  std::string held = "M1| 1";
  for (int i = 0; i < 1400; ++i) held += " -";  // 1401 quarters, 33624 ticks
  held += " |";
  // M13 is reported, but M1x is not a voice line at all and passes without a warning, so just the
  // two M1 lines open slots.
  test::Played played = test::playLines({held, "M1| 1 2 3 4 |", "M13| 5 5 5 5 |", "M1x| 1 |"});
  ASSERT_EQ(played.score.slots.size(), 2u);
  EXPECT_EQ(played.score.slots[0].length, 1401 * kQuarterTicks);
  EXPECT_EQ(played.score.slots[1].start, 1401 * kQuarterTicks);
  const std::vector<TimedNote>& notes = played.perf.voices[1].notes;
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[0].length, 1401 * kQuarterTicks);
  EXPECT_EQ(notes[1].start, 1401 * kQuarterTicks);
  EXPECT_EQ(played.printed, "\r    Line 3 : voice past M12 not played\n");

  std::string huge = "M1| 1";
  // With the leading 1 this makes one quarter more than the whole quarters that fit in
  // kMaxPlayBarTicks, so the bar is past the limit whether or not the limit is a multiple of a
  // quarter.
  for (int i = 0; i < kMaxPlayBarTicks / kQuarterTicks; ++i) huge += "-";
  huge += " |";
  test::Played tooLong = test::playLines({huge, "M1| 1 2 3 4 |"});
  // The bar that is too long opens no slot; the one slot and the four notes are the second line's.
  ASSERT_EQ(tooLong.score.slots.size(), 1u);
  EXPECT_EQ(tooLong.perf.voices[1].notes.size(), 4u);
  EXPECT_EQ(tooLong.printed, "\r    Line 1 (Bar 1) : bar too long to play\n");
}

// A bar seen before is counted as it was: text, length, notes, faults and the key letter
// after it, for each of the ways of counting it (letter names and their key, `.ties`).
TEST(BarCounts, ABarCountedAgainCountsAsCountingItDoes) {
  struct Way {
    const char* bar;
    bool letterNotes;
    char keyLetter;
    bool ties;
  };
  // The same text comes back with a different key letter, ties or letter setting, so a table that
  // looked at the text alone would hand out the wrong count.
  const Way ways[] = {
      {" 1 2 3 4 ", false, 'c', false}, {"- 1 2 3", false, 'c', false},
      {"- 1 2 3", false, 'c', true},    {"g a b c", true, 'c', false},
      {"g a b c", true, 'g', false},    {"g a b c", false, 'c', false},
      {"[1=G] g a", true, 'c', false},  {"1 2 . 3", false, 'c', false},
      {"12T 3", false, 'c', false},
  };
  placing::BarCounts counts;
  std::vector<std::shared_ptr<const CountedPlayBar>> first;
  // Twice through: the first counts every way, the second finds each one seen.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t w = 0; w < std::size(ways); ++w) {
      const Way& way = ways[w];
      PlayCount expected;
      expected.letterNotes = way.letterNotes;
      expected.keyLetter = way.keyLetter;
      expected.ties = way.ties;
      std::string expectedText = way.bar;
      // The direct count is the reference. It works on expectedText and expected themselves, so
      // both hold the results, the key letter after the bar included, once it returns.
      const int ticks = countPlayBar(expectedText, expected);
      const std::string what = std::string("'") + way.bar + "' letters " +
                               (way.letterNotes ? way.keyLetter : '-') + (way.ties ? " ties" : "") +
                               " pass " + std::to_string(pass);
      const std::shared_ptr<const CountedPlayBar> counted =
          counts.count(way.bar, placing::CountWay{way.keyLetter, way.ties, way.letterNotes});
      ASSERT_NE(counted, nullptr) << what;
      if (pass == 0) first.push_back(counted);
      // Compares pointers, not contents: on the second pass the table must return the very object
      // it gave on the first.
      EXPECT_EQ(counted, first[w]) << what << ": the count handed out before";
      const CountedPlayBar& got = *counted;
      EXPECT_EQ(got.ticks, ticks) << what;
      EXPECT_EQ(got.text, expectedText) << what;
      EXPECT_EQ(got.keyLetter, expected.keyLetter) << what;
      ASSERT_EQ(got.notes.size(), expected.notes.size()) << what;
      for (std::size_t i = 0; i < got.notes.size(); ++i) {
        EXPECT_EQ(got.notes[i].position, expected.notes[i].position) << what;
        EXPECT_EQ(got.notes[i].start, expected.notes[i].start) << what;
        EXPECT_EQ(got.notes[i].length, expected.notes[i].length) << what;
        EXPECT_EQ(got.notes[i].hold, expected.notes[i].hold) << what;
      }
      ASSERT_EQ(got.faults.size(), expected.faults.size()) << what;
      for (std::size_t i = 0; i < got.faults.size(); ++i) {
        EXPECT_EQ(got.faults[i].message, expected.faults[i].message) << what;
        EXPECT_EQ(got.faults[i].position, expected.faults[i].position) << what;
      }
    }
  }
  // The table grows as bars come, and finds every one of them again.
  std::vector<std::shared_ptr<const CountedPlayBar>> many;
  // Holding every pointer keeps the counts alive, so no address can be used again and an equal
  // pointer in the next loop means the same count.
  for (int i = 0; i < 1000; ++i)
    many.push_back(counts.count(std::to_string(i), placing::CountWay{}));
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(counts.count(std::to_string(i), placing::CountWay{}),
              many[static_cast<std::size_t>(i)])
        << i;
  }
  EXPECT_EQ(counts.count(" 1 2 3 4 ", placing::CountWay{'c', false, false}), first[0]);
  // Past the bars kept at once the table forgets them; a count handed out stays whole.
  const std::shared_ptr<const CountedPlayBar> kept = counts.count(" 1 2 ", placing::CountWay{});
  // The pointer in kept shares ownership, so the count outlives its entry in the table.
  for (int i = 0; i < 5000; ++i) counts.count(std::to_string(i), placing::CountWay{});
  EXPECT_EQ(kept->text, "1 2");
  EXPECT_EQ(kept->ticks, 2 * kQuarterTicks);
  EXPECT_EQ(kept->notes.size(), 2u);
}

// Lines read into the bars of lines taken back, after those were placed, read and place as
// lines read afresh: no length, slot, key or note of the earlier bars is left in them.
TEST(ThmLineReader, LinesTakenBackGiveTheirBuffersAndNothingElse) {
  // These lines have longer and more bars than the ones read later, and set a key and an octave,
  // so that anything left in a reused buffer has something to show.
  const std::vector<std::string> before = {
      "M1| [1=G] 1 2 3 4 5 6 7 1 2 3 4 5 | 5 6 7 1 | 1 - - - | 2 2 2 2 | 3 3 3 3 |",
      "M2| 1 2 3 4 | [O=1] 5 6 7 1 2 3 4 5 6 7 1 2 | 1 | 2 |",
      "M3| 7 7 7 7 | 6 6 | 5 5 5 5 | 4 4 4 4 | 3 3 3 3 | 2 2 2 2 |",
      "",
  };
  const std::vector<std::string> after = {
      "M1| 5 5 |", "M2| 1 1 1 1 | 2 2 2 2 | 3 |", "M3| |", "M4| 1 |", "", "M1| 1 2 3 4 |",
      "M2| 4 3 |",
  };
  ThmLineReader fresh;
  ThmLineReader reusing;
  PlayScore first;
  PlayScore ignored;
  // Both readers take the same lines, which brings their line, run and block counters to the same
  // point; only the reader under test gets its lines back.
  for (const std::string& line : before) {
    reusing.take(line, first);
    fresh.take(line, ignored);
  }
  // Placing first fills the bars with slots, keys and notes, the values that must not survive
  // recycling.
  placeBars(first);
  ASSERT_FALSE(first.slots.empty());
  reusing.recycle(first.lines);
  EXPECT_TRUE(first.lines.empty());
  PlayScore expected;
  PlayScore got;
  for (const std::string& line : after) {
    fresh.take(line, expected);
    reusing.take(line, got);
  }
  // An ASSERT in here leaves only the lambda, so the test goes on after a failed comparison.
  const auto sameLines = [](const PlayScore& a, const PlayScore& b, const char* when) {
    ASSERT_EQ(a.lines.size(), b.lines.size()) << when;
    for (std::size_t l = 0; l < a.lines.size(); ++l) {
      const PlayLine& x = a.lines[l];
      const PlayLine& y = b.lines[l];
      const std::string what = std::string(when) + " line " + std::to_string(l);
      EXPECT_EQ(x.voice, y.voice) << what;
      EXPECT_EQ(x.number, y.number) << what;
      EXPECT_EQ(x.run, y.run) << what;
      EXPECT_EQ(x.block, y.block) << what;
      EXPECT_EQ(x.master, y.master) << what;
      EXPECT_EQ(x.firstSlot, y.firstSlot) << what;
      EXPECT_EQ(x.endSlot, y.endSlot) << what;
      ASSERT_EQ(x.bars.size(), y.bars.size()) << what;
      for (std::size_t i = 0; i < x.bars.size(); ++i) {
        const PlayBar& p = x.bars[i];
        const PlayBar& q = y.bars[i];
        const std::string bar = what + " bar " + std::to_string(i);
        EXPECT_EQ(p.text, q.text) << bar;
        EXPECT_EQ(p.played(), q.played()) << bar;
        EXPECT_EQ(p.number, q.number) << bar;
        EXPECT_EQ(p.at, q.at) << bar;
        EXPECT_EQ(p.ticks, q.ticks) << bar;
        EXPECT_EQ(p.slot, q.slot) << bar;
        EXPECT_EQ(p.startTick, q.startTick) << bar;
        EXPECT_EQ(p.slotTicks, q.slotTicks) << bar;
        EXPECT_EQ(p.startKey, q.startKey) << bar;
        EXPECT_EQ(p.startFifths, q.startFifths) << bar;
        EXPECT_EQ(p.startMinor, q.startMinor) << bar;
        ASSERT_EQ(p.notes().size(), q.notes().size()) << bar;
        for (std::size_t n = 0; n < p.notes().size(); ++n) {
          EXPECT_EQ(p.notes()[n].position, q.notes()[n].position) << bar;
          EXPECT_EQ(p.notes()[n].start, q.notes()[n].start) << bar;
          EXPECT_EQ(p.notes()[n].length, q.notes()[n].length) << bar;
          EXPECT_EQ(p.notes()[n].hold, q.notes()[n].hold) << bar;
        }
      }
    }
  };
  // Compared before placing as well, because placeBars could write over a leftover value and hide
  // it.
  sameLines(expected, got, "as read");
  placeBars(expected);
  placeBars(got);
  sameLines(expected, got, "as placed");
  // Seven lines less the blank one. The next check shows that notes are really there, as two
  // scores without notes would also compare equal.
  ASSERT_EQ(got.lines.size(), 6u);
  EXPECT_EQ(got.lines[1].bars[0].notes().size(), 4u) << "the bars are counted again";
}

}  // namespace
}  // namespace kztr
