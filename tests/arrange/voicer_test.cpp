#include "arrange/voicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kztr {
namespace {

TEST(LowIntervalLimits, HoldTheUsualTable) {
  EXPECT_EQ(lowIntervalLimit(1), 52);  // a minor second clears from E3
  EXPECT_EQ(lowIntervalLimit(3), 48);  // a minor third from C3
  EXPECT_EQ(lowIntervalLimit(4), 46);
  EXPECT_EQ(lowIntervalLimit(7), 34);  // a fifth from B@1
  EXPECT_EQ(lowIntervalLimit(0), 0);
  EXPECT_EQ(lowIntervalLimit(12), 0);
  EXPECT_TRUE(keepsLowLimits({40, 47, 52}));   // E2-B2 fifth, B2-E3 fourth at B2 (45 limit)
  EXPECT_FALSE(keepsLowLimits({45, 48, 55}));  // a minor third on A2
  EXPECT_FALSE(keepsLowLimits({48, 50}));      // a second on C3
  EXPECT_TRUE(keepsLowLimits({36, 48}));       // an octave has no limit
}

TEST(ChordClasses, FollowTheQualitiesOfTheChordSymbols) {
  EXPECT_EQ(chordClasses(0, 0), (std::vector<int>{0, 4, 7}));
  EXPECT_EQ(chordClasses(9, 1), (std::vector<int>{9, 0, 4}));
  EXPECT_EQ(chordClasses(7, 2), (std::vector<int>{7, 11, 2, 5}));
  EXPECT_EQ(chordClasses(11, 3), (std::vector<int>{11, 2, 5}));
  EXPECT_EQ(chordClasses(0, 4), (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(chordClasses(2, 5), (std::vector<int>{2, 5, 9, 0}));
}

VoicingRequest ask(std::vector<int> previous, std::vector<int> classes, int ceiling, int voices,
                   std::vector<int> bass = {}) {
  return VoicingRequest{std::move(previous), std::move(classes), ceiling, voices,
                        kChordTop,           std::move(bass)};
}

// What every voicing keeps, whatever it is asked: its notes ascending and all different,
// under the ceiling, in the chord voices' range, tones of the chord only, no more voices
// than asked for.
void expectSound(const VoicingRequest& r, const std::vector<int>& v, const std::string& what) {
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << what;
  EXPECT_EQ(std::set<int>(v.begin(), v.end()).size(), v.size()) << what << ": a unison";
  EXPECT_LE(static_cast<int>(v.size()), r.voices) << what;
  for (int p : v) {
    EXPECT_LT(p, r.ceiling) << what;
    EXPECT_GE(p, kLowestChordPitch) << what;
    EXPECT_NE(std::find(r.classes.begin(), r.classes.end(), p % 12), r.classes.end()) << what;
  }
}

TEST(VoiceChord, LeadsTheVoicesAndKeepsTheChordUnderTheMelody) {
  struct Case {
    const char* what;
    VoicingRequest request;
    std::vector<int> expected;
  };
  const std::vector<int> c = {0, 4, 7};
  const std::vector<int> g = {7, 11, 2};
  const Case cases[] = {
      {"the first chord tops at E4 in four different notes, the root doubled at the octave",
       ask({}, c, kNoMelody, 4),
       {48, 55, 60, 64}},
      {"the same chord under the same melody keeps its voicing",
       ask({48, 52, 55, 60}, c, 67, 4),
       {48, 52, 55, 60}},
      {"to G the common tone G stays and the top moves by step; B2 under D3 would be a "
       "minor third below C3, so G sounds in three voices",
       ask({48, 52, 55, 60}, g, 67, 4),
       {50, 55, 59}},
      {"a melody note of C4 over the chord moves its top under it",
       ask({48, 52, 55, 60}, c, 60, 4),
       {48, 52, 55}},
      {"a G7 of four tones doubles nothing: the top D goes up to the F",
       ask({50, 55, 59, 62}, {7, 11, 2, 5}, 67, 4),
       {50, 55, 59, 65}},
  };
  for (const Case& k : cases) {
    std::vector<int> v = voiceChord(k.request);
    expectSound(k.request, v, k.what);
    EXPECT_EQ(v, k.expected) << k.what;
  }
}

TEST(VoiceChord, ThinsTheChordUnderALowMelodyRatherThanBurySIt) {
  struct Case {
    const char* what;
    int ceiling;
    std::vector<int> classes;
  };
  const Case cases[] = {
      {"C under F3", 53, {0, 4, 7}},
      {"G7 under A3", 57, {7, 11, 2, 5}},
      {"A minor under G3", 55, {9, 0, 4}},
      {"D under E3", 52, {2, 6, 9}},
  };
  for (const Case& k : cases) {
    VoicingRequest r = ask({48, 52, 55, 60}, k.classes, k.ceiling, 4);
    std::vector<int> v = voiceChord(r);
    expectSound(r, v, k.what);
    ASSERT_FALSE(v.empty()) << k.what;
    EXPECT_LT(v.size(), 4u) << k.what << ": fewer voices where there is no room";
    EXPECT_TRUE(keepsLowLimits(v)) << k.what;
    // The root or the third is kept: the chord is still heard as itself.
    bool root =
        std::find_if(v.begin(), v.end(), [&](int p) { return p % 12 == k.classes[0]; }) != v.end();
    bool third =
        std::find_if(v.begin(), v.end(), [&](int p) { return p % 12 == k.classes[1]; }) != v.end();
    EXPECT_TRUE(root || third) << k.what;
  }
  // Under a melody on E2 nothing of the chord fits: it is silent.
  EXPECT_TRUE(voiceChord(ask({}, {0, 4, 7}, kLowestChordPitch, 4)).empty());
}

TEST(VoiceChord, LeavesTheBassRoomAnOctaveUnderTheChord) {
  // A walking D under C major: a lowest voice on C3 would leave D no room over E1.
  VoicingRequest r = ask({48, 52, 55, 60}, {0, 4, 7}, 67, 4, {0, 2});
  std::vector<int> v = voiceChord(r);
  expectSound(r, v, "C over a walking bass");
  ASSERT_FALSE(v.empty());
  EXPECT_GE(v.front() - 12, 38) << "D2 fits an octave under the lowest voice";
}

TEST(Voicer, AnswersAsTheVoicerDoesAndRemembers) {
  Voicer voicer;
  VoicingRequest r = ask({48, 52, 55, 60}, {5, 9, 0}, 65, 4);
  std::vector<int> first = voicer.voice(r);
  EXPECT_EQ(first, voiceChord(r));
  EXPECT_EQ(voicer.voice(r), first);
}

}  // namespace
}  // namespace kztr
