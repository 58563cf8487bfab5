// Dynamics: the velocity of every performed note from its place in the bar and its part in
// the band, from a small table for each feel of style. The downbeat is the strongest, the
// middle of the bar next, off-beat eighths softer; a style with a backbeat (snare on two
// and four) leans on it; the melody sounds above the accompaniment. Over each
// eight bars the band swells and eases off again.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kztr {

// The part a note plays in the band.
enum class Role { kMelody, kChord, kBass, kDrum, kSoftDrum, kCount };
// How a style lays its weight on the bar.
enum class Feel { kEven, kBackbeat };
// A note's place in the bar.
enum class Position { kDownbeat, kStrongBeat, kBeat, kBackbeat, kOffbeat, kBetween, kCount };

constexpr int kPositions = static_cast<int>(Position::kCount);
constexpr int kRoles = static_cast<int>(Role::kCount);

// A velocity for every role and place in the bar.
using DynamicsTable = std::array<std::array<int, kPositions>, kRoles>;

// The table of a feel.
const DynamicsTable& dynamicsOf(Feel feel);

// What a style's "; dynamics:" comment line adds to the table: to the downbeats, to the
// backbeats (of a backbeat style), to the off-beats, of every part; and to every note of
// the melody.
struct DynamicsShift {
  int downbeat = 0;  // added to the downbeat of every part
  int backbeat = 0;  // added to the backbeats
  int offbeat = 0;   // added to the off-beat eighths
  int melody = 0;    // added to the melody everywhere
  bool operator==(const DynamicsShift&) const = default;
};

// Reads what follows the colon, as "downbeat=+12 backbeat=+8 offbeat=-10 melody=+6": words
// separated by spaces, each a name, '=' and a whole number with or without its sign; a word
// of another form, or a number above 64 either way, changes nothing.
DynamicsShift readDynamicsShift(std::string_view text);

// A table with a shift added.
DynamicsTable shiftedDynamics(const DynamicsTable& table, const DynamicsShift& shift);

// The ticks of one beat in a meter: a quarter (24), a half in 2/2, a dotted quarter in the
// compound meters 6/8, 9/8 and 12/8, an eighth in the other eighth meters.
int beatTicks(int numerator, int denominator);

// The place of a note `offset` ticks after the start of its bar in a meter. Beats 2 and 4
// of 4/4 (and beat 2 of 2/4) are backbeats under the backbeat feel and plain beats under
// the even one; beat 3 of 4/4 and the second beat of 6/8 and of 12/8's halves are strong.
Position metricPosition(int offset, int numerator, int denominator, Feel feel);

// The velocity of a note from the table.
inline int velocityOf(const DynamicsTable& table, Role role, Position position) {
  return table[static_cast<std::size_t>(role)][static_cast<std::size_t>(position)];
}

// What the whole band adds to its velocities in a bar (counted from 0) of an eight-bar
// phrase: it grows towards the sixth bar and eases off in the last.
int phraseSwell(int bar);

// The volume (`V=`, 0 to 127) at which an accompaniment voice plays when the melody (M1)
// plays at `melody`: the band follows the tune's volume, under it, so that the tune stands
// out of it (a style's volume is set against a tune at the default 100), and no voice falls
// below a floor in proportion to the tune's volume, so that none drops out; 0 stays 0.
int accompanimentVolume(int volume, int melody);

// A velocity within the MIDI range, 1 to 127.
inline int clampVelocity(int velocity) {
  return std::clamp(velocity, 1, 127);
}

}  // namespace kztr
