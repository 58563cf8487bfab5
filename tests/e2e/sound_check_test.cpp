/*
 * Tests the code that judges a played score: which chord the score calls for on each beat, how the
 * sounding notes sit against it, and what the band's arrangement does over whole bars. The chord
 * cases turn score text into spans and compare them as strings. The measuring cases build notes by
 * hand and check the counters, so no score has to be played. The last test takes the full path
 * instead, from score text through the player and the MIDI reader to a list of notes.
 */
#include "e2e/sound_check.h"

#include <gtest/gtest.h>

#include "driver/outputs.h"
#include "play/player.h"
#include "tests/support/memory_run.h"

namespace kztr::test {
namespace {

// Writes spans as one line of text, so a failed comparison shows whole timelines side by side. The
// symbol's own text is left out, so two spans with equal ticks and pitch classes compare equal
// however the chord was spelled. The classes come from a set and print in ascending order: kG
// reads "2 7 11".
std::string describe(const std::vector<ChordSpan>& spans) {
  std::string text;
  for (const ChordSpan& s : spans) {
    text += std::to_string(s.start) + "-" + std::to_string(s.end) + ":";
    for (int c : s.pitchClasses) text += " " + std::to_string(c);
    text += "; ";
  }
  return text;
}

// Builds the expected text for beats of equal length from their start ticks alone. A bar with a
// shorter last beat cannot be written this way and has to call describe with explicit ends.
std::string spans(std::initializer_list<std::pair<int, std::set<int>>> beats, int beat = 24) {
  std::vector<ChordSpan> expected;
  for (const auto& [start, classes] : beats) {
    expected.push_back(ChordSpan{start, start + beat, classes, ""});
  }
  return describe(expected);
}

// Pitch classes count semitones from C = 0 to B = 11. The root is written first for the reader
// only, since the set sorts its members.
const std::set<int> kC = {0, 4, 7};
const std::set<int> kG = {7, 11, 2};
const std::set<int> kG7 = {7, 11, 2, 5};
const std::set<int> kAm = {9, 0, 4};
const std::set<int> kD = {2, 6, 9};
const std::set<int> kD7 = {2, 6, 9, 0};
const std::set<int> kBb = {10, 2, 5};

// Each case is a score and the chords it sounds, beat by beat, in ticks.
TEST(ChordSchedule, PairsMasterAndChordBarsAsTheCompilerDoes) {
  struct Case {
    const char* what;
    std::string score;
    std::string expected;
  };
  // Times are absolute ticks at 24 to a quarter note. In the key case 5S in C gives G7, while
  // after [1=G] the 5 is D, so the bar gives D and then D7. In the [T=3/4] case the empty bar uses
  // up the D, which puts G at tick 24. The 9/8 bar lasts 108 ticks: four beats of 24 and a rest of
  // 12.
  const Case cases[] = {
      {"a beat without a symbol keeps the chord; a short chord line repeats its last bar",
       "M1| 1 2 | 3 4 | 5 6 |\nA | C G | AM |\n",
       spans({{0, kC}, {24, kG}, {48, kAm}, {72, kAm}, {96, kAm}, {120, kAm}})},
      {"quality letters end a symbol; sharps and flats on either side of the root",
       "M1| 1 2 3 4 |\nA | AMGS b@ #F |\n",
       spans({{0, kAm}, {24, kG7}, {48, kBb}, {72, {6, 10, 1}}})},
      {"degrees on an AR line are read in the key in force, from the bar that sets it",
       "M1| 1 2 | [1=G] 3 4 |\nAR| 5S 1 | 5 5S |\n",
       spans({{0, kG7}, {24, kC}, {48, kD}, {72, kD7}})},
      {"a bar that counts nothing takes a chord bar and no time",
       "M1| 1 | [T=3/4] | 2 |\nA | C | D | G |\n", spans({{0, kC}, {24, kG}})},
      {"a block without a chord line goes on with the chord bar before",
       "M1| 1 |\nA | G |\n\nM1| 1 |\n", spans({{0, kG}, {24, kG}})},
      {"the last beat of a 9/8 bar is an eighth; letter-name notes count with .line5",
       ".line5\nM1|[T=9/8] cde/ fga/ bcd/ |\nA | C C G G D |\n",
       describe({{0, 24, kC, ""},
                 {24, 48, kC, ""},
                 {48, 72, kG, ""},
                 {72, 96, kG, ""},
                 {96, 108, kD, ""}})},
      {"DOS line ends, free text and unknown lines between blocks",
       "Title\r\nM1| 1 |\r\nA | G |\r\nM3x| 1 |\r\n; a: comment\r\nM1| 1 |\r\nA | C |\r\n",
       spans({{0, kG}, {24, kC}})},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(chordSchedule(c.score)), c.expected) << c.what;
}

// Takes channel and pitch first, while HeardNote is filled by position as start, end, pitch,
// channel, velocity. All five are ints, so a changed field order would still compile and silently
// swap values. In the cases below channel 1 is the tune, 2 a second voice, 6 to 9 the chord
// voices, 10 the drums, 11 and 12 the basses.
HeardNote note(int channel, int pitch, int start, int end, int velocity = 90) {
  return HeardNote{start, end, pitch, channel, velocity};
}

// Each case is a handful of notes over one beat of C major, and what the checker counts.
TEST(MeasureSound, CountsEachKindOfFault) {
  const std::vector<ChordSpan> cMajor = {{0, 96, kC, "C"}};
  struct Case {
    const char* what;
    std::vector<HeardNote> notes;
    // The six numbers closing each case fill these counters by position, so a new counter must
    // keep the same order in every row.
    int wrongChords, above, unison, bassNotBelow, foreignDrums, voicesAboveTune;
  };
  // Pitches reduce modulo 12 against the chord: 53 is class 5, which C major lacks, so that chord
  // is wrong, while 48 and 52 without a G pass. Equal pitch is treated differently by counter: a
  // bass on the chord's lowest note counts as not below, but a second voice on the tune's note is
  // not above it.
  const Case cases[] = {
      {"chords under the tune, bass under the chords, drums of the map",
       {note(1, 67, 0, 24), note(6, 48, 0, 24), note(7, 52, 0, 24), note(8, 55, 0, 24),
        note(11, 36, 0, 24), note(10, 36, 0, 24), note(10, 51, 0, 24)},
       0,
       0,
       0,
       0,
       0,
       0},
      {"a chord tone that is not the symbol's; a missing one is a thin chord, not a wrong one",
       {note(6, 48, 0, 24), note(7, 53, 0, 24), note(8, 55, 0, 24), note(6, 48, 24, 48),
        note(7, 52, 24, 48)},
       1,
       0,
       0,
       0,
       0,
       0},
      {"a chord voice above the tune, then one on its note",
       {note(1, 64, 0, 24), note(6, 48, 0, 24), note(7, 52, 0, 24), note(9, 67, 0, 24),
        note(1, 60, 24, 48), note(6, 48, 24, 48), note(7, 52, 24, 48), note(8, 55, 24, 48),
        note(9, 60, 24, 48)},
       0,
       1,
       1,
       0,
       0,
       0},
      {"a chord held from before counts at the tune's onset",
       {note(6, 48, 0, 48), note(7, 52, 0, 48), note(8, 67, 0, 48), note(1, 64, 24, 48)},
       0,
       1,
       0,
       0,
       0,
       0},
      {"the bass on a chord tone's note, then above it",
       {note(6, 48, 0, 24), note(7, 52, 0, 24), note(8, 55, 0, 24), note(11, 48, 0, 24),
        note(6, 48, 24, 48), note(7, 52, 24, 48), note(8, 55, 24, 48), note(11, 52, 24, 48)},
       0,
       0,
       0,
       2,
       0,
       0},
      {"a drum outside the map; M12 and silent beats are not the first bass line's",
       {note(10, 37, 0, 24), note(6, 48, 24, 48), note(7, 52, 24, 48), note(8, 55, 24, 48),
        note(12, 60, 24, 48)},
       0,
       0,
       0,
       0,
       1,
       0},
      {"a second voice above the tune",
       {note(1, 60, 0, 48), note(2, 64, 0, 24), note(2, 60, 24, 48)},
       0,
       0,
       0,
       0,
       0,
       1},
  };
  for (const Case& c : cases) {
    std::vector<HeardNote> notes = c.notes;
    // The stable sort puts notes in start order and leaves those that start together as the case
    // lists them.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const HeardNote& a, const HeardNote& b) { return a.start < b.start; });
    SoundFigures f = measureSound(notes, cMajor);
    EXPECT_EQ(f.wrongChords, c.wrongChords) << c.what << ": " << f.firstWrong;
    EXPECT_EQ(f.chordAbove, c.above) << c.what;
    EXPECT_EQ(f.chordUnison, c.unison) << c.what;
    EXPECT_EQ(f.bassNotBelow, c.bassNotBelow) << c.what;
    EXPECT_EQ(f.foreignDrums, c.foreignDrums) << c.what;
    EXPECT_EQ(f.voicesAboveTune, c.voicesAboveTune) << c.what;
  }
}

TEST(MeasureSound, LowestNotesAndChordTonesOnTheBeat) {
  const std::vector<ChordSpan> beats = {{0, 24, kC, "C"}, {24, 48, kG, "G"}};
  // Already listed in start order, so it goes in without a sort.
  std::vector<HeardNote> notes = {note(1, 64, 0, 12),  note(6, 40, 0, 24),  note(11, 30, 0, 24),
                                  note(1, 65, 12, 24), note(1, 69, 24, 48), note(12, 29, 24, 48)};
  SoundFigures f = measureSound(notes, beats);
  EXPECT_EQ(f.lowestChord, 40);
  // The 29 is on channel 12, so the second bass counts here as well as the first.
  EXPECT_EQ(f.lowestBass, 29);
  EXPECT_EQ(f.beatNotes, 2) << "the note off the beat is not counted";
  EXPECT_EQ(f.beatChordTones, 1) << "E over C is, A over G is not";
}

// Two bars of 4/4 (C, then G7 from beat 3 of bar 2) and the figures of a few ways to play them.
TEST(MeasureArrangement, CountsWhatTheBandDoes) {
  Schedule schedule = scheduleOf("M1| 1 2 3 4 | 5 - 4 - |\nA | C | C C GS |\n");
  // An assertion that stops the test, because the next line indexes the second bar.
  ASSERT_EQ(schedule.bars.size(), 2u);
  EXPECT_EQ(schedule.bars[1].start, 96);
  // Takes the notes by value, so it can sort its own copy; the lists below are grouped by part
  // rather than by time.
  auto measure = [&](std::vector<HeardNote> notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const HeardNote& a, const HeardNote& b) { return a.start < b.start; });
    return measureArrangement(notes, schedule);
  };
  // Led voices: C in bar 1, C held over into G7's beats in bar 2.
  ArrangementFigures led = measure({
      note(6, 48, 0, 96, 90),
      note(7, 52, 0, 96, 90),
      note(8, 55, 0, 96, 90),
      note(6, 48, 96, 192, 70),
      note(7, 52, 96, 192, 70),
      note(8, 55, 96, 192, 70),
      note(11, 36, 0, 96, 100),
      note(11, 31, 96, 192, 100),
      note(11, 36, 48, 96, 80),
      note(12, 24, 0, 96),
      note(12, 36, 48, 96),
  });
  EXPECT_EQ(led.chordOnsets, 2);
  EXPECT_EQ(led.doubledOnsets, 0);
  // Each of the three voices is compared once, from bar 1 to bar 2, and none changes pitch, hence
  // the sum of 0.
  EXPECT_EQ(led.moves, 3);
  EXPECT_EQ(led.moveSum, 0);
  EXPECT_EQ(led.barCrossings, 1);
  EXPECT_EQ(led.barJumps, 0);
  EXPECT_EQ(led.shifts, 1);
  EXPECT_DOUBLE_EQ(led.meanShift(), 0);
  EXPECT_EQ(led.bassGaps, 3);
  // One gap for each note of the first bass, up to the lowest chord note sounding then: 48 - 36 at
  // ticks 0 and 48, and 48 - 31 at tick 96. The chord struck at tick 0 still counts at tick 48.
  EXPECT_DOUBLE_EQ(led.meanBassGap(), (12 + 17 + 12) / 3.0);
  EXPECT_EQ(led.secondBassUnison, 1) << "the second bass on the first's note at tick 48";
  EXPECT_EQ(led.mudChords, 0);
  // C and E sound on over G7 for two beats each; G is G7's too: 96 stale ticks of 576.
  EXPECT_EQ(led.staleTicks, 96);
  EXPECT_EQ(led.chordTicks, 576);
  // Velocities 90 and 70 lie 10 either side of their mean of 80.
  EXPECT_DOUBLE_EQ(led.chordSpread, 10);
  // The first bass plays 100 on both bar starts and 80 at tick 48; the second bass, at 90, does
  // not enter.
  EXPECT_DOUBLE_EQ(led.bassAccent, 20);
  EXPECT_FALSE(led.endsOnFinalChord) << "C still sounds at the end, under G7";

  // Jumps, unisons, muddy low voices, and a last chord of G7's tones held to the end.
  ArrangementFigures rough = measure({
      note(6, 40, 0, 96),
      note(7, 43, 0, 96),
      note(8, 43, 0, 96),
      note(6, 52, 96, 144),
      note(7, 55, 96, 144),
      note(8, 60, 96, 144),
      note(6, 47, 144, 192),
      note(7, 53, 144, 192),
      note(8, 55, 144, 192),
      note(1, 67, 144, 192),
      note(11, 50, 96, 144),
  });
  EXPECT_EQ(rough.doubledOnsets, 1);
  EXPECT_EQ(rough.barJumps, 1) << "E2 G2 to E3 G3 C4 moves every voice by more than an octave";
  // The same interval an octave higher, 52 and 55 at tick 96, is not counted, so the pitch matters
  // as well as the distance.
  EXPECT_EQ(rough.mudChords, 1) << "a minor third on E2";
  // This total includes the chord already counted without the bass.
  EXPECT_EQ(rough.mudWithBass, 2) << "and D3 a tone under E3";
  EXPECT_EQ(rough.staleTicks, 0);
  EXPECT_TRUE(rough.endsOnFinalChord);
}

TEST(MeasureArrangement, FindsDistinctDrumBarsAndFillsAtPhraseEnds) {
  std::string score =
      "M1| 1 1 1 1 | 1 1 1 1 | 1 1 1 1 | 1 1 1 1 | 1 1 1 1 | 1 1 1 1 | 1 1 1 1 | 1 1 1 1 |\n";
  Schedule schedule = scheduleOf(score);
  ASSERT_EQ(schedule.bars.size(), 8u);
  std::vector<HeardNote> notes;
  for (int b = 0; b < 8; ++b) {
    for (int beat = 0; beat < 4; ++beat) {
      int start = b * 96 + beat * 24;
      notes.push_back(note(10, beat % 2 == 0 ? 36 : 38, start, start + 12));
      notes.push_back(note(10, b == 5 && beat == 3 ? 46 : 42, start + 12, start + 24));
    }
  }
  // A crash at the end of the first phrase; bar 6 ends on an open hi-hat, no fill.
  notes.push_back(note(10, 49, 3 * 96, 3 * 96 + 24));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const HeardNote& a, const HeardNote& b) { return a.start < b.start; });
  ArrangementFigures f = measureArrangement(notes, schedule);
  EXPECT_EQ(f.drumBars, 8);
  // The plain bar, the fourth with its crash and the sixth with its open hi-hat make three
  // patterns.
  EXPECT_EQ(f.distinctDrumBars, 3);
  EXPECT_EQ(f.phraseEnds, 2);
  EXPECT_EQ(f.fills, 1);
}

TEST(HeardNotes, ReadsWhatThePlayerWrote) {
  MemoryRun run;
  run.fs.files["T.THM"] = "M1| 1 2/ 3/ 4- |\nM10|1 x|\n";
  ASSERT_EQ(playThm(run.st, "T.THM", "T.MID"), 0);
  SmfFile file;
  ASSERT_EQ(SmfReader(run.fs.files["T.MID"]).read(file), "");
  std::vector<HeardNote> notes = heardNotes(file);
  // Velocity is left out, so the test fixes pitch and timing but not loudness.
  std::vector<std::tuple<int, int, int, int>> got;
  for (const HeardNote& n : notes) got.emplace_back(n.channel, n.pitch, n.start, n.end);
  // The rhythm line's last stroke gives way to the closing hit under the tune's last note.
  const std::vector<std::tuple<int, int, int, int>> expected = {
      {1, 60, 0, 24},  {10, 36, 0, 24}, {1, 62, 24, 36},  {10, 42, 24, 48},
      {1, 64, 36, 48}, {1, 65, 48, 96}, {10, 36, 48, 96}, {10, 49, 48, 96}};
  // The vectors compare element by element, so the order matters too: by start, then channel, then
  // pitch where notes begin together.
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kztr::test
