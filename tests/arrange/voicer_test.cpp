#include "arrange/voicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "accomp/chord_quality.h"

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
  // The lead-sheet names: G7, Fmaj7, Csus4, Am6, and C9 and C13 as the four voices sound them
  // (the fifth left out, and of the thirteenth the root too, which the bass plays).
  EXPECT_EQ(chordClasses(7, kSeventh), (std::vector<int>{7, 11, 2, 5}));
  EXPECT_EQ(chordClasses(5, kMajorSeventh), (std::vector<int>{5, 9, 0, 4}));
  EXPECT_EQ(chordClasses(0, kSusFour), (std::vector<int>{0, 5, 7}));
  EXPECT_EQ(chordClasses(9, kMinorSixth), (std::vector<int>{9, 0, 4, 6}));
  EXPECT_EQ(chordClasses(0, kNinth), (std::vector<int>{0, 4, 10, 2}));
  EXPECT_EQ(chordClasses(0, kThirteenth), (std::vector<int>{0, 4, 10, 2, 9}));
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
       "minor third below C3, so the root doubles under them: four voices where there is room",
       ask({48, 52, 55, 60}, g, 67, 4),
       {43, 50, 55, 59}},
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
    bool third;  // whether the third has room beside the root
  };
  const Case cases[] = {
      {"C under F3", 53, {0, 4, 7}, true},
      {"G7 under A3", 57, {7, 11, 2, 5}, true},
      {"A minor under G3: C3 over A2 is a muddy minor third, E3 over C3 leaves no root",
       55,
       {9, 0, 4},
       false},
      {"D under E3", 52, {2, 6, 9}, true},
  };
  for (const Case& k : cases) {
    VoicingRequest r = ask({48, 52, 55, 60}, k.classes, k.ceiling, 4);
    std::vector<int> v = voiceChord(r);
    expectSound(r, v, k.what);
    ASSERT_FALSE(v.empty()) << k.what;
    EXPECT_LT(v.size(), 4u) << k.what << ": fewer voices where there is no room";
    EXPECT_TRUE(keepsLowLimits(v)) << k.what;
    // The root is kept, and the third wherever it has room: the chord is still heard as itself.
    auto has = [&](int pitchClass) {
      return std::find_if(v.begin(), v.end(), [&](int p) { return p % 12 == pitchClass; }) !=
             v.end();
    };
    EXPECT_TRUE(has(k.classes[0])) << k.what << ": the root left out";
    EXPECT_EQ(has(k.classes[1]), k.third) << k.what;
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

double centreOf(const std::vector<int>& v) {
  double sum = 0;
  for (int p : v) sum += p;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

TEST(VoiceChord, KeepsNearTheRegisterTheChordsHaveHeld) {
  // The same question asked where the chords have held a low and a high register: each
  // answer lies nearer its own register than the other's, and the low one below the high.
  struct Case {
    const char* what;
    VoicingRequest low;
    VoicingRequest high;
  };
  auto held = [](VoicingRequest r, int tenths) {
    r.held = tenths;
    return r;
  };
  const VoicingRequest fAfterAm = ask({45, 53, 60, 64}, {5, 9, 0}, 67, 4);
  const VoicingRequest gAfterC = ask({48, 52, 55, 60}, {7, 11, 2}, 72, 4);
  const VoicingRequest firstC = ask({}, {0, 4, 7}, 72, 4);
  const Case cases[] = {
      {"F after A minor seventh under G4", held(fAfterAm, 480), held(fAfterAm, 600)},
      {"G after C under C5", held(gAfterC, 500), held(gAfterC, 620)},
      {"a first C under C5", held(firstC, 520), held(firstC, 600)},
  };
  for (const Case& k : cases) {
    std::vector<int> low = voiceChord(k.low);
    std::vector<int> high = voiceChord(k.high);
    expectSound(k.low, low, k.what);
    expectSound(k.high, high, k.what);
    ASSERT_FALSE(low.empty() || high.empty()) << k.what;
    double lowHeld = k.low.held / 10.0;
    double highHeld = k.high.held / 10.0;
    EXPECT_LT(centreOf(low), centreOf(high)) << k.what;
    EXPECT_LT(std::abs(centreOf(low) - lowHeld), std::abs(centreOf(high) - lowHeld)) << k.what;
    EXPECT_LT(std::abs(centreOf(high) - highHeld), std::abs(centreOf(low) - highHeld)) << k.what;
  }
}

// Every voicing the voicer may answer for a request: each of the chord's tones left out or in
// one of its octaves in the room under the ceiling, the root also twice an octave apart; no
// more notes than voices.
void everyVoicing(const VoicingRequest& r, std::size_t tone, std::vector<int>& notes,
                  std::vector<std::vector<int>>& all) {
  if (static_cast<int>(notes.size()) > r.voices) return;
  if (tone == r.classes.size()) {
    if (notes.empty()) return;
    all.push_back(notes);
    std::sort(all.back().begin(), all.back().end());
    return;
  }
  everyVoicing(r, tone + 1, notes, all);
  const int top = std::min(r.ceiling - 1, kHighestChordPitch);
  for (int p = kLowestChordPitch; p <= top; ++p) {
    if (p % 12 != r.classes[tone]) continue;
    notes.push_back(p);
    everyVoicing(r, tone + 1, notes, all);
    if (tone == 0 && p + 12 <= top) {
      notes.push_back(p + 12);
      everyVoicing(r, tone + 1, notes, all);
      notes.pop_back();
    }
    notes.pop_back();
  }
}

TEST(VoiceChord, AnswersTheCheapestOfEveryVoicingThereIs) {
  // Whatever it gives up on the way, the search answers the voicing that costs least, and of
  // those that cost the same the lowest: every chord quality on two roots, under melodies low
  // and high and none, first and after a chord, with and without a register held and a bass.
  const std::vector<std::vector<int>> previous = {{}, {48, 52, 55, 60}, {43, 50, 55, 59}};
  for (int root : {0, 9}) {
    for (int type = 0; type < kChordTypeCount; ++type) {
      for (int ceiling : {50, 53, 58, 62, 69, kNoMelody}) {
        for (const std::vector<int>& before : previous) {
          for (int held : {0, 530}) {
            for (const std::vector<int>& bass : {std::vector<int>{}, std::vector<int>{2, 7}}) {
              VoicingRequest r = ask(before, chordClasses(root, type), ceiling, 4, bass);
              r.reach = ceiling == kNoMelody ? kChordTop : ceiling - 3;
              r.held = held;
              const std::vector<int> answer = voiceChord(r);
              std::vector<int> notes;
              std::vector<std::vector<int>> all;
              everyVoicing(r, 0, notes, all);
              ASSERT_FALSE(answer.empty() || all.empty());
              const int cost = voicingCost(r, answer);
              for (const std::vector<int>& v : all) {
                int other = voicingCost(r, v);
                ASSERT_TRUE(other > cost || (other == cost && v >= answer))
                    << "root " << root << " type " << type << " ceiling " << ceiling << " held "
                    << held << ": a voicing of " << v.size() << " notes from " << v.front()
                    << " costs " << other << ", the answer " << cost;
              }
            }
          }
        }
      }
    }
  }
}

TEST(Voicer, AnswersAsTheVoicerDoesAndRemembers) {
  Voicer voicer;
  VoicingRequest r = ask({48, 52, 55, 60}, {5, 9, 0}, 65, 4);
  std::vector<int> first = voicer.voice(r);
  EXPECT_EQ(first, voiceChord(r)) << "nothing held before the first answer";
  // From then on it asks with the register its chords have held, to the semitone; the same
  // question keeps its answer.
  VoicingRequest next = ask(first, {7, 11, 2, 5}, 65, 4);
  VoicingRequest asHeld = next;
  asHeld.held = static_cast<int>(centreOf(first)) * 10;
  std::vector<int> second = voicer.voice(next);
  EXPECT_EQ(second, voiceChord(asHeld));
  VoicingRequest again = ask(second, {7, 11, 2, 5}, 65, 4);
  EXPECT_EQ(voicer.voice(again), voicer.voice(again));
  EXPECT_EQ(voicer.voice(again), second) << "the same chord under the same melody stays";
}

TEST(Voicer, KeepsApartQuestionsOfTheSameNumbersAndAnswersLongOnes) {
  // The same numbers one after another, but where one list ends and the next begins: each
  // question keeps its own answer however they alternate (nothing held while the first
  // voicing has a lone low note, so the answers are the voicer's own).
  const VoicingRequest fromC = ask({0}, {4, 7}, 72, 3);
  const VoicingRequest first = ask({}, {0, 4, 7}, 72, 3);
  ASSERT_NE(voiceChord(fromC), voiceChord(first));
  Voicer voicer;
  EXPECT_EQ(voicer.voice(fromC), voiceChord(fromC));
  EXPECT_EQ(voicer.voice(first), voiceChord(first));
  // A question longer than the voicer keeps in mind is still answered as the voicer answers.
  std::vector<int> wide;
  for (int p = 40; p < 90; ++p) wide.push_back(p);
  const VoicingRequest fromWide = ask(wide, {0, 4, 7}, 72, 4);
  Voicer fresh;
  EXPECT_EQ(fresh.voice(fromWide), voiceChord(fromWide));
}

TEST(Voicer, AnswersEveryQuestionOfALongTuneAsItWasFirstAnswered) {
  // More first chords than the voicer keeps in mind at once (nothing is held before a first
  // chord, so each answer is the voicer's own): asked over and over, each is answered as
  // voiceChord answers it, while the voicer makes room for them and forgets them again, in
  // the order first asked and in another.
  std::vector<VoicingRequest> questions;
  for (int root = 0; root < 12; ++root) {
    for (int type = 0; type < kChordTypeCount; ++type) {
      for (int ceiling = 48; ceiling <= kNoMelody; ++ceiling) {
        questions.push_back(ask({}, chordClasses(root, type), ceiling, 2));
      }
    }
  }
  ASSERT_GT(questions.size(), 16384u);
  Voicer voicer;
  std::vector<std::vector<int>> answers;
  for (const VoicingRequest& q : questions) {
    answers.push_back(voicer.voice(q));
    ASSERT_EQ(answers.back(), voiceChord(q)) << "question " << answers.size() - 1;
  }
  for (std::size_t i = 0; i < questions.size(); ++i) {
    ASSERT_EQ(voicer.voice(questions[i]), answers[i]) << "question " << i << " asked again";
  }
  // And in another order, each after others than the first time.
  for (std::size_t i = questions.size(); i-- > 0;) {
    ASSERT_EQ(voicer.voice(questions[i]), answers[i]) << "question " << i << " asked backwards";
  }
}

}  // namespace
}  // namespace kztr
