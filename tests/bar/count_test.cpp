/*
 * Runs bar texts through countBar, countPlayBar and convertLetterNotes and checks the ticks, the
 * normalised text, the key letter and the faults. countBar works on a run: it reads the options in
 * run.st, leaves the time, key and key letter in run.st.bar and prints its messages, while
 * countPlayBar rewrites its string in place and keeps settings, notes and faults in a PlayCount. A
 * note without marks lasts 24 ticks throughout. Tables that check the state a count leaves behind
 * take a fresh run for each row; the two random tests keep one run over thousands of bars and
 * compare it with fresh runs or with countPlayBar.
 */
#include "bar/count.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "accomp/patterns.h"
#include "base/console.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// A run standing on bar 3 of a master line that is line 12 of the score.
struct BarRun : test::MemoryRun {
  // The place must agree with kAt, which every expected message of these runs starts with.
  BarRun() { standAt(12, 3); }
};

const std::string kAt = "\r    Line 12 (Bar 3) : ";

// The whole message with its line end, so that a bar with several faults is expected as a plain
// concatenation, as in ".1 a..".
std::string noteMissing(char c) {
  return kAt + "musical note missing before \"" + std::string(1, c) + "\".\n";
}

// A refused '-', '/' or 'T' ends the bar there: its text is cut before the mark and what follows
// isn't counted, so "1 2 [X=1]- 3" gives 48. A refused '.' is reported but stays in the text, and
// counting goes on: "1.. 2" gives 36 + 24 = 60.
TEST(CountBar, CountsNormalisesAndReports) {
  struct Case {
    const char* bar;
    int count;
    const char* text;  // the bar text countBar leaves
    std::string printed;
    // The bar length in force after the count; a [T=...] group changes it, so 3/4 and 6/8 both
    // leave 72.
    int barTicks = 96;
  };
  // A '/' or 'T' works on the whole run of notes before it, a '.' on one note: "12/" is 12 + 12,
  // "1234T" is 4 x 16 = 64, "1.2." is 36 + 36. Lengths are whole ticks: in "1//// 2./// 3 4" the
  // first note is 24 / 16 = 1 and the second 4, which makes 1 + 4 + 48 = 53, and a fifth '/'
  // leaves a note of 0.
  const Case cases[] = {
      {" 1 2 3 4 ", 96, "1 2 3 4", ""},
      {"1 - - -", 96, "1---", ""},
      {"12/ 34/ 5 6", 96, "12/ 34/ 5 6", ""},
      {"5. 6/ 5 3", 96, "5. 6/ 5 3", ""},
      {"5.6/ 7 1", 78, "5.6/ 7 1", ""},
      {"1 . 2", 60, "1. 2", ""},
      {"1.2.", 72, "1.2.", ""},
      {"123T/ 456T/ 1 2", 96, "123T/ 456T/ 1 2", ""},
      {"123T 4 5", 96, "123T 4 5", ""},
      {"123T// 1", 36, "123T// 1", ""},
      {"1234T", 64, "1234T", ""},
      {"1//// 2./// 3 4", 53, "1//// 2./// 3 4", ""},
      {"1///// 2", 24, "1///// 2", ""},
      {"1/ / 2", 30, "1/ / 2", ""},
      {"1  / 2", 36, "1  / 2", ""},
      {"1 2 [T=3/4] 3", 72, "1 2 [T=3/4] 3", "", 72},
      {"[T=6/8]123/ 456/", 72, "[T=6/8]123/ 456/", "", 72},
      {"", 0, "", ""},
      {"    ", 0, "", ""},
      {"8 9 1", 24, "8 9 1", ""},
      {"w x y 1", 96, "w x y 1", ""},
      {"t 1 2 3", 72, "t 1 2 3", ""},
      {"X]1", 48, "X]1", ""},
      {"-1", 0, "", noteMissing('-')},
      {"1.-", 36, "1.", noteMissing('-')},
      {"1-/", 48, "1-", noteMissing('/')},
      {"1/-", 12, "1/", noteMissing('-')},
      {"A/ 1 2", 0, "A", noteMissing('/')},
      {"1 2 [X=1]- 3", 48, "1 2 [X=1]", noteMissing('-')},
      {"12T 3", 48, "12", kAt + "not enough musical note \"T\".\n"},
      {"1 2 3T 4", 72, "1 2 3", kAt + "not enough musical note \"T\".\n"},
      {"1.. 2", 60, "1.. 2", noteMissing('.')},
      {"a. 1", 24, "a. 1", noteMissing('.')},
      {".1 a..", 24, ".1 a..", noteMissing('.') + noteMissing('.') + noteMissing('.')},
      {"1 2 [T=3/4", 48, "1 2 [T=3/4", kAt + "\"]\" missing\n"},
      {"1 [T=3-4] 2 [Q=1] 3", 72, "1 [T=3-4] 2 [Q=1] 3",
       kAt + "\"/\" missing in time signature\n" + kAt + "unknown parameter char \"Q\".\n"},
  };
  for (const Case& c : cases) {
    BarRun run;
    BarCount bar = countBar(run.st, c.bar, 0, run.styles);
    EXPECT_EQ(bar.ticks, c.count) << "bar '" << c.bar << "'";
    EXPECT_EQ(bar.text, c.text) << "bar '" << c.bar << "'";
    EXPECT_EQ(run.printed(), c.printed) << "bar '" << c.bar << "'";
    EXPECT_EQ(run.st.bar.barTicks, c.barTicks) << "bar '" << c.bar << "'";
    // The error flag is set exactly when something was printed.
    EXPECT_EQ(run.st.written.errorSeen, !c.printed.empty()) << "bar '" << c.bar << "'";
  }
}

// Blanks around the parts of a group don't spoil its values, and names may be in small letters: "t
// = 6 / 8" still sets 72 ticks. In the text only the blank before each '=' goes.
TEST(CountBar, GathersParameterGroupWithoutSpaces) {
  BarRun run;
  run.fs.files["rock.bcd"] = "R| X X |\n";
  newPatternList(run.st.style, kRhythm);
  BarCount bar = countBar(run.st, "[ t = 6 / 8 , 1 = D@ , r = rock.x ]", 0, run.styles);
  EXPECT_EQ(bar.ticks, 0);
  EXPECT_EQ(bar.text, "[ t= 6 / 8 , 1= D@ , r= rock.x ]");
  EXPECT_EQ(run.st.bar.barTicks, 72);
  EXPECT_EQ(run.st.bar.key, 6);
  EXPECT_EQ(run.printed(), "    Auto bass/chord ROCK.BCD\n");
  // The pattern is kept without the 'R' that starts its line in the file.
  EXPECT_EQ(run.st.style.patterns[kRhythm].lines[0], "| X X |");
}

// Counting loads no style: each selection goes to the one who counts the bar, where it
// stands among the bar's messages, with its place in the master line.
TEST(CountBar, HandsEachStyleSelectionToItsCallerInItsPlace) {
  struct Recorder final : StyleSelector {
    explicit Recorder(CompilerState& run) : st(run) {}
    // Printing into the run's own console puts each selection among the bar's messages, so one
    // comparison of the printed text checks their order too.
    void select(std::string_view value, const SourcePlace& place) override {
      print(st.console, "<" + std::string(value) + " at " + std::to_string(place.column) + ">\n");
    }
    CompilerState& st;
  };
  BarRun run;
  const std::string bar = " 1 [1=H, R=pop] . [r=b.x]";
  run.standAt(12, 3, "M1|" + bar + "|");
  // The bar is passed on its own, from 0, so its place in the master line comes from here. "pop"
  // is at index 11 of the bar, 3 + 11 = 14 in the line, and so column 15; "b.x" is at 21 and so
  // column 25.
  run.st.block.masterBarAt = 3;
  Recorder recorder(run.st);
  BarCount count = countBar(run.st, bar, 0, recorder);
  EXPECT_EQ(count.ticks, 24);
  EXPECT_EQ(run.printed(), kAt + "invalid/duplicated tronic character \"H\".\n<pop at 15>\n" +
                               noteMissing('.') + "<b.x at 25>\n");
  EXPECT_FALSE(run.st.style.styleLoaded);
}

// Only small letters are notes, numbered from the key letter: under 'g' the notes g a b c become 1
// 2 3 4. Letters inside a group stay as they are. Of a key value the last letter before a '>' is
// taken, so "Eb" moves the key letter to 'b', and c d then become 2 3.
TEST(CountBar, LetterNotesBecomeDegreesAndKeyValuesMoveTheKeyLetter) {
  struct Case {
    const char* bar;
    int count;
    const char* text;
    char keyLetter;
    std::string printed;
  };
  const Case cases[] = {
      {"a b c. d/", 96, "6 7 1. 2/", 'c', ""},
      {"C D c d", 48, "C D 1 2", 'c', ""},
      {"a#b", 48, "6#7", 'c', ""},
      {"[1=G] g a b c", 96, "[1=G] 1 2 3 4", 'g', ""},
      {"c [1 = E@] e f g", 96, "1 [1= E@] 1 2 3", 'e', ""},
      {"[X=abc] a", 24, "[X=abc] 6", 'c', ""},
      {"[1=C>G] g", 24, "[1=C>G] 5", 'c', ""},
      {"[1=Eb] c d", 48, "[1=Eb] 2 3", 'b', kAt + "invalid/duplicated tronic character \"b\".\n"},
  };
  for (const Case& c : cases) {
    BarRun run;
    run.st.options.letterNotes = true;
    BarCount bar = countBar(run.st, c.bar, 0, run.styles);
    EXPECT_EQ(bar.ticks, c.count) << "bar '" << c.bar << "'";
    EXPECT_EQ(bar.text, c.text) << "bar '" << c.bar << "'";
    EXPECT_EQ(run.st.bar.keyLetter, c.keyLetter) << "bar '" << c.bar << "'";
    EXPECT_EQ(run.printed(), c.printed) << "bar '" << c.bar << "'";
  }
}

// The key value still sets the key, but the key letter stays at 'c', and the letters left in the
// text count nothing.
TEST(CountBar, LettersStayWhenLetterNotesAreOff) {
  BarRun run;
  BarCount bar = countBar(run.st, "[1=G] g a", 0, run.styles);
  EXPECT_EQ(bar.ticks, 0);
  EXPECT_EQ(bar.text, "[1=G] g a");
  EXPECT_EQ(run.st.bar.keyLetter, 'c');
  EXPECT_EQ(run.st.bar.key, 12);
}

// The second bar names no key, so its d is the fifth degree from the g the first bar left behind.
TEST(CountBar, KeyLetterCarriesOverToLaterBars) {
  BarRun run;
  run.st.options.letterNotes = true;
  countBar(run.st, "[1=G] g", 0, run.styles);
  BarCount second = countBar(run.st, "d g", 0, run.styles);
  EXPECT_EQ(second.ticks, 48);
  EXPECT_EQ(second.text, "5 1");
}

// A master bar is cut from its line by the same scan that counts it.
TEST(CountBar, EndsAtTheSeparatorAfterTheBar) {
  BarRun run;
  const std::string_view line = "M1| 1 2 |3 4:  5 6";
  struct Case {
    std::size_t start;
    int count;
    std::size_t end;
    const char* text;
  };
  const Case cases[] = {{3, 48, 8, "1 2"}, {9, 48, 12, "3 4"}, {13, 48, line.size(), "5 6"}};
  for (const Case& c : cases) {
    BarCount bar = countBar(run.st, line, c.start, run.styles);
    EXPECT_EQ(bar.ticks, c.count) << c.start;
    EXPECT_EQ(bar.end, c.end) << c.start;
    EXPECT_EQ(bar.text, c.text) << c.start;
  }
}

// A bar counted before is looked up, not scanned: every count in a run that has counted many
// bars, in any order, is what a fresh run counts, with the same reports each time. The '-'
// that starts a bar under `.ties` counts by whether a note came before it.
TEST(CountBar, CountsABarCountedBeforeAsAFreshRunDoes) {
  // Near twins stand side by side, with a blank, a dot or a '-' more, and lengths from 47 to 50,
  // so that a lookup that takes one bar for another shows up as a wrong count, text or end.
  const char* bars[] = {
      " 1 2 3 4 ",
      "1 - - -",
      "12/ 34/ 5 6",
      "5. 6/ 5 3",
      "123T 4 5",
      "1//// 2./// 3 4",
      "1/ / 2",
      "% 1 2",
      "1 2-/ %",
      "8 9 1",
      "X]1",
      "- 1 2",
      "-1",
      "1.-",
      "12T 3",
      "1.. 2",
      ".1 a..",
      "1 2 [T=3/4] 3",
      "1 [T=3-4] 2",
      "1 2 [T=3/4",
      "    ",
      "",
      "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4",   // 49 characters
      "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 ",  // 50, its count as the 49
      "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3",     // 47
      "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 ",    // 48
      "1 1",
      "1  1",
      "1 1 ",
      "11",
      "1 1.",
      "1 1 -"};
  std::string line = "M1|";
  std::vector<std::size_t> starts;
  for (const char* bar : bars) {
    starts.push_back(line.size());
    line += bar;
    line += '|';
  }
  // The last two bars end in the other ways, "5 6" at a ':' and "7 1" at the end of the line. They
  // start 7 and 3 characters before that end.
  line += "5 6:7 1";
  starts.push_back(line.size() - 7);
  starts.push_back(line.size() - 3);
  // What one count gave, with the text copied into a string of its own, so that it can be compared
  // after the run that made it is gone.
  struct Counted {
    int ticks = 0;
    std::string text;
    std::size_t end = 0;
    bool lengthFree = false;
    std::string printed;
  };
  // Both settings are made anew before each count, since the shared run carries its state from one
  // bar to the next, and the printed text is cleared so that it holds this bar's reports alone.
  auto count = [&](BarRun& run, std::size_t start, bool noteSeen) {
    run.st.options.forms.ties = true;
    run.st.melodyNotes.noteSeen = noteSeen;
    run.clearPrinted();
    BarCount bar = countBar(run.st, line, start, run.styles);
    return Counted{bar.ticks, std::string(bar.text), bar.end, bar.lengthFree, run.printed()};
  };
  // Two results for each bar: at 0 the count with no note before it, at 1 the count after a note.
  std::vector<std::array<Counted, 2>> fresh;
  for (std::size_t start : starts) {
    BarRun first;
    BarRun second;
    fresh.push_back({count(first, start, false), count(second, start, true)});
  }
  BarRun run;
  // The fixed seed gives the same order on every run. With 34 bars and 6000 draws each comes up
  // some 176 times, about a quarter of them after a note.
  std::mt19937 random(17);
  for (int i = 0; i < 6000; ++i) {
    const std::size_t k = random() % starts.size();
    const bool noteSeen = random() % 4 == 0;
    const Counted got = count(run, starts[k], noteSeen);
    const Counted& want = fresh[k][noteSeen ? 1 : 0];
    // There are two more starts than entries in bars, so the index is held inside the array.
    ASSERT_EQ(got.ticks, want.ticks) << "bar '" << bars[std::min(k, std::size(bars) - 1)] << "'";
    ASSERT_EQ(got.text, want.text) << k;
    ASSERT_EQ(got.end, want.end) << k;
    ASSERT_EQ(got.lengthFree, want.lengthFree) << k;
    ASSERT_EQ(got.printed, want.printed) << k;
  }
  EXPECT_EQ(fresh[11][0].ticks, 0);  // "- 1 2" without a note before it: cut at the '-'
  EXPECT_EQ(fresh[11][1].ticks, 72);
  // Without this the test would also pass if every bar were scanned anew.
  EXPECT_GT(run.st.bar.counted.rounds.found, 0U);  // the bars were looked up
}

// Bars of notes, signs, dots, marks and triplets are counted in a pass of their own, and the
// rest by the scan: either way a bar counts, normalises and reports as the player's counting,
// which always scans, finds, under `.ties` (a '-' may start the bar) and without.
TEST(CountBar, PlainBarsCountAsTheScanCountsThem) {
  // Characters that stand here more than once are drawn more often: four blanks and two each of
  // '1', '.', '/' and '-' among 25.
  const std::string alphabet = "    11234570#+_../-/-TXx8";
  std::mt19937 random(23);
  BarRun run;
  int clean = 0;
  const int bars = 20000;
  for (int i = 0; i < bars; ++i) {
    std::string bar;
    for (int n = 1 + static_cast<int>(random() % 24); n > 0; --n) {
      bar += alphabet[random() % alphabet.size()];
    }
    const bool ties = random() % 4 == 0;
    run.st.options.forms.ties = ties;
    // With ties on, a note has been seen as well, so a '-' at the start of the bar is a hold on
    // both sides of the comparison and not a fault on one.
    run.st.melodyNotes.noteSeen = ties;
    run.clearPrinted();
    const std::string line = "M1|" + bar + "|";
    const BarCount counted = countBar(run.st, line, 3, run.styles);
    std::string played = bar;
    PlayCount play;
    play.ties = ties;
    const int ticks = countPlayBar(played, play);
    // Only whether there was a fault is compared, since one side prints its messages and the other
    // returns them.
    ASSERT_EQ(run.printed().empty(), play.faults.empty()) << "'" << bar << "'";
    ASSERT_EQ(std::string(counted.text), played) << "'" << bar << "'";
    ASSERT_EQ(counted.ticks, static_cast<int16_t>(ticks)) << "'" << bar << "'";
    // The alphabet has no separator, so the end is the closing '|' even when a refused mark cuts
    // the text short.
    ASSERT_EQ(counted.end, line.size() - 1);
    if (play.faults.empty()) ++clean;
  }
  // More than 4000 of the 20000 bars must be free of faults, or the comparison would be mostly
  // about bars that are cut.
  EXPECT_GT(clean, bars / 5);
}

// '%' frees a bar from the length check only where it stands in the text that counting
// keeps, so not after a refused mark.
TEST(CountBar, PercentCountsOnlyInTheTextThatIsKept) {
  struct Case {
    const char* bar;
    bool lengthFree;
  };
  // In "1 2-/ %" the '/' after a '-' is refused, so the kept text is "1 2-" and the '%' behind it
  // doesn't count. Inside a group it does, closed or not.
  const Case cases[] = {
      {"% 1 2", true}, {"1 2-/ %", false}, {"1 [%] 2", true}, {"1 [% 2", true}, {"1 2", false}};
  for (const Case& c : cases) {
    BarRun run;
    EXPECT_EQ(countBar(run.st, c.bar, 0, run.styles).lengthFree, c.lengthFree)
        << "bar '" << c.bar << "'";
  }
}

// Letter-name notes are converted over the whole bar before it is counted, so a key value
// behind a refused mark still moves the key letter.
TEST(CountBar, KeyValueBehindACutStillMovesTheKeyLetter) {
  BarRun run;
  run.st.options.letterNotes = true;
  BarCount bar = countBar(run.st, "-1 [1 =G] a", 0, run.styles);
  EXPECT_EQ(bar.ticks, 0);
  EXPECT_EQ(bar.text, "");
  EXPECT_EQ(run.st.bar.keyLetter, 'g');
  EXPECT_EQ(run.printed(), noteMissing('-'));
}

// The player's counting: the notes in time order, with their places in the normalised text,
// and the faults handed back instead of reported.
TEST(CountPlayBar, RecordsNotesInTimeOrderAndHandsFaultsBack) {
  struct Note {
    // The index in the text after normalising, not in the bar as written: the second '-' of "1 - -
    // -" is at 2, because the text has become "1---".
    std::size_t position;
    int start, length;
    bool hold = false;
    bool operator==(const Note&) const = default;
  };
  struct Case {
    const char* bar;
    int count;
    const char* text;
    std::vector<Note> notes;
    std::string faults = "";
  };
  // Each '-' is an entry of its own, marked as a hold. A note of length 0 is recorded too, so in
  // "1///// 2" both notes start at 0. Groups take up positions but no time: after
  // "[T=3/4,R=POP,1=D] " the 1 is at 18 and starts at 0.
  const Case cases[] = {
      {"5. 6/ 5 3", 96, "5. 6/ 5 3", {{0, 0, 36}, {3, 36, 12}, {6, 48, 24}, {8, 72, 24}}},
      {"1 - - -",
       96,
       "1---",
       {{0, 0, 24}, {1, 24, 24, true}, {2, 48, 24, true}, {3, 72, 24, true}}},
      {"12- 3", 96, "12- 3", {{0, 0, 24}, {1, 24, 24}, {2, 48, 24, true}, {4, 72, 24}}},
      {"123T/ 4 5", 72, "123T/ 4 5", {{0, 0, 8}, {1, 8, 8}, {2, 16, 8}, {6, 24, 24}, {8, 48, 24}}},
      {"1.2.", 72, "1.2.", {{0, 0, 36}, {2, 36, 36}}},
      {"x1/ 0", 48, "x1/ 0", {{0, 0, 12}, {1, 12, 12}, {4, 24, 24}}},
      {"1///// 2", 24, "1///// 2", {{0, 0, 0}, {7, 0, 24}}},
      {"[T=3/4,R=POP,1=D] 1 [V=9]2", 48, "[T=3/4,R=POP,1=D] 1 [V=9]2", {{18, 0, 24}, {25, 24, 24}}},
      {"12T 3", 48, "12", {{0, 0, 24}, {1, 24, 24}}, "not enough musical note T;"},
      {"1 2 [T=3/4", 48, "1 2 [T=3/4", {{0, 0, 24}, {2, 24, 24}}, "\"]\" missing;"},
  };
  for (const Case& c : cases) {
    PlayCount play;
    std::string bar = c.bar;
    EXPECT_EQ(countPlayBar(bar, play), c.count) << "bar '" << c.bar << "'";
    EXPECT_EQ(bar, c.text) << "bar '" << c.bar << "'";
    // Copied into the local Note, whose defaulted comparison lets the whole list be checked at
    // once.
    std::vector<Note> notes;
    for (const CountedNote& n : play.notes)
      notes.push_back({n.position, n.start, n.length, n.hold});
    EXPECT_EQ(notes, c.notes) << "bar '" << c.bar << "'";
    std::string faults;
    for (const CountFault& f : play.faults) {
      faults += std::string(f.message) +
                (f.character != 0 ? " " + std::string(1, f.character) : "") + ";";
    }
    EXPECT_EQ(faults, c.faults) << "bar '" << c.bar << "'";
  }
}

// The key letter is read from the PlayCount and written back to it: g a count from 'g' as 1 2,
// then [1=D] moves it, and d e are 1 2 again. With letterNotes off the letters stay and count
// nothing.
TEST(CountPlayBar, LetterNotesUseTheirOwnKeyLetter) {
  PlayCount play;
  play.letterNotes = true;
  play.keyLetter = 'g';
  std::string bar = "g a [1=D] d e";
  EXPECT_EQ(countPlayBar(bar, play), 96);
  EXPECT_EQ(bar, "1 2 [1=D] 1 2");
  EXPECT_EQ(play.keyLetter, 'd');
  std::string plain = "g a";
  play.letterNotes = false;
  EXPECT_EQ(countPlayBar(plain, play), 0);
  EXPECT_EQ(plain, "g a");
}

TEST(ConvertLetterNotes, KeyValuesEndAtCommaBracketArrowOrBarEnd) {
  struct Case {
    const char* bar;
    char startKey;
    const char* text;
    char keyLetter;
  };
  // A value that isn't closed runs to the end of the bar, so "[1=g a" ends with 'a' as the key
  // letter. The 1 of "POP1" has no '=' after it and sets no key. A ']' without its '[' is passed
  // over: from 'g' the b and c around it are 3 and 4.
  const Case cases[] = {
      {"[1=D,X=1] e", 'c', "[1=D,X=1] 2", 'd'},
      {"[1=g a", 'c', "[1=g a", 'a'},
      {"g [R=POP1] g", 'c', "5 [R=POP1] 5", 'c'},
      {"b ] c [1=F] b", 'g', "3 ] 4 [1=F] 4", 'f'},
      {"A B G", 'c', "A B G", 'c'},
  };
  for (const Case& c : cases) {
    BarState barState;
    barState.keyLetter = c.startKey;
    std::string bar = c.bar;
    convertLetterNotes(barState, bar);
    EXPECT_EQ(bar, c.text) << "bar '" << c.bar << "'";
    EXPECT_EQ(barState.keyLetter, c.keyLetter) << "bar '" << c.bar << "'";
  }
}

}  // namespace
}  // namespace kztr
