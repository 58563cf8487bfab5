// The chord tables against a musician's spelling of every quality: each suffix names its
// quality, and the chord voices and bass lines that the generators write for it, read back
// as pitches, are the chord's own tones.
#include "accomp/chord_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Each quality as a musician spells it above C: the suffixes that name it, its tones in
// semitones above the root, and the tones that four voices leave out of it.
struct Spelled {
  std::vector<const char*> suffixes;
  std::set<int> tones;      // pitch classes above the root
  std::set<int> omittable;  // may be missing from the four voices (fifth, then root)
  std::vector<int> bass;    // bass degrees 1, 3, 5, 7 in semitones above the root
};

const std::vector<Spelled>& musiciansChords() {
  static const std::vector<Spelled> chords = {
      {{"", "M", "maj"}, {0, 4, 7}, {}, {0, 4, 7, 11}},
      {{"m", "min", "-"}, {0, 3, 7}, {}, {0, 3, 7, 10}},
      {{"7"}, {0, 4, 7, 10}, {}, {0, 4, 7, 10}},
      {{"maj7", "M7", "ma7"}, {0, 4, 7, 11}, {}, {0, 4, 7, 11}},
      {{"m7", "min7", "-7"}, {0, 3, 7, 10}, {}, {0, 3, 7, 10}},
      {{"mMaj7", "mM7", "m(maj7)"}, {0, 3, 7, 11}, {}, {0, 3, 7, 11}},
      {{"dim", "o"}, {0, 3, 6}, {}, {0, 3, 6, 9}},
      {{"dim7", "o7"}, {0, 3, 6, 9}, {}, {0, 3, 6, 9}},
      {{"m7b5", "-7b5", "min7b5"}, {0, 3, 6, 10}, {}, {0, 3, 6, 10}},
      {{"aug", "+"}, {0, 4, 8}, {}, {0, 4, 8, 11}},
      {{"7#5", "+7", "aug7"}, {0, 4, 8, 10}, {}, {0, 4, 8, 10}},
      {{"sus4", "sus"}, {0, 5, 7}, {}, {0, 5, 7, 11}},
      {{"sus2"}, {0, 2, 7}, {}, {0, 2, 7, 11}},
      {{"7sus4", "7sus"}, {0, 5, 7, 10}, {}, {0, 5, 7, 10}},
      {{"6"}, {0, 4, 7, 9}, {}, {0, 4, 7, 11}},
      {{"m6", "min6", "-6"}, {0, 3, 7, 9}, {}, {0, 3, 7, 10}},
      {{"9"}, {0, 4, 7, 10, 2}, {7}, {0, 4, 7, 10}},
      {{"m9", "min9", "-9"}, {0, 3, 7, 10, 2}, {7}, {0, 3, 7, 10}},
      {{"maj9", "M9"}, {0, 4, 7, 11, 2}, {7}, {0, 4, 7, 11}},
      {{"add9", "add2"}, {0, 4, 7, 2}, {}, {0, 4, 7, 11}},
      {{"7b9"}, {0, 4, 7, 10, 1}, {7}, {0, 4, 7, 10}},
      {{"11"}, {0, 4, 7, 10, 2, 5}, {0, 2, 7}, {0, 4, 7, 10}},
      {{"13"}, {0, 4, 7, 10, 2, 9}, {0, 2, 7}, {0, 4, 7, 10}},
  };
  return chords;
}

// The pitches of a generated voice text in the key of C: octave marks move the level and
// stay, '#' raises the next degree.
std::vector<int> pitchesOf(const std::string& voice) {
  static const int degree[] = {0, 2, 4, 5, 7, 9, 11};
  std::vector<int> pitches;
  int level = 0;
  int sharp = 0;
  for (char c : voice) {
    if (c == '+') ++level;
    if (c == '_') --level;
    if (c == '#') sharp = 1;
    if (c >= '1' && c <= '7') {
      pitches.push_back(level * 12 + degree[c - '1'] + sharp);
      sharp = 0;
    }
  }
  return pitches;
}

int pitchClass(int pitch) {
  return ((pitch % 12) + 12) % 12;
}

TEST(ChordTypeOfSuffix, EverySpellingNamesItsQualityAndOthersNone) {
  std::set<uint8_t> seen;
  for (const Spelled& chord : musiciansChords()) {
    uint8_t type = chordTypeOfSuffix(chord.suffixes.front());
    ASSERT_NE(type, kChordTypeCount) << chord.suffixes.front();
    seen.insert(type);
    for (const char* suffix : chord.suffixes) EXPECT_EQ(chordTypeOfSuffix(suffix), type) << suffix;
    std::set<int> tones;
    const ChordQuality& q = chordQuality(type);
    for (int i = 0; i < q.toneCount; ++i) tones.insert(pitchClass(q.tones[i]));
    EXPECT_EQ(tones, chord.tones) << chord.suffixes.front();
  }
  EXPECT_EQ(seen.size(), musiciansChords().size()) << "each quality a type of its own";
  for (const char* bad : {"S", "N", "maj13", "m7b", "sus3", "7#", "mm", "Maj7", "dim77", " "}) {
    EXPECT_EQ(chordTypeOfSuffix(bad), kChordTypeCount) << bad;
  }
}

// The four chord voices of each quality over every root of C major's letters: the tones the
// voices sound are the chord's, each voice above the one below, the root at the bottom unless
// the bass lines play it under a chord of five tones or more.
TEST(ChordVoicing, GeneratorsSoundTheTonesOfEveryQuality) {
  const char* roots[] = {"C", "D", "Eb", "F#", "G", "Ab", "B"};
  const int rootClass[] = {0, 2, 3, 6, 7, 8, 11};
  for (bool bassOn : {true, false}) {
    for (const Spelled& chord : musiciansChords()) {
      for (int r = 0; r < 7; ++r) {
        std::string symbol = std::string(roots[r]) + chord.suffixes.front();
        SCOPED_TRACE(symbol + (bassOn ? " with bass" : " without bass"));
        test::MemoryRun run;
        run.st.options.forms.modernChords = true;
        run.st.options.bassOn = bassOn;
        run.style(kChord, {"| z |"});
        run.chordBar(symbol.c_str());
        run.bar(kChord, true, false, 24, kKeyOfC);
        std::vector<int> voices;
        for (int v = kM6; v <= kM9; ++v) {
          std::vector<int> p = pitchesOf(run.voice(v));
          ASSERT_EQ(p.size(), 1u) << run.voice(v);
          voices.push_back(p[0]);
        }
        EXPECT_TRUE(std::is_sorted(voices.begin(), voices.end()));
        std::set<int> sounded;
        for (int p : voices) sounded.insert(pitchClass(p - rootClass[r]));
        std::set<int> missing;
        for (int t : chord.tones) {
          if (sounded.count(t) == 0) missing.insert(t);
        }
        for (int t : sounded) EXPECT_EQ(chord.tones.count(t), 1u) << "foreign tone " << t;
        for (int t : missing) EXPECT_EQ(chord.omittable.count(t), 1u) << "tone left out " << t;
        for (int third : {3, 4}) {
          if (chord.tones.count(third) != 0) {
            EXPECT_EQ(sounded.count(third), 1u) << "the third";
          }
        }
        if (!bassOn || chord.tones.size() < 5) {
          EXPECT_EQ(pitchClass(voices[0] - rootClass[r]), 0) << "the root at the bottom";
        }
      }
    }
  }
}

// Bass pattern degrees 1, 3, 5 and 7 read the chord's root, third (or its suspension), fifth
// and seventh.
TEST(ChordVoicing, BassDegreesFollowTheQuality) {
  for (const Spelled& chord : musiciansChords()) {
    std::string symbol = std::string("D") + chord.suffixes.front();
    SCOPED_TRACE(symbol);
    test::MemoryRun run;
    run.st.options.forms.modernChords = true;
    run.style(kBass, {"| 1 3 5 7 |"});
    run.chordBar(symbol.c_str());
    run.bar(kBass, true, false, 96, kKeyOfC);
    std::vector<int> pitches = pitchesOf(run.voice(kM11));
    ASSERT_EQ(pitches.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pitches[i] - 2, chord.bass[i]) << "degree " << 2 * i + 1;
    }
  }
}

}  // namespace
}  // namespace kztr
