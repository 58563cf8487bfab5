// The chord qualities: for each ChordType its pitch classes above the root, the tones the
// chord voices sound, the scale that bass pattern degrees are read in, and its names. The six
// qualities of the score language's letters come first, as they always were; the others are
// the chords that `.chords modern` names as lead sheets write them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kztr {

// ChordType values. 0 to 5 are the quality letters " MSIUN"; a modern name of the same chord
// gives the same value where the generators make the same notes of it.
enum ChordTypeValue : uint8_t {
  kMajor = 0,          // letter none; `C`, `CM`, `Cmaj`
  kMinor = 1,          // letter M; `Cm`, `Cmin`, `C-`
  kSeventhLetter = 2,  // letter S: its bass reads the major scale
  kDimLetter = 3,      // letter I: its bass reads the minor scale
  kAugLetter = 4,      // letter U: its bass reads the major scale
  kMinorSeventh = 5,   // letter N; `Cm7`
  kSeventh = 6,        // `C7`: its bass reads the flat seventh
  kMajorSeventh,       // `Cmaj7`
  kMinorMajorSeventh,  // `CmMaj7`
  kDiminished,         // `Cdim`: its bass reads the flat fifth
  kDiminishedSeventh,  // `Cdim7`
  kHalfDiminished,     // `Cm7b5`
  kAugmented,          // `Caug`: its bass reads the sharp fifth
  kSeventhSharpFive,   // `C7#5`
  kSusFour,            // `Csus4`
  kSusTwo,             // `Csus2`
  kSeventhSusFour,     // `C7sus4`
  kSixth,              // `C6`
  kMinorSixth,         // `Cm6`
  kNinth,              // `C9`
  kMinorNinth,         // `Cm9`
  kMajorNinth,         // `Cmaj9`
  kAddNine,            // `Cadd9`
  kSeventhFlatNine,    // `C7b9`
  kEleventh,           // `C11`
  kThirteenth,         // `C13`
  kChordTypeCount
};

constexpr int kMaxChordTones = 7;
// The types of the six quality letters " MSIUN"; the lead-sheet names' own types follow.
constexpr uint8_t kChordLetterTypes = 6;

struct ChordQuality {
  std::string_view name;                  // the suffix after the root, as it is printed
  std::string_view kind;                  // its MusicXML harmony kind
  std::array<int, kMaxChordTones> tones;  // semitones above the root, ascending, from 0
  uint8_t toneCount;                      // how many of `tones` are used
  std::array<int, 7> scale;               // semitones above the root of bass degrees 1 to 7
  int8_t addDegree = 0;                   // a MusicXML degree added to the kind, 0 none ...
  int8_t addAlter = 0;                    // ... and its alteration
};

// Major, natural minor and the scales that follow the other chords' tones.
constexpr std::array<int, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorScale = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kDominantScale = {0, 2, 4, 5, 7, 9, 10};

constexpr std::array<ChordQuality, kChordTypeCount> kChordQualities = {{
    {"", "major", {0, 4, 7}, 3, kMajorScale},
    {"m", "minor", {0, 3, 7}, 3, kMinorScale},
    {"7", "dominant", {0, 4, 7, 10}, 4, kMajorScale},
    {"dim", "diminished", {0, 3, 6}, 3, kMinorScale},
    {"aug", "augmented", {0, 4, 8}, 3, kMajorScale},
    {"m7", "minor-seventh", {0, 3, 7, 10}, 4, kMinorScale},
    {"7", "dominant", {0, 4, 7, 10}, 4, kDominantScale},
    {"maj7", "major-seventh", {0, 4, 7, 11}, 4, kMajorScale},
    {"mMaj7", "major-minor", {0, 3, 7, 11}, 4, {0, 2, 3, 5, 7, 9, 11}},
    {"dim", "diminished", {0, 3, 6}, 3, {0, 2, 3, 5, 6, 8, 9}},
    {"dim7", "diminished-seventh", {0, 3, 6, 9}, 4, {0, 2, 3, 5, 6, 8, 9}},
    {"m7b5", "half-diminished", {0, 3, 6, 10}, 4, {0, 2, 3, 5, 6, 8, 10}},
    {"aug", "augmented", {0, 4, 8}, 3, {0, 2, 4, 5, 8, 9, 11}},
    {"7#5", "augmented-seventh", {0, 4, 8, 10}, 4, {0, 2, 4, 5, 8, 9, 10}},
    {"sus4", "suspended-fourth", {0, 5, 7}, 3, {0, 2, 5, 5, 7, 9, 11}},
    {"sus2", "suspended-second", {0, 2, 7}, 3, {0, 2, 2, 5, 7, 9, 11}},
    {"7sus4", "suspended-fourth", {0, 5, 7, 10}, 4, {0, 2, 5, 5, 7, 9, 10}, 7, -1},
    {"6", "major-sixth", {0, 4, 7, 9}, 4, kMajorScale},
    {"m6", "minor-sixth", {0, 3, 7, 9}, 4, {0, 2, 3, 5, 7, 9, 10}},
    {"9", "dominant-ninth", {0, 4, 7, 10, 14}, 5, kDominantScale},
    {"m9", "minor-ninth", {0, 3, 7, 10, 14}, 5, kMinorScale},
    {"maj9", "major-ninth", {0, 4, 7, 11, 14}, 5, kMajorScale},
    {"add9", "major", {0, 4, 7, 14}, 4, kMajorScale, 9, 0},
    {"7b9", "dominant", {0, 4, 7, 10, 13}, 5, {0, 1, 4, 5, 7, 9, 10}, 9, -1},
    {"11", "dominant-11th", {0, 4, 7, 10, 14, 17}, 6, kDominantScale},
    {"13", "dominant-13th", {0, 4, 7, 10, 14, 21}, 6, kDominantScale},
}};

constexpr const ChordQuality& chordQuality(uint8_t type) {
  return kChordQualities[type < kChordTypeCount ? type : 0];
}

// The tones the four chord voices sound, from the lowest, as semitones above the root. Three
// tones are topped by the root an octave up; of five or more the fifth goes first, and then
// the root when the bass lines play it (`bassOn`), else the tone below the top one (the ninth
// of a thirteenth chord).
struct ChordVoicing {
  std::array<int, 4> tones{};  // ascending
};

constexpr ChordVoicing chordVoicing(uint8_t type, bool bassOn) {
  const ChordQuality& q = kChordQualities[type < kChordTypeCount ? type : 0];
  std::array<int, kMaxChordTones> kept{};
  int count = 0;
  for (int i = 0; i < q.toneCount; ++i) kept[static_cast<std::size_t>(count++)] = q.tones[i];
  auto drop = [&](int at) {
    for (int i = at; i + 1 < count; ++i) kept[i] = kept[i + 1];
    --count;
  };
  if (count > 4) {
    for (int i = 0; i < count; ++i) {
      if (kept[i] == 7 || kept[i] == 6 || kept[i] == 8) {
        drop(i);
        break;
      }
    }
  }
  while (count > 4) drop(bassOn ? 0 : count - 2);
  ChordVoicing v;
  for (int i = 0; i < 4; ++i) v.tones[i] = i < count ? kept[i] : 12;
  return v;
}

// The chord type that a modern chord suffix names, written after the root and its accidental
// and before any slash bass; kChordTypeCount for a suffix that names no chord.
uint8_t chordTypeOfSuffix(std::string_view suffix);

}  // namespace kztr
