// The parts made from the voices that played: their order, ids and names, the chord voices in
// one part, the drums of the drum part, the settings at the start, and the clef of a part.
#include "musicxml/parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr::musicxml {
namespace {

// The record holds a sum, not an average, so 4 notes at 55 are stored as a pitchSum of 220. The
// voice number is itself the index, and drums and atStart stay as they were.
void played(MusicXmlVoicesSeen& seen, int voice, uint64_t notes, int64_t averagePitch) {
  MusicXmlVoiceSeen& v = seen[static_cast<std::size_t>(voice)];
  v.notes = notes;
  v.pitchSum = static_cast<int64_t>(notes) * averagePitch;
}

// Voices 6 and 8 fall into one part, so six playing voices give five parts. The ids count parts,
// not voices: voice 10 becomes P3.
TEST(MusicXmlParts, OnePartForEachVoiceThatPlaysAndOneForTheChordVoices) {
  MusicXmlVoicesSeen seen;
  played(seen, 2, 3, 67);
  played(seen, 6, 4, 60);
  played(seen, 8, 4, 55);
  played(seen, 10, 5, 40);
  seen[10].drums = {36, 42};
  played(seen, 11, 2, 40);
  played(seen, 12, 2, 30);
  // Program, volume and pan, in that order. The pan of 0 must come out as 0, not as the 64 shown
  // for voices with nothing set.
  seen[12].atStart = {40, 80, 0};
  const std::vector<Part> parts = partsOf(seen);
  std::vector<std::string> shown;
  for (const Part& part : parts) {
    std::string voices;
    for (int voice : part.voices) voices += " M" + std::to_string(voice);
    shown.push_back(part.id + " " + part.name + ":" + voices + " program " +
                    std::to_string(part.program) + " volume " + std::to_string(part.volume) +
                    " pan " + std::to_string(part.pan));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "P1 Voice 2: M2 program 1 volume 100 pan 64",
                       "P2 Chords: M6 M8 program 49 volume 100 pan 64",
                       "P3 Drums: M10 program 1 volume 100 pan 64",
                       "P4 Bass: M11 program 33 volume 100 pan 64",
                       "P5 Bass 2: M12 program 40 volume 80 pan 0",
                   }));
  // The drum part lists its drum pitches, a pitched part the single entry 0. An id adds one to the
  // entry: 42 gives I43, 0 gives I1.
  EXPECT_EQ(parts[2].instruments, (std::vector<int>{36, 42}));
  EXPECT_EQ(parts[0].instruments, (std::vector<int>{0}));
  EXPECT_EQ(instrumentId(parts[2], 42), "P3-I43");
  EXPECT_EQ(instrumentId(parts[0], 0), "P1-I1");
  EXPECT_EQ(drumLook(42).notehead, "x");
  EXPECT_EQ(drumLook(77).name, "Drum");
}

TEST(MusicXmlParts, APieceWithoutNotesIsAnEmptyMelody) {
  const std::vector<Part> parts = partsOf(MusicXmlVoicesSeen{});
  ASSERT_EQ(parts.size(), 1U);
  EXPECT_EQ(parts[0].id, "P1");
  EXPECT_EQ(parts[0].name, "Melody");
  EXPECT_EQ(parts[0].voices, (std::vector<int>{1}));
}

TEST(MusicXmlParts, TheClefOfTheAveragePitch) {
  struct Case {
    int64_t average;
    std::string clef;
  };
  // The averages sit on both sides of each border: 55 is the lowest with the G clef, 36 the lowest
  // with the plain F clef.
  const Case cases[] = {{55, "G 2 0"}, {54, "F 4 0"}, {36, "F 4 0"}, {35, "F 4 -1"}};
  for (const Case& c : cases) {
    MusicXmlVoicesSeen seen;
    played(seen, 1, 4, c.average);
    const Clef clef = clefOf(seen, partsOf(seen).front());
    EXPECT_EQ(std::string(clef.sign) + " " + std::to_string(clef.line) + " " +
                  std::to_string(clef.octaveChange),
              c.clef)
        << c.average;
  }
  MusicXmlVoicesSeen drums;
  // An average of 80 lies well above the G clef's border, so only the drum voice can explain the
  // percussion sign.
  played(drums, 10, 1, 80);
  EXPECT_EQ(clefOf(drums, partsOf(drums).front()).sign, "percussion");
}

}  // namespace
}  // namespace kztr::musicxml
