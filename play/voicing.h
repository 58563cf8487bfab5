// Placing the accompaniment under the tune: the octaves in which the chord voices and the
// bass lines sound, chosen from the notes of the melody voices, bar by bar.
#pragma once

#include <optional>
#include <vector>

#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

constexpr int kLowestChordNote = 36;  // C2: no chord voice sounds below it
constexpr int kLowestBassNote = 28;   // E1, the low E of a bass guitar

// Moves chord notes (M6 to M9) and bass notes (M11, M12) by whole octaves, so that in each
// slot the chords sound below the lowest melody note (M1 to M5) and the bass below the
// lowest chord note, each voice no lower than its floor. A note that already lies where it
// should keeps the octave the THM gives it; pitch classes and times never change.
void placeAccompanimentUnderMelody(const PlayScore& score, Performance& perf);

// What the placing carries from one stretch of slots to the next: the lowest melody note
// and the lowest chord note of the last slot that had one.
struct VoicingCarry {
  std::optional<int> melody;  // the chords' ceiling in force
  std::optional<int> chords;  // the bass's floor in force
};

// The same for the notes of a stretch of consecutive slots, each note within one of them,
// as placeAccompanimentUnderMelody places the whole piece. False (nothing placed) when a
// note waits for a value that only later slots can give (chords before the first melody
// note, bass before the first chord): the stretch is then placed with the ones after it;
// `last` for the end of the piece, where nothing waits.
bool placeSpanUnderMelody(const std::vector<PlaySlot>& slots, Performance& perf,
                          VoicingCarry& carry, bool last);

}  // namespace kztr
