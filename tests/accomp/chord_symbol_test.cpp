/*
 * Checks how the text of a chord bar becomes numbered chords, one for each beat. Some tests call
 * readChordSymbol directly: the caller passes each end position to the next call and keeps the
 * last chord when no root is found. Others go through a MemoryRun, where readChordBeats stores the
 * beats with their reports, reportBeat prints these, and takeChordInForce hands a chord on for the
 * bars that follow. One-letter qualities and lead-sheet names have separate tables of cases, and a
 * randomized test compares a long run, which looks up bars it has read, with fresh runs.
 */
#include "accomp/chord_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Letter roots count semitones with A as 2, so C is 5, G is 12 and G# is 13; A@ is 2 - 1 = 1.
// Degree roots put 1 where A stands, so 5 is 9 and 7# is 13 + 1 = 14. A symbol's root of 0 means
// that no chord was read.
struct Chord {
  int root;
  int type;
  bool operator==(const Chord&) const = default;
};

// GoogleTest prints the values of a failed comparison through this operator; without it they would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const Chord& c) {
  return os << "(" << c.root << ", " << c.type << ")";
}

using Reports = std::vector<std::pair<const char*, char>>;

std::string reportText(const Reports& reports) {
  std::string text;
  for (const auto& [message, character] : reports) {
    text += "\r    Line 7 (Bar 2) : ";
    text += message;
    text += character != 0 ? std::string(" \"") + character + "\".\n" : std::string("\n");
  }
  return text;
}

constexpr Chord kCMajor{5, 0};
constexpr Chord kInForce{9, 5};  // A minor seventh, set before the bar

// The reading position runs on from beat to beat. In " C G " the first beat gets C and the second
// G; the two beats left find no root and keep G.
TEST(ParseChordSymbol, OneSymbolPerBeatOfAFourFourBar) {
  struct Case {
    bool relative;
    const char* bar;
    std::array<Chord, 4> beats;
    Reports reports;
  };
  // A faulty symbol still gives a chord when it has a root. In "#CG" the second letter is reported
  // but replaces the first, and the sharp stays: 12 + 1 = 13. In "#@C" the later accidental
  // counts, 5 - 1 = 4. "8 9" has no root, so the chord in force stays.
  const Case cases[] = {
      {false, "", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "    ", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "#", {kInForce, kInForce, kInForce, kInForce}, {}},
      {false, "C", {kCMajor, kCMajor, kCMajor, kCMajor}, {}},
      {false, "Am", {{{2, 1}, {2, 1}, {2, 1}, {2, 1}}}, {}},
      {false, "F#M", {{{11, 1}, {11, 1}, {11, 1}, {11, 1}}}, {}},
      {false, "G#", {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}}, {}},
      {false, "A@", {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}}, {}},
      {false, " C G ", {{kCMajor, {12, 0}, {12, 0}, {12, 0}}}, {}},
      {false, "CMGS", {{{5, 1}, {12, 2}, {12, 2}, {12, 2}}}, {}},
      {false, "cm dn eu Bi", {{{5, 1}, {7, 5}, {9, 4}, {4, 3}}}, {}},
      {false, "#C C# #@C", {{{6, 0}, {6, 0}, {4, 0}, {4, 0}}}, {}},
      {false, "b", {{{4, 0}, {4, 0}, {4, 0}, {4, 0}}}, {}},
      {false, "Bb", {{{4, 0}, {4, 0}, {4, 0}, {4, 0}}}, {{"duplicated chord character", 'B'}}},
      {false, "#CG", {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}}, {{"duplicated chord character", 'G'}}},
      {false, "C7", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"unknown auto-bass character", '7'}}},
      {false, "cx", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"unknown auto-bass character", 'X'}}},
      {false, "MC", {kCMajor, kCMajor, kCMajor, kCMajor}, {{"chord character missing", 0}}},
      {false,
       "8 9",
       {kInForce, kInForce, kInForce, kInForce},
       {{"unknown auto-bass character", '8'}, {"unknown auto-bass character", '9'}}},
      {false, "C D E F G", {{kCMajor, {7, 0}, {9, 0}, {10, 0}}}, {}},
      {true, "5S", {{{9, 2}, {9, 2}, {9, 2}, {9, 2}}}, {}},
      {true, "4", {{{7, 0}, {7, 0}, {7, 0}, {7, 0}}}, {}},
      {true, "1@ 7#", {{{1, 0}, {14, 0}, {14, 0}, {14, 0}}}, {}},
      {true, "2m 3 6N", {{{4, 1}, {6, 0}, {11, 5}, {11, 5}}}, {}},
      {true, "C", {kInForce, kInForce, kInForce, kInForce}, {{"unknown auto-bass character", 'C'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relative ? "AR " : "A ") + "\"" + c.bar + "\"");
    // Alone, as the player reads the chord lines: the chord in force is the caller's.
    Chord inForce = kInForce;
    std::vector<ChordReport> faults;
    std::size_t position = 0;
    for (const Chord& expected : c.beats) {
      ChordSymbol symbol = readChordSymbol(c.bar, position, c.relative, &faults);
      // A lone accidental, as in "#", gives root 0 without a report and must not replace the chord
      // in force.
      if (symbol.root != 0) inForce = Chord{symbol.root, symbol.type};
      EXPECT_EQ(inForce, expected);
      EXPECT_EQ(symbol.rootCharacter != 0, symbol.root != 0);
      EXPECT_LE(symbol.end, std::string_view(c.bar).size());
      // This must hold for faulty symbols too, or a caller that skips some beats would start the
      // next symbol at the wrong place.
      EXPECT_EQ(skipChordSymbol(c.bar, position, c.relative), symbol.end)
          << "a symbol skipped ends where it is read";
      position = symbol.end;
    }
    Reports found;
    for (const ChordReport& fault : faults) {
      // Only the pointer is kept, and the comparison below reads it up to a null character, so the
      // message must be null-terminated text.
      found.emplace_back(fault.message.data(), fault.character);
      EXPECT_LT(fault.offset, std::string_view(c.bar).size());
    }
    // Stops the case on a difference in count, because the loop below indexes both lists with the
    // same number.
    ASSERT_EQ(found.size(), c.reports.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(std::string_view(found[i].first), c.reports[i].first);
      EXPECT_EQ(found[i].second, c.reports[i].second);
    }
    // In a run, the same beats with the reports printed, naming the master line and bar.
    test::MemoryRun run;
    run.standAt(7, 2);
    run.st.chord.relativeChords = c.relative;
    // A run starts with C major in force. The chord must be set before the beats are read, or
    // beats without a root would come out as (5, 0).
    run.st.chord.chordRoot = static_cast<int8_t>(kInForce.root);
    run.st.chord.chordType = static_cast<uint8_t>(kInForce.type);
    run.chordBar(c.bar);
    const BeatChord* beats = readChordBeats(run.st, c.beats.size());
    for (std::size_t beat = 0; beat < c.beats.size(); ++beat) {
      // The parentheses around the braces are needed: the preprocessor would otherwise split the
      // macro's arguments at the comma inside them.
      EXPECT_EQ((Chord{beats[beat].root, beats[beat].type}), c.beats[beat]);
      reportBeat(run.st, beats[beat]);
    }
    EXPECT_EQ(run.printed(), reportText(c.reports));
    EXPECT_EQ(run.st.written.errorSeen, !c.reports.empty());
  }
}

// Chord names as lead sheets write them, under `.chords modern`: every root letter with
// every way of writing its accidental, degree roots with theirs in front, slash basses, and
// the names that are refused, which leave the chord in force.
struct Beat {
  // The bass uses the same numbers as the root: C/E has bass 9, and degree 7 in 5/7 gives 13. A
  // bass of 0 means that the chord has no slash bass.
  int root;
  int type;
  int bass;
  bool operator==(const Beat&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Beat& b) {
  return os << "(" << b.root << ", " << b.type << ", " << b.bass << ")";
}

constexpr Beat kModernInForce{9, 5, 0};

// A refused name still takes up its beat: in "CS G" the first beat keeps the chord in force and G
// comes on the second. The name is refused as a whole, so "C7x" does not fall back to C, and its
// report names the first character of the suffix, 7, rather than the x. Case matters here, so "c"
// is no root.
TEST(ParseChordSymbol, ModernNamesRootsQualitiesAndSlashBasses) {
  struct Case {
    bool relative;
    const char* bar;
    std::vector<Beat> beats;
    Reports reports;
  };
  const Beat inForce = kModernInForce;
  // Among degrees an accidental comes before its number: "b7" is 13 - 1 = 12 and "#4" is 7 + 1 =
  // 8. Digits after the root belong to the quality, so "57" is degree 5, root 9, with type 6, the
  // type that G7 has as well.
  std::vector<Case> cases = {
      {false, "C Cm CM7 Cm7", {{5, 0, 0}, {5, 1, 0}, {5, 7, 0}, {5, 5, 0}}, {}},
      {false, "Bb F#m E@7 Db", {{3, 0, 0}, {11, 1, 0}, {8, 6, 0}, {6, 0, 0}}, {}},
      {false, "G# Cb E# Ab", {{13, 0, 0}, {4, 0, 0}, {10, 0, 0}, {1, 0, 0}}, {}},
      {false, "C/E G7/B Am/G F/Bb", {{5, 0, 9}, {12, 6, 4}, {2, 1, 12}, {10, 0, 3}}, {}},
      {false, "Dm7b5 Cdim Cdim7 Caug", {{7, 11, 0}, {5, 9, 0}, {5, 10, 0}, {5, 12, 0}}, {}},
      {false, "C", {{5, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {}},
      {false, "  G7  ", {{12, 6, 0}, {12, 6, 0}, {12, 6, 0}, {12, 6, 0}}, {}},
      {true, "1 4 5 6m", {{2, 0, 0}, {7, 0, 0}, {9, 0, 0}, {11, 1, 0}}, {}},
      {true, "2m7 5 1maj7 5/7", {{4, 5, 0}, {9, 0, 0}, {2, 7, 0}, {9, 0, 13}}, {}},
      {true, "b7 #4m7b5 @3 1/b7", {{12, 0, 0}, {8, 11, 0}, {5, 0, 0}, {2, 0, 12}}, {}},
      {true, "57 4sus4", {{9, 6, 0}, {7, 14, 0}, {7, 14, 0}, {7, 14, 0}}, {}},
      {false, "c G", {inForce, {12, 0, 0}, {12, 0, 0}, {12, 0, 0}}, {{"chord root missing", 'c'}}},
      {false,
       "CS G",
       {inForce, {12, 0, 0}, {12, 0, 0}, {12, 0, 0}},
       {{"unknown chord quality", 'S'}}},
      {false, "C7x", {inForce, inForce, inForce, inForce}, {{"unknown chord quality", '7'}}},
      {false,
       "C/ C/H",
       {inForce, inForce, inForce, inForce},
       {{"bass note missing after", '/'}, {"bass note missing after", '/'}}},
      {false,
       "1 C/Ex",
       {inForce, inForce, inForce, inForce},
       {{"chord root missing", '1'}, {"bass note missing after", '/'}}},
      {true,
       "C 5b",
       {inForce, inForce, inForce, inForce},
       {{"chord root missing", 'C'}, {"unknown chord quality", 'b'}}},
      {false, "maj7", {inForce, inForce, inForce, inForce}, {{"chord root missing", 'm'}}},
  };
  // Every root letter with every accidental.
  std::deque<std::string> names;  // the bars of the cases below, kept where they stand
  const char* letters = "ABCDEFG";
  // In the order of the letters above. With a step either way the roots run from 1, A flat, to 13,
  // G sharp, so the sums need no wrapping.
  const int numbers[] = {2, 4, 5, 7, 9, 10, 12};
  for (int l = 0; l < 7; ++l) {
    for (auto [accidental, change] :
         std::vector<std::pair<std::string, int>>{{"", 0}, {"#", 1}, {"b", -1}, {"@", -1}}) {
      std::string bar = std::string(1, letters[l]) + accidental + "m7";
      Beat beat{numbers[l] + change, 5, 0};
      // The case holds only a pointer to the text. A deque leaves its elements in place when it
      // grows at the end; a growing vector could move the strings and leave earlier pointers
      // dangling.
      cases.push_back({false, names.emplace_back(bar).c_str(), {beat, beat, beat, beat}, {}});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relative ? "AR " : "A ") + "\"" + c.bar + "\"");
    Beat inForce = kModernInForce;
    std::vector<ChordReport> faults;
    std::size_t position = 0;
    for (const Beat& expected : c.beats) {
      // The last argument selects lead-sheet names. The skip below must get the same value, so
      // that both divide the bar by the same rules.
      ChordSymbol symbol = readChordSymbol(c.bar, position, c.relative, &faults, true);
      if (symbol.root != 0) inForce = Beat{symbol.root, symbol.type, symbol.bass};
      EXPECT_EQ(inForce, expected);
      EXPECT_EQ(symbol.bassCharacter != 0, symbol.bass != 0);
      EXPECT_EQ(skipChordSymbol(c.bar, position, c.relative, true), symbol.end)
          << "a symbol skipped ends where it is read";
      position = symbol.end;
    }
    // Strings are compared by their text, where pairs of character pointers would be compared by
    // address.
    std::vector<std::pair<std::string, char>> found;
    std::vector<std::pair<std::string, char>> expected;
    for (const ChordReport& fault : faults) found.emplace_back(fault.message, fault.character);
    for (const auto& [message, character] : c.reports) expected.emplace_back(message, character);
    EXPECT_EQ(found, expected);
  }
}

TEST(ParseChordSymbol, ReportNamesMasterLineAndBar) {
  test::MemoryRun run;
  run.standAt(7, 2);
  run.chordBar("Bb MC");
  const BeatChord* beats = readChordBeats(run.st, 2);
  reportBeat(run.st, beats[0]);
  reportBeat(run.st, beats[1]);
  EXPECT_EQ(run.printed(),
            "\r    Line 7 (Bar 2) : duplicated chord character \"B\".\n"
            "\r    Line 7 (Bar 2) : chord character missing\n");
}

// In the GNU layout a fault names the chord line and the column of its character, and the
// first fault of a symbol spelt as other tools spell it gets a note.
TEST(ParseChordSymbol, SpellingsOfOtherToolsGetANote) {
  struct Case {
    bool relative;
    const char* bar;
    const char* first;  // the first diagnostic line
    const char* note;   // its note, "" for none
  };
  // A quality with a one-letter counterpart gets an exact rewriting, such as C#N for C#m7. Those
  // without one, maj7 and 9 here, get the nearest chord instead. "Cx" is reported like the others
  // but expects no note.
  const Case cases[] = {
      {false, "Bbm7", "s.kzt:9:5: error: duplicated chord character \"B\" (bar 3)",
       "write Bbm7 as B@N ('@' is the flat sign, N is the minor seventh chord); or keep it and put "
       ".chords modern in the header"},
      {false, "C#m7", "s.kzt:9:7: error: unknown auto-bass character \"7\" (bar 3)",
       "write C#m7 as C#N (N is the minor seventh chord); or keep it and put .chords modern in the "
       "header"},
      {false, "Cmin", "s.kzt:9:6: error: chord character missing (bar 3)",
       "write Cmin as CM (M is the minor chord); or keep it and put .chords modern in the header"},
      {false, "F-7", "s.kzt:9:5: error: unknown auto-bass character \"-\" (bar 3)",
       "write F-7 as FN (N is the minor seventh chord); or keep it and put .chords modern in the "
       "header"},
      {false, "Co", "s.kzt:9:5: error: unknown auto-bass character \"O\" (bar 3)",
       "write Co as CI (I is the diminished chord); or keep it and put .chords modern in the "
       "header"},
      {false, "Ebmaj7", "s.kzt:9:5: error: duplicated chord character \"B\" (bar 3)",
       "there is no major seventh chord here; write E@, the nearest (the qualities are M minor, S "
       "seventh, N minor seventh, I diminished, U augmented); or keep it and put .chords modern in "
       "the header"},
      {false, "C9", "s.kzt:9:5: error: unknown auto-bass character \"9\" (bar 3)",
       "there is no ninth chord here; write CS, the nearest (the qualities are M minor, S seventh, "
       "N minor seventh, I diminished, U augmented); or keep it and put .chords modern in the "
       "header"},
      {true, "57", "s.kzt:9:5: error: duplicated chord character \"7\" (bar 3)",
       "write 57 as 5S (S is the seventh chord); or keep it and put .chords modern in the header"},
      {false, "Cx", "s.kzt:9:5: error: unknown auto-bass character \"X\" (bar 3)", ""},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    // Both prefixes are three characters long, so the bar text starts at column 4 in either form.
    // The second letter of "Bbm7", which is the one reported, is therefore at column 5.
    std::string line = std::string(c.relative ? "AR|" : "A| ") + c.bar + " |";
    std::vector<std::string> lines(8);
    lines.push_back(line);
    run.setScore(lines);
    run.st.reader.inputPath = "s.kzt";
    run.st.options.diagnostics = DiagnosticForm::kGnu;
    run.st.chord.relativeChords = c.relative;
    run.st.block.chordBarLine = 8;
    // The offset of the bar text within its line, counted from 0. The equal number below is
    // unrelated: it is the bar number shown as "(bar 3)".
    run.st.block.chordBarAt = 3;
    run.st.block.chordBarNumber = 3;
    run.chordBar(c.bar);
    const BeatChord* beats = readChordBeats(run.st, 4);
    // Reporting all the beats also prints the later faults of a symbol, which the check for a
    // single note below depends on.
    for (int beat = 0; beat < 4; ++beat) reportBeat(run.st, beats[beat]);
    std::string out = run.printed();
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first) << c.bar;
    std::size_t note = out.find(": note: ");
    // 8 is the length of ": note: ", so the text begins right after the mark.
    std::string noted = note == std::string::npos ? "" : out.substr(note + 8);
    EXPECT_EQ(noted.substr(0, noted.find('\n')), c.note) << c.bar;
    // When no note was found, note is npos and adding 1 wraps to 0. The search then covers the
    // whole output and confirms that there is none.
    EXPECT_EQ(out.find(": note: ", note + 1), std::string::npos) << "one note: " << out;
  }
}

TEST(ParseChordSymbol, ChordInForceCarriesIntoAnEmptyBar) {
  test::MemoryRun run;
  run.chordBar("CM");
  readChordBeats(run.st, 4);
  // Reading alone leaves the chord in force as it was. Without this call the empty bar would show
  // the run's starting chord, (5, 0), instead of (5, 1).
  takeChordInForce(run.st.chord, 4);
  run.chordBar("   ");
  const BeatChord* beats = readChordBeats(run.st, 1);
  EXPECT_EQ((Chord{beats[0].root, beats[0].type}), (Chord{5, 1}));
}

// The bass and the chord voices read the same beats of a bar: each symbol is read once, its
// reports are printed for each reader, and the chord in force moves only when the chord
// voices hand it on.
TEST(BeatChord, EachBeatIsReadOnceAndReportedForEachReader) {
  test::MemoryRun run;
  run.standAt(7, 2);
  run.chordBar("Bb G7");
  // The two passes stand for the bass and the chord voices, which ask for the same beats of one
  // bar.
  for (int reader = 0; reader < 2; ++reader) {
    const BeatChord* beats = readChordBeats(run.st, 2);
    EXPECT_EQ((Chord{beats[0].root, beats[0].type}), (Chord{4, 0}));
    EXPECT_EQ((Chord{beats[1].root, beats[1].type}), (Chord{12, 0}));
    for (int beat = 0; beat < 2; ++beat) reportBeat(run.st, beats[beat]);
  }
  const std::string beat0 = reportText({{"duplicated chord character", 'B'}});
  const std::string beat1 = reportText({{"unknown auto-bass character", '7'}});
  EXPECT_EQ(run.printed(), beat0 + beat1 + beat0 + beat1);
  // Still two after both passes: the second one used the stored beats and added none.
  EXPECT_EQ(run.st.chord.beatChords.size(), 2u);
  EXPECT_EQ((Chord{run.st.chord.chordRoot, run.st.chord.chordType}), kCMajor);
  // The count selects the beat whose chord is handed on. With 1 it is the first beat's B, root 4,
  // not the G of the second.
  takeChordInForce(run.st.chord, 1);
  EXPECT_EQ((Chord{run.st.chord.chordRoot, run.st.chord.chordType}), (Chord{4, 0}));
}

// A chord bar read before is looked up: every read in a run that has read many bars, in any
// order, after any chord in force, as letters or degrees, as lead-sheet names or not, and in
// one or two steps, gives the beats, reports and end of the reading that a fresh run gives.
TEST(BeatChord, ABarReadBeforeReadsAsInAFreshRun) {
  // The first ones read without a report as letters.
  const char* bars[] = {"C G",
                        "FM C",
                        "AM",
                        "EM AM",
                        "   ",
                        "",
                        "C",
                        "GS",
                        "B@S",
                        "E@ E@",
                        "CM CM ",
                        "C  G  ",
                        "1 5",
                        "4M 1",
                        "Bb G7",
                        "C7 F/A",
                        "Dm7 G",
                        "X",
                        "C G F E D C B A G F E D C",
                        "1234567 1234567 1234567 1"};
  constexpr std::size_t kWithoutReports = 12;
  struct State {
    int8_t root;
    uint8_t type;
    int8_t bass;
  };
  // The last two differ only in their bass, so a lookup that overlooked the bass in force would
  // give wrong beats for a bar without roots.
  const State inForce[] = {{kKeyOfC, 0, 0}, {9, 5, 0}, {4, 1, 7}, {4, 1, 0}};
  struct Read {
    std::vector<std::array<int, 5>> beats;
    std::size_t end = 0;
    std::string printed;
  };
  // Sets everything a reading depends on before giving the bar, so that a fresh run and the long
  // one start from equal conditions and differ only in the bars read earlier.
  auto read = [&](test::MemoryRun& run, std::size_t bar, std::size_t state, bool relative,
                  bool modern, std::size_t beats, std::size_t firstStep) {
    run.clearPrinted();
    run.st.chord.chordRoot = inForce[state].root;
    run.st.chord.chordType = inForce[state].type;
    run.st.chord.chordBass = inForce[state].bass;
    run.st.chord.relativeChords = relative;
    run.st.options.forms.modernChords = modern;
    run.chordBar(bars[bar]);
    // Reads part of the bar first when firstStep is not 0. The next call asks for the full number
    // of beats and must return them from the first beat on, as if read in one step.
    if (firstStep != 0) readChordBeats(run.st, firstStep);
    const BeatChord* got = readChordBeats(run.st, beats);
    Read result;
    for (std::size_t beat = 0; beat < beats; ++beat) {
      // The bounds of each beat's reports are compared too, so a looked-up bar must match in these
      // as well as in its chords.
      result.beats.push_back({got[beat].root, got[beat].type, got[beat].bass, got[beat].firstReport,
                              got[beat].endReport});
      reportBeat(run.st, got[beat]);
    }
    result.end = run.st.chord.chordPos;
    result.printed = run.printed();
    return result;
  };
  test::MemoryRun run;
  run.standAt(7, 2);
  // The fixed seed gives the same sequence of bars each time, so a failure at a certain i can be
  // repeated.
  std::mt19937 random(11);
  uint32_t found = 0;  // the most bars a round of lookups found
  for (int i = 0; i < 6000; ++i) {
    // Three draws in four take one of the first twelve bars and the rest take any bar, so the same
    // bars come back often enough to be looked up.
    const std::size_t bar =
        random() % 4 != 0 ? random() % kWithoutReports : random() % std::size(bars);
    // Mostly bars of four beats after one chord, as pieces have them.
    const std::size_t state = random() % 4 == 0 ? random() % std::size(inForce) : 0;
    const bool relative = random() % 6 == 0;
    const bool modern = random() % 8 == 0;
    const std::size_t beats = random() % 4 == 0 ? 1 + random() % 9 : 4;
    // Smaller than beats, so the first step leaves at least one beat for the second; 0 means a
    // single step.
    const std::size_t firstStep = random() % 5 == 0 ? random() % beats : 0;
    // Made anew in each round, so it has no earlier bars to look up and its result can serve as
    // the expected one.
    test::MemoryRun fresh;
    fresh.standAt(7, 2);
    const Read want = read(fresh, bar, state, relative, modern, beats, firstStep);
    const Read got = read(run, bar, state, relative, modern, beats, firstStep);
    ASSERT_EQ(got.beats, want.beats) << "bar '" << bars[bar] << "' " << i;
    ASSERT_EQ(got.end, want.end) << "bar '" << bars[bar] << "'";
    ASSERT_EQ(got.printed, want.printed) << "bar '" << bars[bar] << "'";
    found = std::max(found, run.st.chord.readBars.rounds.found);
  }
  // The comparisons above would also pass if each bar were simply read again, so this makes sure
  // that lookups took place.
  EXPECT_GT(found, 0U);  // bars were found in the table
}

// The character is given as a capital even where the bar has a small letter, and without its
// accidental: "c#M" gives C. Once only blanks are left it is 0, and reading on from there keeps
// giving 0.
TEST(ParseChordSymbol, GivesTheRootCharacterOfTheSymbolRead) {
  const std::string_view bar = "c#M Bb  ";
  const char expected[] = {'C', 'B', 0, 0};
  std::size_t position = 0;
  for (char character : expected) {
    ChordSymbol symbol = readChordSymbol(bar, position, false);
    EXPECT_EQ(symbol.rootCharacter, character);
    position = symbol.end;
  }
}

}  // namespace
}  // namespace kztr
