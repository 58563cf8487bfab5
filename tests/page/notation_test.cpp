// The page's writing of pitches and bars: degrees against the key, and the symbols, lines,
// triplets and ties of a bar, compared as the printed bar reads.
#include "page/notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr {
namespace {

// A written bar as it reads: each symbol its accidental (# b n), digit, a ' for each dot
// above and a , for each dot below, its augmentation dot, a / for each underline, ~ when
// tied on; then the underlines and triplet brackets by symbol indexes.
std::string readBar(const WrittenBar& bar) {
  std::string text;
  for (const WrittenSymbol& s : bar.symbols) {
    if (!text.empty()) text += ' ';
    if (s.accidental == Accidental::kSharp) text += '#';
    if (s.accidental == Accidental::kFlat) text += 'b';
    if (s.accidental == Accidental::kNatural) text += 'n';
    // A dash carries '-' as its digit and a rest '0', so they need no case of their own.
    text += s.digit;
    // The max keeps the unwanted direction at zero; a negative count cast to size_t would ask for
    // an enormous string. An octave of -2 gives no quotes and two commas.
    text += std::string(static_cast<std::size_t>(std::max(0, s.octave)), '\'');
    text += std::string(static_cast<std::size_t>(std::max(0, -s.octave)), ',');
    if (s.dot) text += '.';
    text += std::string(static_cast<std::size_t>(s.lines), '/');
    if (s.tie) text += '~';
  }
  return text;
}

// Writes each beam as its level and its first and last symbol, both included: "L2:3-3" is a second
// line under symbol 3 alone. Dashes and rests count in these indexes. A triplet always has a space
// before it, so a bar with triplets but no beams reads " T:0-2".
std::string readLines(const WrittenBar& bar) {
  std::string text;
  for (const Beam& b : bar.beams) {
    if (!text.empty()) text += ' ';
    text += "L" + std::to_string(b.level) + ":" + std::to_string(b.first) + "-" +
            std::to_string(b.last);
  }
  for (const TripletGroup& t : bar.triplets) {
    text += " T:" + std::to_string(t.first) + "-" + std::to_string(t.last);
  }
  return text;
}

// Notes as (start, length, pitch) in the key of C.
std::vector<BarNote> inC(std::initializer_list<std::array<int, 3>> notes, bool tieLast = false) {
  std::vector<BarNote> out;
  for (const auto& n : notes) out.push_back(BarNote{n[0], n[1], n[2], 0, false});
  if (tieLast && !out.empty()) out.back().tie = true;
  return out;
}

TEST(SpellDegree, PitchesAreDegreesOfTheKeyWithTheirOctaves) {
  struct Case {
    int pitch;
    int tonic;
    // Digit, accidental (1 sharp, -1 flat) and octave.
    SpelledDegree expected;
  };
  // The middle octave starts at 60 plus the tonic. With tonic 7 that is 67, so 66 falls just below
  // it and is a 7 with octave -1, while 74 is seven semitones above it and is a plain 5. Between
  // the degrees, 1, 4 and 5 are raised and 3 and 7 lowered.
  const Case cases[] = {
      {60, 0, {'1', 0, 0}},  {71, 0, {'7', 0, 0}},  {72, 0, {'1', 0, 1}},  {84, 0, {'1', 0, 2}},
      {59, 0, {'7', 0, -1}}, {43, 0, {'5', 0, -2}}, {61, 0, {'1', 1, 0}},  {63, 0, {'3', -1, 0}},
      {66, 0, {'4', 1, 0}},  {68, 0, {'5', 1, 0}},  {70, 0, {'7', -1, 0}}, {67, 7, {'1', 0, 0}},
      {66, 7, {'7', 0, -1}}, {74, 7, {'5', 0, 0}},  {70, 5, {'4', 0, 0}},  {64, 5, {'7', 0, -1}},
      {81, 9, {'1', 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spellDegree(c.pitch, c.tonic), c.expected) << c.pitch << " tonic " << c.tonic;
  }
  // The key numbers below fit (key - 5) modulo 12: 12 gives 7, and 2 gives -3, which wraps round
  // to 9.
  EXPECT_EQ(tonicPitchClass(kKeyOfC), 0);
  EXPECT_EQ(tonicPitchClass(2), 9);   // A
  EXPECT_EQ(tonicPitchClass(10), 5);  // F
  EXPECT_EQ(tonicPitchClass(12), 7);  // G
}

TEST(WriteBar, NotesAreDigitsDashesDotsRestsAndUnderlines) {
  struct Case {
    const char* what;
    std::vector<BarNote> notes;
    EventTick ticks;
    // Ticks joined under one line: 24 in simple meters, 36 in compound ones.
    int beam;
    const char* expected;
    const char* lines;
  };
  // Some cases traced: a rest of 60 ticks is 24 + 24 + 12, and its last part shares the beat, and
  // so the line, with the eighth at 60. A note of 60 ticks is written as 48 tied to 12, after
  // which an eighth rest fills the beat up to 72. The 84 ticks from 12 on become a dotted quarter
  // tied to a half, 36 + 48. In the case with accidentals the second 5 has no sign because the
  // sharp still holds, and the last one needs a natural.
  const Case cases[] = {
      {"quarters", inC({{0, 24, 60}, {24, 24, 62}, {48, 24, 64}, {72, 24, 65}}), 96, 24, "1 2 3 4",
       ""},
      {"a half note takes a dash, a whole note three", inC({{0, 48, 67}, {48, 48, 65}}), 96, 24,
       "5 - 4 -", ""},
      {"a whole note", inC({{0, 96, 60}}), 96, 24, "1 - - -", ""},
      {"a dotted quarter and an eighth", inC({{0, 36, 64}, {36, 12, 62}, {48, 48, 62}}), 96, 24,
       "3. 2/ 2 -", "L1:1-1"},
      {"rests fill the time between notes, a quarter at most", inC({{60, 12, 60}}), 96, 24,
       "0 0 0/ 1/ 0", "L1:2-3"},
      {"octave dots above and below", inC({{0, 24, 72}, {24, 24, 84}, {48, 24, 55}, {72, 24, 43}}),
       96, 24, "1' 1'' 5, 5,,", ""},
      {"eighths of a beat share one line",
       inC({{0, 12, 60}, {12, 12, 62}, {24, 12, 64}, {36, 12, 65}, {48, 48, 67}}), 96, 24,
       "1/ 2/ 3/ 4/ 5 -", "L1:0-1 L1:2-3"},
      {"a dotted eighth and a sixteenth in 6/8: the second line under the sixteenth alone",
       inC({{0, 24, 72}, {24, 12, 62}, {36, 18, 64}, {54, 6, 65}, {60, 12, 64}}), 72, 36,
       "1' 2/ 3./ 4// 3/", "L1:1-1 L1:2-4 L2:3-3"},
      {"three eighths of a compound beat",
       inC({{0, 12, 72}, {12, 12, 72}, {24, 12, 72}, {36, 12, 67}, {48, 12, 67}, {60, 12, 67}}), 72,
       36, "1'/ 1'/ 1'/ 5/ 5/ 5/", "L1:0-2 L1:3-5"},
      {"a syncopated quarter stays whole", inC({{0, 12, 60}, {12, 24, 62}, {36, 12, 64}}), 48, 24,
       "1/ 2 3/", "L1:0-0 L1:2-2"},
      {"a triplet of eighths", inC({{0, 8, 60}, {8, 8, 62}, {16, 8, 64}, {24, 24, 65}}), 48, 24,
       "1/ 2/ 3/ 4", "L1:0-2 T:0-2"},
      {"a triplet of quarters", inC({{0, 16, 60}, {16, 16, 62}, {32, 16, 64}}), 48, 24, "1 2 3",
       " T:0-2"},
      {"a length no symbol writes is split and tied", inC({{0, 60, 60}}), 96, 24, "1 -~ 1/ 0/ 0",
       "L1:2-3"},
      {"a tie the score writes is kept", inC({{48, 48, 60}}, true), 96, 24, "0 0 1 -~", ""},
      {"a note begun in the bar before goes on in dashes, then a tied digit",
       {BarNote{0, 60, 64, 0, false, true}, BarNote{60, 36, 62, 0, false, false}},
       96,
       24,
       "- -~ 3/ 2.",
       "L1:2-2"},
      {"a note begun before that goes on off the beat is a tied digit",
       {BarNote{0, 12, 64, 0, true, true}, BarNote{12, 84, 62, 0, false, false}},
       96,
       24,
       "3/~ 2.~ 2 -",
       "L1:0-0"},
      {"a note past the bar's end is cut", inC({{0, 200, 60}}), 96, 24, "1 - - -", ""},
      {"an accidental holds to the end of the bar; a natural cancels it",
       inC({{0, 12, 66}, {12, 12, 70}, {24, 12, 68}, {36, 12, 68}, {48, 48, 67}}), 96, 24,
       "#4/ b7/ #5/ 5/ n5 -", "L1:0-1 L1:2-3"},
      {"an empty bar is rests", {}, 72, 24, "0 0 0", ""},
  };
  for (const Case& c : cases) {
    WrittenBar bar = writeBar(c.notes, c.ticks, c.beam);
    EXPECT_EQ(readBar(bar), c.expected) << c.what;
    EXPECT_EQ(readLines(bar), c.lines) << c.what;
    // The tick up to which the bar has been written so far.
    EventTick covered = 0;
    for (const WrittenSymbol& s : bar.symbols) {
      if (s.kind == SymbolKind::kDash) {  // within its note's length, or going on with one
        // The larger value is kept, so a dash inside a length already counted cannot move the
        // position back. Where a bar opens with dashes, they move it on: in "- -~ 3/ 2." the two
        // bring it to 48, where the 3 starts.
        covered = std::max(covered, s.start + s.length);
        continue;
      }
      // Any other symbol must start exactly where the writing has got to, which rules out both
      // gaps and overlaps.
      EXPECT_EQ(s.start, covered) << c.what;
      covered = s.start + s.length;
    }
    // This also shows the cut at the bar line: the note of 200 ticks ends at 96.
    EXPECT_EQ(covered, c.ticks) << c.what << ": the symbols cover the bar";
  }
}

TEST(BeamGroupTicks, CompoundMetersJoinADottedQuarter) {
  EXPECT_EQ(beamGroupTicks(4, 4), 24);
  EXPECT_EQ(beamGroupTicks(3, 4), 24);
  // Three eighths of 12 ticks make the 36.
  EXPECT_EQ(beamGroupTicks(6, 8), 36);
  EXPECT_EQ(beamGroupTicks(9, 8), 36);
  // 3/8 keeps the group of 24, although its upper number is a multiple of three like those of 6/8
  // and 9/8.
  EXPECT_EQ(beamGroupTicks(3, 8), 24);
  EXPECT_EQ(beamGroupTicks(2, 2), 24);
}

}  // namespace
}  // namespace kztr
