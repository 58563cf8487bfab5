/*
 * Plays short THM scores and compares the resulting notes, settings, tempos, keys and warnings
 * with expected values. A PerformScore test hands its lines to playLines, then reads the
 * performance by voice number and the text printed along the way. The large tests are tables: a
 * loop plays one row at a time and names the row when a value differs. Times are ticks, 24 to a
 * plain digit, so an expected start can be added up from the notation. A master bar that counts
 * time opens a slot of that length, and the bars of the other voices are laid into those slots.
 */
#include "play/timing.h"

#include <gtest/gtest.h>

#include "play_support.h"

namespace kztr {
namespace {

using test::playLines;

// Builds the exact text of one printed warning, so that the whole output of a run can be compared
// as one string. With `c` at 0 the warning quotes no character and has no full stop; with 'q' the
// message is followed by the quoted q and a full stop. Calls joined with + must stand in the order
// in which the warnings are printed.
std::string warning(int line, int bar, const std::string& message, char c = 0) {
  std::string text =
      "\r    Line " + std::to_string(line) + " (Bar " + std::to_string(bar) + ") : " + message;
  return c == 0 ? text + "\n" : text + " \"" + std::string(1, c) + "\".\n";
}

// Writes each note as {start,length,note,channel,velocity}, so a failed comparison shows the
// numbers themselves. Both sides of a check pass through here, which is why the blank after the
// last note does no harm.
std::string describe(const std::vector<TimedNote>& notes) {
  std::string text;
  for (const TimedNote& n : notes) {
    text += "{" + std::to_string(n.start) + "," + std::to_string(n.length) + "," +
            std::to_string(n.note) + "," + std::to_string(n.channel) + "," +
            std::to_string(n.velocity) + "} ";
  }
  return text;
}

// Each case is a THM and the notes that one of its voices plays, in ticks.
TEST(PerformScore, BarsBecomeTimedNotes) {
  struct Case {
    const char* what;
    std::vector<std::string> thm;
    // Used directly as the index into the performance's voices, so it is the number after the M in
    // the THM line.
    int voice;
    // Note numbers are MIDI pitches: in key C an unmarked opening 1 is 60 in voices 1 and 2, 48 in
    // voice 6 and 36 in voices 11 and 12. Pitched notes are expected at velocity 90, drum strokes
    // at 100, or 64 for lower-case x and y.
    std::vector<TimedNote> notes;
    // Rows that expect no output leave this out. The empty default is still compared, so an
    // unexpected warning fails the row.
    std::string printed = "";
  };
  // In the first row `5.` takes 36 ticks and `6/` 12, so the held 1 starts at 48 and lasts 48.
  // `123T` puts three notes into 48 ticks, 16 each. `+1` raises the level for what follows, so the
  // plain 1 after it is 72 too. The bars count 96, 120 and 96 ticks and therefore start at 0, 96
  // and 216: a slot follows what the master bar holds, not the time signature.
  const Case cases[] = {
      {"melody: dots, holds, triplets, accidentals and octave marks that last",
       {"M1| 5. 6/ 1- | 123T #4 @7 +1 | 1 _1 _1/ 0/ ++1 |"},
       1,
       {{0, 36, 67, 1, 90},
        {36, 12, 69, 1, 90},
        {48, 48, 60, 1, 90},
        {96, 16, 60, 1, 90},
        {112, 16, 62, 1, 90},
        {128, 16, 64, 1, 90},
        {144, 24, 66, 1, 90},
        {168, 24, 70, 1, 90},
        {192, 24, 72, 1, 90},
        {216, 24, 72, 1, 90},
        {240, 24, 60, 1, 90},
        {264, 12, 48, 1, 90},
        {288, 24, 72, 1, 90}}},
      {"W, X, Y and rests take time in silence; a '-' after a rest holds nothing",
       {"M2| 1 W x 0- 2 |"},
       2,
       {{0, 24, 60, 2, 90}, {120, 24, 62, 2, 90}}},
      {"chord voice: levels last across bars, a letter resets them",
       {"M1| 1 2 3 4 | 1 2 3 4 |", "M6|1 +1 C1 _1|5555|"},
       6,
       {{0, 24, 48, 6, 90},
        {24, 24, 60, 6, 90},
        {48, 24, 48, 6, 90},
        {72, 24, 36, 6, 90},
        {96, 24, 43, 6, 90},
        {120, 24, 43, 6, 90},
        {144, 24, 43, 6, 90},
        {168, 24, 43, 6, 90}}},
      {"first bass line: a letter sets its home level 1",
       {"M1| 1 2 3 4 |", "M11|1 +1 D1 1|"},
       11,
       {{0, 24, 36, 11, 90}, {24, 24, 48, 11, 90}, {48, 24, 48, 11, 90}, {72, 24, 48, 11, 90}}},
      {"second bass line: starts at level 1, home level 0",
       {"M1| 1 2 3 4 |", "M12|1 _1 E1 1|"},
       12,
       {{0, 24, 36, 12, 90}, {24, 24, 24, 12, 90}, {48, 24, 24, 12, 90}, {72, 24, 24, 12, 90}}},
      {"rhythm: one drum per character, lower case softer, '-' holds the stroke",
       {"M1| 1 2 3 4 | 1 2 3 4 | 1 2 3 4 | 1 2 3 4 |", "M10|1234|567W|XYxy|0-1-|"},
       10,
       {{0, 24, 36, 10, 100},
        {24, 24, 38, 10, 100},
        {48, 24, 42, 10, 100},
        {72, 24, 46, 10, 100},
        {96, 24, 41, 10, 100},
        {120, 24, 48, 10, 100},
        {144, 24, 49, 10, 100},
        {168, 24, 51, 10, 100},
        {192, 24, 42, 10, 100},
        {216, 24, 39, 10, 100},
        {240, 24, 42, 10, 64},
        {264, 24, 39, 10, 64},
        {336, 48, 36, 10, 100}}},
      {"rhythm: octave marks, letters and accidentals mean nothing and are not warned about",
       {"M1| 1 2 |", "M10|+1 #A2 q|"},
       10,
       {{0, 24, 36, 10, 100}, {24, 24, 38, 10, 100}}},
      {"master key: from its place in the master line itself",
       {"M1|[1=G] 1 2 | 1 [1=D] 1 | 1 |"},
       1,
       {{0, 24, 67, 1, 90},
        {24, 24, 69, 1, 90},
        {48, 24, 67, 1, 90},
        {72, 24, 62, 1, 90},
        {96, 24, 62, 1, 90}}},
      {"master key: for another voice from the start of the slot it stands in",
       {"M1|[1=G] 1 2 | 1 [1=D] 1 | 1 |", "M2| 1 1 | 1 1 | 1 |"},
       2,
       {{0, 24, 67, 2, 90},
        {24, 24, 67, 2, 90},
        {48, 24, 62, 2, 90},
        {72, 24, 62, 2, 90},
        {96, 24, 62, 2, 90}}},
      {"a voice's own key holds for it alone until the master changes key again",
       {"M1| 1 2 | 1 2 | [1=D] 1 2 |", "M2|[1=F] 1 | 1 | 1 |", "M3| 1 | 1 | 1 |"},
       2,
       {{0, 24, 65, 2, 90}, {48, 24, 65, 2, 90}, {96, 24, 62, 2, 90}}},
      {"a master key in a bar that counts 0 holds from the next slot on",
       {"M1| 1 | [1=A] | 1 |", "M2| 1 | 1 |"},
       2,
       {{0, 24, 60, 2, 90}, {24, 24, 69, 2, 90}}},
      {"keys A@ and G# share one tonic; B lies at the top of level 0",
       {"M1|[1=A@] 1 | [1=G#] 1 | [1=B] 7 |"},
       1,
       {{0, 24, 68, 1, 90}, {24, 24, 68, 1, 90}, {48, 24, 82, 1, 90}}},
      {"O= shifts the voice's octave from where it stands",
       {"M1| 1 [O=-1] 1 | [O=2] 1 |"},
       1,
       {{0, 24, 60, 1, 90}, {24, 24, 48, 1, 90}, {48, 24, 84, 1, 90}}},
      {"slots: a settings bar takes none; a bar longer than its slot is cut there",
       {"M1| 1 2 3 4 | [T=3/4] | 1 2 3 |", "M2|[I=41]%| 1 2 3 4 5 | 1-- - |"},
       2,
       {{0, 24, 60, 2, 90},
        {24, 24, 62, 2, 90},
        {48, 24, 64, 2, 90},
        {72, 24, 65, 2, 90},
        {96, 72, 60, 2, 90}}},
      {"slots: a voice's bar with no slot left is warned about and not played",
       {"M1| 1 | 2 |", "M2| 3 | 4 | 5 |"},
       2,
       {{0, 24, 64, 2, 90}, {24, 24, 65, 2, 90}},
       warning(2, 3, "no slot to play this bar in")},
      {"slots: a bar shorter than its slot leaves silence; the next bar starts with the slot",
       {"M1| 1 2 | 1 2 |", "M2| 1 | 2 |"},
       2,
       {{0, 24, 60, 2, 90}, {48, 24, 62, 2, 90}}},
      {"a later chunk of a voice goes on where the voice stopped",
       {"M1| 1 | 2 | 3 |", "M6|1|", "", "M6|5|5|"},
       6,
       {{0, 24, 48, 6, 90}, {24, 24, 55, 6, 90}, {48, 24, 55, 6, 90}}},
      {"each block's lines start with their own master line",
       {"M1| 1 | 2 |", "M2| 5 | 5 |", "M6|1|1|", "", "free text", "M1| 3 |", "M6|3|"},
       6,
       {{0, 24, 48, 6, 90}, {24, 24, 48, 6, 90}, {48, 24, 52, 6, 90}}},
      {"a voice line written before its master line in one run plays with it",
       {"M2| 5 |", "M1| 1 2 |"},
       2,
       {{0, 24, 67, 2, 90}}},
      {"letter-name notes in M1 to M5 with .line5 in the header",
       {".line5", "M1|[1=G] g a b | d [1=D] d |", "M2| g | d |"},
       2,
       {{0, 24, 67, 2, 90}, {72, 24, 62, 2, 90}}},
      {"notes outside the MIDI range and characters the player cannot read are warned about",
       {"M1|[O=5] 1 +1 q | [O=-5] _____1 |"},
       1,
       {{0, 24, 120, 1, 90}},
       warning(1, 1, "note out of range", '1') + warning(1, 1, "unknown character", 'q') +
           warning(1, 2, "note out of range", '1')},
      {"accidentals, octave marks and pattern letters act on the notes; other characters are "
       "warned about, '~' too without `.ties`, and a drum voice warns of none",
       {"M1| 1 H 2 ! | #1 @2 +3 _4 | +C1 ~ 2 ; |", "M10| 1 H 2 ! |"},
       1,
       {{0, 24, 60, 1, 90},
        {24, 24, 62, 1, 90},
        {48, 24, 61, 1, 90},
        {72, 24, 61, 1, 90},
        {96, 24, 76, 1, 90},
        {120, 24, 65, 1, 90},
        {144, 24, 60, 1, 90},
        {168, 24, 62, 1, 90}},
       warning(1, 1, "unknown character", 'H') + warning(1, 1, "unknown character", '!') +
           warning(1, 3, "unknown character", '~')},
      {"a bar played again plays from the voice's level, key and octave shift of then",
       {"M1| 1 + | 1 + | [1=D] | 1 + | [O=-1] | 1 + |"},
       1,
       {{0, 24, 60, 1, 90}, {24, 24, 72, 1, 90}, {48, 24, 86, 1, 90}, {72, 24, 86, 1, 90}}},
      {"a bar played again in another voice sounds in that voice",
       {"M1|1|1|", "M6|1|1|"},
       6,
       {{0, 24, 48, 6, 90}, {24, 24, 48, 6, 90}}},
      {"a bar played again in a shorter slot is cut there",
       {"M1| 1 2 | 1 |", "M2| 1 2 | 1 2 |"},
       2,
       {{0, 24, 60, 2, 90}, {24, 24, 62, 2, 90}, {48, 24, 60, 2, 90}}},
      {"a bar played again is warned about again",
       {"M1| 1 q | 1 q |"},
       1,
       {{0, 24, 60, 1, 90}, {24, 24, 60, 1, 90}},
       warning(1, 1, "unknown character", 'q') + warning(1, 2, "unknown character", 'q')},
      {"notation faults are warned about and the bar is played as far as it counted",
       {"M1| 1 2 3T 4 |"},
       1,
       {{0, 24, 60, 1, 90}, {24, 24, 62, 1, 90}, {48, 24, 64, 1, 90}},
       warning(1, 1, "not enough musical note", 'T')},
  };
  // Rows with repeated bars make sure that equal text is not simply given its earlier result: `1 +
  // | 1 + |` yields 60 and then 72, because the mark after the note raises the level for the next
  // bar. A warning is likewise expected once for each time the bar is played.
  for (const Case& c : cases) {
    test::Played played = playLines(c.thm);
    EXPECT_EQ(describe(played.perf.voices[c.voice].notes), describe(c.notes)) << c.what;
    EXPECT_EQ(played.printed, c.printed) << c.what;
  }
}

// Covers what the bracketed parameters leave behind apart from notes: lists of changes, each with
// the tick where it takes effect. The `[...]%` bar of M11 takes no slot, so its three remaining
// bars fall on the three master bars at 0, 48 and 120.
TEST(PerformScore, SoundParametersTempoAndTimeSignatures) {
  test::Played played = playLines({
      "M1|[S=60,V=80,P=10,I=20,M=1,X=2,R=POP] 1 [V=90]2 | [T=6/8,S=90] 1 2 3 | 1 |",
      "M11|[I=33,V=100]%|1|1|[S=100]1|",
      "M2| 1 [T=3/4] 1 | 1 |",
  });
  // M=, X= and R= are accepted without a warning, and none of them shows up in the settings
  // expected below.
  EXPECT_EQ(played.printed, "");
  // The sum of the three master bars: two, three and one beats of 24 ticks.
  EXPECT_EQ(played.perf.endTick, 48 + 72 + 24);
  // Tempo belongs to the whole piece, so S= counts in any voice here: the change at 120 comes from
  // the third bar of M11, the other two from the master.
  const std::vector<TempoChange> tempos{{0, 60}, {48, 90}, {120, 100}};
  EXPECT_EQ(played.perf.tempos, tempos);
  const std::vector<MeterChange> meters{{0, 4, 4}, {48, 6, 8}};
  EXPECT_EQ(played.perf.meters, meters) << "T= counts in the master voice only";
  // The defaults for I, V and P come first, then the line's own values in the order they are
  // written. All of them stand at tick 0, so a later entry overrides an earlier one only by its
  // place in the list. V=90 follows one beat of 24 ticks.
  const std::vector<VoiceSetting> melody{{0, 'I', 1},  {0, 'V', 100}, {0, 'P', 64}, {0, 'V', 80},
                                         {0, 'P', 10}, {0, 'I', 20},  {24, 'V', 90}};
  EXPECT_EQ(played.perf.voices[1].settings, melody);
  const std::vector<VoiceSetting> bass{
      {0, 'I', 33}, {0, 'V', 100}, {0, 'P', 64}, {0, 'I', 33}, {0, 'V', 100}};
  EXPECT_EQ(played.perf.voices[11].settings, bass);
  const std::vector<VoiceSetting> strings{{0, 'I', 49}, {0, 'V', 100}, {0, 'P', 64}};
  EXPECT_EQ(played.perf.voices[6].settings, strings) << "defaults of a voice without a line";
}

// A setting in the part of a bar that its slot cuts off takes effect where the slot ends:
// not inside the next bar, and never past the end of the piece.
TEST(PerformScore, SettingsCutOffWithTheirBarTakeEffectAtTheSlotEnd) {
  // The master bars count 72 ticks each. In M2 the V=0 stands after four beats, at 96, and is
  // pulled back to the slot end at 72. The V=50 stands one beat into the second bar, at 72 + 24 =
  // 96, and stays there. The P=0 would come at 72 + 96 = 168 and is pulled back to 144, the end of
  // the piece.
  test::Played played =
      playLines({"M1| 1 2 3 | 1 2 3 |", "M2| 1 2 3 4 [V=0] 5 | 1 [V=50]2 3 4 [P=0] |"});
  const std::vector<VoiceSetting> settings{{0, 'I', 1},  {0, 'V', 100}, {0, 'P', 64},
                                           {72, 'V', 0}, {96, 'V', 50}, {144, 'P', 0}};
  EXPECT_EQ(played.perf.voices[2].settings, settings);
  EXPECT_EQ(played.perf.endTick, 144);
}

// One bracket holds all the faulty values, so the test also shows that a bad parameter does not
// stop the reading of those after it. Since the output is compared as a whole, the warnings must
// come in the order of the parameters, and `1=Hx` must give one for each of its two characters.
TEST(PerformScore, ValuesOutOfRangeAreWarnedAboutAndIgnored) {
  test::Played played = playLines({"M1|[V=200,S=5,I=0,P=-1,O=9,I=x,Q=1,V,P=,1=Hx] 1 |"});
  const std::string expected = warning(1, 1, "parameter value out of range", 'V') +
                               warning(1, 1, "parameter value out of range", 'S') +
                               warning(1, 1, "parameter value out of range", 'I') +
                               warning(1, 1, "parameter value out of range", 'P') +
                               warning(1, 1, "parameter value out of range", 'O') +
                               warning(1, 1, "parameter value out of range", 'I') +
                               warning(1, 1, "unknown parameter char", 'Q') +
                               warning(1, 1, "equal sign missing in parameter") +
                               warning(1, 1, "parameter value not specified") +
                               warning(1, 1, "invalid/duplicated tronic character", 'H') +
                               warning(1, 1, "invalid/duplicated tronic character", 'x');
  EXPECT_EQ(played.printed, expected);
  // The note stays at 60, so neither the refused O= nor the refused key has moved it.
  EXPECT_EQ(describe(played.perf.voices[1].notes), describe({{0, 24, 60, 1, 90}}));
  EXPECT_EQ(played.perf.voices[1].settings.size(), 3u) << "only the defaults";
  // The refused S=5 must not leave an entry behind: the list holds just the default tempo change.
  EXPECT_EQ(played.perf.tempos, std::vector<TempoChange>{TempoChange{}});
}

TEST(DefaultProgram, ByVoiceKind) {
  // Voices count from 1, so the 0 in front is only there to let the voice number serve as the
  // index.
  const int expected[] = {0, 1, 1, 1, 1, 1, 49, 49, 49, 49, 1, 33, 34};
  for (int voice = 1; voice <= 12; ++voice) EXPECT_EQ(defaultProgram(voice), expected[voice]);
}

// Each voice's key signatures: the master's from the slot where it changes key (in the master
// itself from where the change stands), a voice's own until the master changes again.
TEST(PerformScore, SpelledKeysOfEachVoice) {
  // Each of the four master bars counts 48 ticks, which puts the slots at 0, 48, 96 and 144. The
  // second master bar changes key after its first beat, at 72, and this is where the three voices
  // part ways.
  test::Played played = playLines({
      "M1|[1=E@] 1 2 | 1 [1=C#] 2 | 3 4 |[1=D@] 1 2 |",
      "M2| 1 2 |[1=F#] 1 2 | 3 4 | 1 2 |",
      "M3| 1 2 | 1 2 | 3 4 | 1 2 |",
  });
  // The second number counts sharps, or flats when negative: E@ has three flats, C# seven sharps,
  // D@ five flats. C# and D@ sound the same tonic, yet the spelling must be kept, so they appear
  // as 7 and -5.
  const std::vector<SpelledKey> master{{0, -3}, {72, 7}, {144, -5}};
  EXPECT_EQ(played.perf.voices[1].keys, master);
  // The master's C# falls in the slot in which M2 sets F# for itself, and M2 keeps its own key.
  // Only the master's next change, at 144, ends it.
  const std::vector<SpelledKey> own{{0, -3}, {48, 6}, {144, -5}};
  EXPECT_EQ(played.perf.voices[2].keys, own);
  // M3 has no key of its own and takes C# from the start of the slot at 48, a beat before the
  // master itself does.
  const std::vector<SpelledKey> follows{{0, -3}, {48, 7}, {144, -5}};
  EXPECT_EQ(played.perf.voices[3].keys, follows);
  // Keys differ from settings here: a voice without a line still gets default settings, but no key
  // entry.
  EXPECT_TRUE(played.perf.voices[4].keys.empty()) << "a voice without bars";
}

}  // namespace
}  // namespace kztr

namespace kztr {
namespace {

// Under `.ties` a '-' that starts a bar holds the note before the bar line, and '~' ties a note
// to the same note after it: one note for the whole length. A tie to another note leaves two;
// without the directive the same bars play as they always have.
TEST(PerformScore, TiesHoldNotesOverTheBarLine) {
  struct Case {
    const char* what;
    std::vector<std::string> thm;
    std::vector<TimedNote> notes;
    std::string printed = "";
  };
  // In the first row the 5 at tick 72 gains two held beats of 24 after the bar line and lasts 72.
  // In the second, `4~ | 4` joins to 48 ticks, and `5~ 5 -` adds up to 24 + 24 + 24 = 72. In the
  // third, the tie after the rest joins nothing, and the two closing 5s stay apart because no tie
  // stands between them, although their pitch is equal.
  const Case cases[] = {
      {"a hold that starts a bar",
       {".ties", "M1| 1 2 3 5 | - - 3 4 |"},
       {{0, 24, 60, 1, 90},
        {24, 24, 62, 1, 90},
        {48, 24, 64, 1, 90},
        {72, 72, 67, 1, 90},
        {144, 24, 64, 1, 90},
        {168, 24, 65, 1, 90}}},
      {"a tie by '~' over the bar line and inside a bar",
       {".ties", "M1| 1 2 3 4~ | 4 5~ 5 - |"},
       {{0, 24, 60, 1, 90},
        {24, 24, 62, 1, 90},
        {48, 24, 64, 1, 90},
        {72, 48, 65, 1, 90},
        {120, 72, 67, 1, 90}}},
      {"a tie to another note or after a rest ties nothing",
       {".ties", "M1| 1 2 3 4~ | 5 0~ 5 5 |"},
       {{0, 24, 60, 1, 90},
        {24, 24, 62, 1, 90},
        {48, 24, 64, 1, 90},
        {72, 24, 65, 1, 90},
        {96, 24, 67, 1, 90},
        {144, 24, 67, 1, 90},
        {168, 24, 67, 1, 90}}},
      {"without the directive",
       {"M1| 1 2 3 4~ | 4 4 |"},
       {{0, 24, 60, 1, 90},
        {24, 24, 62, 1, 90},
        {48, 24, 64, 1, 90},
        {72, 24, 65, 1, 90},
        {96, 24, 65, 1, 90},
        {120, 24, 65, 1, 90}},
       warning(1, 1, "unknown character", '~')},
  };
  // No row needs a voice number, as every score here has only an M1 line.
  for (const Case& c : cases) {
    test::Played played = playLines(c.thm);
    EXPECT_EQ(describe(played.perf.voices[1].notes), describe(c.notes)) << c.what;
    EXPECT_EQ(played.printed, c.printed) << c.what;
  }
}

// Under `.minor` a `6=` sets the key of its relative major, marked minor for the piece and
// for the voice's key signature; `1=` makes it major again. Without the directive a `6=` is
// an unknown parameter to the compiler and nothing to the player's sound.
TEST(PerformScore, MinorKeysFromSixEquals) {
  // The relative major of E minor is G, so 1 would be 67 and 6 is 67 + 9 = 76, an E. The level
  // raised by `+1` lasts into the next bar, where 1 in C is 60 + 12 = 72 rather than 60.
  test::Played played = playLines({".minor", "M1|[6=E] 6 7 +1 #5 |[1=C] 1 |"});
  EXPECT_EQ(describe(played.perf.voices[1].notes), describe({{0, 24, 76, 1, 90},
                                                             {24, 24, 78, 1, 90},
                                                             {48, 24, 79, 1, 90},
                                                             {72, 24, 87, 1, 90},
                                                             {96, 24, 72, 1, 90}}));
  // Stops the test on a wrong count, because the next two lines index the list.
  ASSERT_EQ(played.perf.keys.size(), 2u);
  EXPECT_EQ(played.perf.keys[0], (KeySignature{0, 12, true}));
  EXPECT_EQ(played.perf.keys[1], (KeySignature{96, 5, false}));
  const std::vector<SpelledKey>& keys = played.perf.voices[1].keys;
  // front() and back() on an empty vector are undefined, so the test must end here if there are no
  // keys.
  ASSERT_FALSE(keys.empty());
  // E minor carries one sharp like G major; only the flag tells the two apart.
  EXPECT_EQ(keys.front(), (SpelledKey{0, 1, true}));
  EXPECT_EQ(keys.back(), (SpelledKey{96, 0, false}));
  // Without `.minor` the same parameter leaves the key at C, so 6 is 60 + 9 = 69 and the piece
  // keeps a single key entry.
  test::Played plain = playLines({"M1|[6=E] 6 |"});
  EXPECT_EQ(describe(plain.perf.voices[1].notes), describe({{0, 24, 69, 1, 90}}));
  EXPECT_EQ(plain.perf.keys.size(), 1u);
}

}  // namespace
}  // namespace kztr
