#include "outputs/spelling.h"

#include <gtest/gtest.h>

#include <string>

namespace kztr {
namespace {

std::string named(const SpelledPitch& pitch) {
  std::string text(1, pitch.step);
  if (pitch.alter > 0) text += std::string(static_cast<std::size_t>(pitch.alter), '#');
  if (pitch.alter < 0) text += std::string(static_cast<std::size_t>(-pitch.alter), 'b');
  return text + std::to_string(pitch.octave);
}

TEST(SpellNote, EveryNoteOfTheOctaveInKeysOfEachLeaning) {
  struct Case {
    int fifths;
    std::vector<std::string> names;  // MIDI 60 to 71
  };
  const Case cases[] = {
      {0, {"C4", "C#4", "D4", "Eb4", "E4", "F4", "F#4", "G4", "G#4", "A4", "Bb4", "B4"}},
      {2, {"C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4", "A4", "A#4", "B4"}},
      {-3, {"C4", "Db4", "D4", "Eb4", "E4", "F4", "Gb4", "G4", "Ab4", "A4", "Bb4", "B4"}},
      {6, {"C4", "C#4", "D4", "D#4", "E4", "E#4", "F#4", "G4", "G#4", "A4", "A#4", "B4"}},
      {-6, {"C4", "Db4", "D4", "Eb4", "E4", "F4", "Gb4", "G4", "Ab4", "A4", "Bb4", "Cb5"}},
      {7, {"B#3", "C#4", "D4", "D#4", "E4", "E#4", "F#4", "G4", "G#4", "A4", "A#4", "B4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (int note = 60; note < 72; ++note) names.push_back(named(spellNote(note, c.fifths)));
    EXPECT_EQ(names, c.names) << c.fifths;
  }
  EXPECT_EQ(named(spellNote(0, 0)), "C-1") << "the octave of the lowest MIDI note";
  EXPECT_EQ(named(spellNote(127, 0)), "G9");
}

TEST(KeyTonic, TheMajorKeyOfEachSignature) {
  const std::string expected[] = {"Cb4", "Gb4", "Db4", "Ab4", "Eb4", "Bb4", "F4", "C4",
                                  "G4",  "D4",  "A4",  "E4",  "B4",  "F#4", "C#4"};
  for (int fifths = -7; fifths <= 7; ++fifths) {
    EXPECT_EQ(named(keyTonic(fifths)), expected[fifths + 7]) << fifths;
  }
}

TEST(SignatureAlter, SharpsAndFlatsInTheirOrder) {
  struct Case {
    int fifths;
    std::string altered;  // the letters the signature alters, A to G
  };
  const Case cases[] = {{0, ""}, {1, "F"}, {3, "CFG"}, {7, "ABCDEFG"}, {-1, "B"}, {-4, "ABDE"}};
  for (const Case& c : cases) {
    std::string altered;
    for (char step = 'A'; step <= 'G'; ++step) {
      int alter = signatureAlter(c.fifths, step);
      if (alter == 0) continue;
      altered += step;
      EXPECT_EQ(alter, c.fifths > 0 ? 1 : -1) << c.fifths << step;
    }
    EXPECT_EQ(altered, c.altered) << c.fifths;
  }
}

TEST(Steps, LettersAndTheirPitchClasses) {
  EXPECT_EQ(stepAbove('G', 2), 'B');
  EXPECT_EQ(stepAbove('B', 1), 'C');
  EXPECT_EQ(stepAbove('C', -1), 'B');
  EXPECT_EQ(naturalPitchClass('A'), 9);
  EXPECT_EQ(alterTo('B', 0), 1) << "B# sounds as C";
  EXPECT_EQ(alterTo('C', 11), -1) << "Cb sounds as B";
  EXPECT_EQ(alterTo('G', 9), 2);
}

}  // namespace
}  // namespace kztr

namespace kztr {
namespace {

// In a minor key the raised seventh is the seventh letter raised, in flat keys too; every
// other note is spelled as in the major key of the signature.
TEST(SpellNote, TheRaisedSeventhOfAMinorKey) {
  struct Case {
    int note;
    int fifths;
    char step;
    int alter;
    int octave;
  };
  const Case cases[] = {
      {75, 1, 'D', 1, 5},    // E minor: D sharp
      {61, -1, 'C', 1, 4},   // D minor: C sharp, not D flat
      {66, -2, 'F', 1, 4},   // G minor: F sharp, not G flat
      {71, -3, 'B', 0, 4},   // C minor: B natural
      {64, -4, 'E', 0, 4},   // F minor: E natural
      {68, 0, 'G', 1, 4},    // A minor: G sharp
      {63, -1, 'E', -1, 4},  // D minor's other notes as in F: E flat
  };
  for (const Case& c : cases) {
    SpelledPitch pitch = spellNote(c.note, c.fifths, true);
    EXPECT_EQ(pitch.step, c.step) << c.note << " in " << c.fifths;
    EXPECT_EQ(pitch.alter, c.alter) << c.note << " in " << c.fifths;
    EXPECT_EQ(pitch.octave, c.octave) << c.note << " in " << c.fifths;
  }
  // In the major key of the same signature the note is spelled as before.
  EXPECT_EQ(spellNote(61, -1, false).step, spellNote(61, -1).step);
  EXPECT_EQ(spellNote(61, -1).step, 'D');
}

}  // namespace
}  // namespace kztr
