/*
 * Checks how chord and bass notes are shifted by octaves to lie under the melody. A test plays a
 * THM with playLines, passes the score and the performance to placeAccompanimentUnderMelody, which
 * changes the performance in place, and then reads the voices back. The table test looks at
 * pitches alone; the second test checks that nothing else changes.
 */
#include "play/voicing.h"

#include <gtest/gtest.h>

#include "play_support.h"

namespace kztr {
namespace {

std::vector<int> pitches(const VoicePart& part) {
  std::vector<int> notes;
  for (const TimedNote& n : part.notes) notes.push_back(n.note);
  return notes;
}

// Each case is a THM, one of its voices, and the MIDI notes that voice sounds once the
// accompaniment is placed under the melody.
TEST(PlaceAccompanimentUnderMelody, MovesNotesByOctavesWhereTheyDoNotFit) {
  struct Case {
    const char* what;
    std::vector<std::string> thm;
    int voice;
    std::vector<int> notes;
  };
  // In the second row the slot's lowest melody note is 64, so a 64 in the chord drops to 52; in
  // the next slot the lowest is 67 and 64 may stay. The bottom limit is stronger than the ceiling:
  // with the melody down at 36, the chord notes still end on 36, which is C2.
  const Case cases[] = {
      {"a chord note at or above the lowest melody note of its slot goes down; below, it stays",
       {"M1| 1 2 3 4 | 5 5 5 5 |", "M6|1111|1111|", "M9|+1111|+1111|"},
       9,
       {48, 48, 48, 48, 60, 60, 60, 60}},
      {"the lowest note of any melody voice sets the ceiling",
       {"M1| 5 5 | 5 5 |", "M2| 3 3 | 5 5 |", "M9|+3 3|3 3|"},
       9,
       {52, 52, 64, 64}},
      {"slots without melody take the ceiling before them, the first ones the first ceiling",
       {"M1| 0 0 | 5 5 | 0 0 |", "M6|+55|55|55|"},
       6,
       {55, 55, 55, 55, 55, 55}},
      {"a chord note goes no lower than C2, and one written lower comes up to it",
       {"M1| __1 1 |", "M6|1__1|"},
       6,
       {36, 36}},
      {"the bass goes under the lowest chord note of its slot, the first bass line too",
       {"M1| 5 5 | 5 5 |", "M6|5 5|_5 5|", "M11|5 +5|5 +5|"},
       11,
       {43, 43, 31, 31}},
      {"the second bass line keeps its octave below the first where E1 allows, else unison",
       {"M1| 1 1 1 1 |", "M6|1111|", "M12|_13 5 +1|"},
       12,
       {36, 28, 31, 36}},
      {"without chord voices the bass only keeps to E1 and above",
       {"M1| 1 1 |", "M11|__1 3|"},
       11,
       {36, 28}},
      {"without melody the chords stay where the THM puts them",
       {"M1| 0 0 |", "M6|++1 +1|"},
       6,
       {72, 84}},
  };
  for (const Case& c : cases) {
    test::Played played = test::playLines(c.thm);
    // A row whose THM prints a warning ends the whole test, since its pitches would prove little.
    ASSERT_EQ(played.printed, "") << c.what;
    placeAccompanimentUnderMelody(played.score, played.perf);
    EXPECT_EQ(pitches(played.perf.voices[c.voice]), c.notes) << c.what;
  }
}

TEST(PlaceAccompanimentUnderMelody, KeepsTimesAndLeavesMelodyAndDrums) {
  test::Played played =
      test::playLines({"M1| 1 2 3 4 |", "M2| 5 5 5 5 |", "M6|+1. 1/ 11|", "M10|1111|"});
  // A full copy, taken first because the call below overwrites the notes.
  Performance before = played.perf;
  placeAccompanimentUnderMelody(played.score, played.perf);
  for (int voice : {1, 2, 10})
    EXPECT_EQ(played.perf.voices[voice].notes, before.voices[voice].notes);
  // The loop indexes both lists by the same `i`, so their sizes must agree first.
  ASSERT_EQ(played.perf.voices[6].notes.size(), before.voices[6].notes.size());
  for (std::size_t i = 0; i < before.voices[6].notes.size(); ++i) {
    TimedNote moved = before.voices[6].notes[i];
    // M6 plays 60 throughout, level with the melody's lowest note, so each note moves down one
    // octave to 48. Comparing whole notes also covers start, length, channel and velocity.
    moved.note -= 12;
    EXPECT_EQ(played.perf.voices[6].notes[i], moved);
  }
}

}  // namespace
}  // namespace kztr
