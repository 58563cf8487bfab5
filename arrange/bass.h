// Placing the bass lines: the octave of each bass note under the chords, keeping the shape
// the pattern writes, and the second bass line an octave under the first.
#pragma once

#include <optional>

namespace kztr {

constexpr int kLowestBassPitch = 28;   // E1, the low E of a bass guitar
constexpr int kHighestBassPitch = 55;  // G3
constexpr int kBassUnderChord = 12;    // the bass stays at least an octave under the chords
constexpr int kNoChordNote = 128;      // a lowest chord note where no chord sounds

// What the first bass line carries from note to note.
struct BassLine {
  std::optional<int> written;  // the last note as the THM writes it, none at the start
  int placed = 0;              // where that note sounds
};

// Where a bass note written as `written` sounds: in the octave nearest to the step the THM
// writes from the last note (at the start, a fifth under the highest place allowed), between
// E1 and an octave under `lowestChord` (the lowest chord note sounding with it, kNoChordNote
// for none). When that room holds no note of its pitch class, the lowest one from E1 up.
int placeBass(int written, int lowestChord, BassLine& line);

// Where a note of the second bass line sounds against the first bass line's note `first`
// struck with it: an octave under it; when that is below E1, an octave above it if that
// stays under `lowestChord`; otherwise nowhere (none), so that it never doubles the first.
std::optional<int> placeSecondBass(int first, int lowestChord);

}  // namespace kztr
