// Placing the bass lines. The room of a bass note runs from E1 up to an octave under the
// lowest chord note sounding with it (at most G3); the note takes the octave of that room
// nearest to where the written line leads, so that a pattern's leaps and steps keep their
// direction while the line stays in the room.
#include "arrange/bass.h"

#include <algorithm>
#include <cstdlib>

namespace kztr {

namespace {

constexpr int kOctave = 12;
constexpr int kStartBelowTop = 7;

int pitchClassOf(int pitch) {
  return ((pitch % kOctave) + kOctave) % kOctave;
}

}  // namespace

int placeBass(int written, int lowestChord, BassLine& line) {
  int top = std::min(kHighestBassPitch, lowestChord - kBassUnderChord);
  int target = line.written ? line.placed + (written - *line.written) : top - kStartBelowTop;
  int first = kLowestBassPitch + pitchClassOf(written - kLowestBassPitch);
  int placed = first;
  for (int p = first; p <= top; p += kOctave) {
    if (std::abs(p - target) < std::abs(placed - target)) placed = p;
  }
  line.written = written;
  line.placed = placed;
  return placed;
}

std::optional<int> placeSecondBass(int first, int lowestChord) {
  if (first - kOctave >= kLowestBassPitch) return first - kOctave;
  if (first + kOctave < lowestChord) return first + kOctave;
  return std::nullopt;
}

}  // namespace kztr
