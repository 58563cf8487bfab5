/*
 * Pins down the numbers behind loudness: which place in the bar a tick offset falls on, how hard
 * each role plays there, and how loud the accompaniment sits against the tune. The position found
 * by metricPosition is the column and the role the row that velocityOf reads from a feel's table.
 * A style's text line passes through readDynamicsShift into a DynamicsShift, which shiftedDynamics
 * adds to such a table. Expected values are written out by hand or computed in the test, so
 * retuning a volume ratio or a limit means changing the cases too.
 */
#include "arrange/dynamics.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

// Offsets count 24 ticks to a quarter note, so an eighth is 12. In 4/4, tick 12 halves a beat and
// is an offbeat, while 6 and 8, a sixteenth and a triplet eighth, are only between.
TEST(MetricPosition, NamesThePlacesOfEachMeter) {
  struct Case {
    int numerator;
    int denominator;
    Feel feel;
    std::vector<std::pair<int, Position>> places;  // offset in ticks, its place
  };
  using P = Position;
  // The backbeat feel changes beats two and four of 4/4 and beat two of 2/4; in 3/4 and 12/8 the
  // same feel leaves them plain beats. In 6/8 and 9/8 the beat is 36 ticks, so both inner eighths,
  // at 12 and 24, are offbeats.
  const Case cases[] = {
      {4,
       4,
       Feel::kEven,
       {{0, P::kDownbeat},
        {24, P::kBeat},
        {48, P::kStrongBeat},
        {72, P::kBeat},
        {12, P::kOffbeat},
        {6, P::kBetween},
        {8, P::kBetween}}},
      {4, 4, Feel::kBackbeat, {{24, P::kBackbeat}, {48, P::kStrongBeat}, {72, P::kBackbeat}}},
      {3,
       4,
       Feel::kBackbeat,
       {{0, P::kDownbeat}, {24, P::kBeat}, {48, P::kBeat}, {36, P::kOffbeat}}},
      {2, 4, Feel::kBackbeat, {{24, P::kBackbeat}, {12, P::kOffbeat}}},
      {6,
       8,
       Feel::kEven,
       {{36, P::kStrongBeat}, {12, P::kOffbeat}, {24, P::kOffbeat}, {6, P::kBetween}}},
      {9, 8, Feel::kEven, {{36, P::kBeat}, {72, P::kBeat}, {48, P::kOffbeat}}},
      {12, 8, Feel::kBackbeat, {{72, P::kStrongBeat}, {36, P::kBeat}}},
      {2, 2, Feel::kEven, {{48, P::kBeat}, {24, P::kOffbeat}}},
  };
  for (const Case& c : cases) {
    for (auto [offset, place] : c.places) {
      EXPECT_EQ(metricPosition(offset, c.numerator, c.denominator, c.feel), place)
          << c.numerator << "/" << c.denominator << " at " << offset;
    }
  }
}

TEST(Dynamics, TheDownbeatLeadsTheOffBeatsFollowAndTheTuneStandsOut) {
  for (Feel feel : {Feel::kEven, Feel::kBackbeat}) {
    // The strict chain from downbeat to between, closed by 127 above and 1 below, proves all five
    // places lie in MIDI's range. The floor matters because a note-on of velocity 0 means
    // note-off. The backbeat is outside this chain, since its rank depends on the role.
    const DynamicsTable& t = dynamicsOf(feel);
    for (Role role : {Role::kMelody, Role::kChord, Role::kBass, Role::kDrum, Role::kSoftDrum}) {
      int down = velocityOf(t, role, Position::kDownbeat);
      EXPECT_GT(down, velocityOf(t, role, Position::kStrongBeat));
      EXPECT_GT(velocityOf(t, role, Position::kStrongBeat), velocityOf(t, role, Position::kBeat));
      EXPECT_GT(velocityOf(t, role, Position::kBeat), velocityOf(t, role, Position::kOffbeat));
      EXPECT_GT(velocityOf(t, role, Position::kOffbeat), velocityOf(t, role, Position::kBetween));
      EXPECT_LE(down, 127);
      EXPECT_GE(velocityOf(t, role, Position::kBetween), 1);
    }
    // Walking the enum by number also covers the backbeat, in the even table as well, so its
    // entries must be sensible there too.
    for (int p = 0; p < kPositions; ++p) {
      auto place = static_cast<Position>(p);
      EXPECT_GT(velocityOf(t, Role::kMelody, place), velocityOf(t, Role::kChord, place));
      EXPECT_GT(velocityOf(t, Role::kDrum, place), velocityOf(t, Role::kSoftDrum, place));
    }
  }
  // The backbeat leans on two and four: above the plain beats, in the drums above the
  // middle of the bar too.
  const DynamicsTable& back = dynamicsOf(Feel::kBackbeat);
  EXPECT_GT(velocityOf(back, Role::kDrum, Position::kBackbeat),
            velocityOf(back, Role::kDrum, Position::kStrongBeat));
  EXPECT_GT(velocityOf(back, Role::kChord, Position::kBackbeat),
            velocityOf(back, Role::kChord, Position::kBeat));
}

TEST(AccompanimentVolume, FollowsTheTuneUnderItAndKeepsEveryVoiceHeard) {
  struct Case {
    int volume;    // the style's
    int melody;    // the tune's
    int expected;  // the band's
  };
  // The result is volume * melody * 72 / 10000, rounded to nearest: 51 and 100 give 36.72, hence
  // 37. The floor is 36 in 100 of the tune, so 16 and 75 give 27 instead of 9. A style volume of 0
  // has to bypass that floor, or it would come out as 36.
  const Case cases[] = {
      {100, 100, 72},  // 72 in 100 of the style's own at a tune's default
      {60, 72, 31},    // a soft tune, a softer band
      {100, 127, 91},  {127, 127, 116},
      {16, 75, 27},   // a pad the style sets very soft stays at the floor, 36 in 100 of the tune
      {40, 100, 36},  // 29 by the style alone
      {50, 100, 36},   {51, 100, 37},  // just over the floor
      {0, 100, 0},                     // a style's 0 silences its voice
      {50, 0, 0},                      // so does a silent tune
      {127, 200, 127},                 // no more than MIDI holds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accompanimentVolume(c.volume, c.melody), c.expected) << c.volume << " " << c.melody;
  }
}

// The numerator counts as well as the denominator: 6/8 groups three eighths into 36 ticks, but 3/8
// keeps its single eighth of 12.
TEST(BeatTicks, AQuarterADottedQuarterOrTheMetersOwnNote) {
  EXPECT_EQ(beatTicks(4, 4), 24);
  EXPECT_EQ(beatTicks(6, 8), 36);
  EXPECT_EQ(beatTicks(3, 8), 12);
  EXPECT_EQ(beatTicks(2, 2), 48);
}

TEST(DynamicsShift, ReadsTheWordsOfAStylesDynamicsLine) {
  struct Case {
    const char* text;
    DynamicsShift shift;
  };
  // Shift values stand in the order downbeat, backbeat, offbeat, melody, whatever order the words
  // come in. A number past 64 is dropped, not clamped, so offbeat=-65 leaves 0. A malformed or
  // unknown word is skipped without spoiling its neighbours.
  const Case cases[] = {
      {" downbeat=+12 backbeat=+8 offbeat=-10 melody=+6", {12, 8, -10, 6}},
      {"melody=3  downbeat=-64", {-64, 0, 0, 3}},
      {"offbeat=-65 backbeat=65 downbeat=+7", {7, 0, 0, 0}},  // past 64 either way
      {"downbeat=+ backbeat=8x offbeat melody=+-2 loud=9 =4", {}},
      {"downbeat=5 downbeat=-5", {-5, 0, 0, 0}},  // the last one counts
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readDynamicsShift(c.text), c.shift) << c.text;
}

TEST(DynamicsShift, MovesItsPlacesInEveryPartAndTheMelodyEverywhere) {
  const DynamicsTable& base = dynamicsOf(Feel::kBackbeat);
  EXPECT_EQ(shiftedDynamics(base, DynamicsShift{}), base);
  // The differences are compared exactly, so the base table must leave room for these shifts
  // inside any velocity limit.
  DynamicsTable shifted = shiftedDynamics(base, DynamicsShift{12, 8, -10, 6});
  for (int role = 0; role < kRoles; ++role) {
    for (int place = 0; place < kPositions; ++place) {
      auto r = static_cast<Role>(role);
      auto p = static_cast<Position>(place);
      // Place and melody shifts add up: the melody gains 12 + 6 = 18 on the downbeat and -10 + 6 =
      // -4 on an offbeat, while a chord on a plain beat stays put.
      int expected = (p == Position::kDownbeat ? 12 : 0) + (p == Position::kBackbeat ? 8 : 0) +
                     (p == Position::kOffbeat ? -10 : 0) + (r == Role::kMelody ? 6 : 0);
      EXPECT_EQ(velocityOf(shifted, r, p) - velocityOf(base, r, p), expected)
          << role << " " << place;
    }
  }
}

}  // namespace
}  // namespace kztr
