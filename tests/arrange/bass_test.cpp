#include "arrange/bass.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(PlaceBass, KeepsTheWrittenShapeAnOctaveUnderTheChords) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> written;  // the note as written, the lowest chord note
    std::vector<int> placed;
  };
  const Case cases[] = {
      {"root and fifth under C3: the fifth goes up as written, all an octave under",
       {{48, 48}, {55, 48}, {48, 48}, {43, 48}},
       {29 + 7, 36 - 5, 36, 31}},
      {"a walking line keeps its steps",
       {{36, 52}, {38, 52}, {40, 52}, {41, 52}},
       {36, 38, 40, 29}},
      {"a note with no room an octave under the chords takes its lowest place from E1",
       {{38, 48}},
       {38}},
      {"no chord sounding: the room goes up to G3", {{48, kNoChordNote}}, {48}},
  };
  for (const Case& c : cases) {
    BassLine line;
    std::vector<int> placed;
    for (auto [written, chord] : c.written) placed.push_back(placeBass(written, chord, line));
    EXPECT_EQ(placed, c.placed) << c.what;
  }
}

TEST(PlaceSecondBass, AnOctaveUnderTheFirstAndNeverOnIt) {
  EXPECT_EQ(placeSecondBass(43, 60), 31);            // an octave under
  EXPECT_EQ(placeSecondBass(33, 60), 45);            // no room under E1: the octave above
  EXPECT_EQ(placeSecondBass(33, 45), std::nullopt);  // and that would meet the chord
  EXPECT_EQ(placeSecondBass(40, 52), 28);
}

}  // namespace
}  // namespace kztr
