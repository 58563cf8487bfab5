// Placing the accompaniment under the tune. The generator writes each chord in close
// position from its root and the bass an octave below the chords, in fixed octaves; a tune
// that lies low, as most songs do around middle C, then has chord tones above and on its
// melody notes. The player keeps what the THM writes where it already fits, and otherwise
// moves single notes by whole octaves, slot by slot:
//   1. the ceiling of a slot is the lowest melody note (M1 to M5) sounding in it; a slot
//      without one takes the ceiling of the slot before it (the first slots, of the first
//      slot that has one);
//   2. a chord note (M6 to M9) at or above the ceiling of the slots it sounds in goes down
//      an octave at a time while it stays at or above C2 (36);
//   3. the floor of a slot's bass is the lowest chord note sounding in it, carried over
//      slots without chords as the ceiling is;
//   4. a bass note (M11, M12) at or above that floor goes down an octave at a time while it
//      stays at or above E1 (28).
// A note below its voice's lowest note (36 for chords, 28 for the bass) goes up octaves
// until it reaches it; so the second bass line, written an octave below the first, doubles
// it in unison where an octave lower would sound below E1.
#include "play/voicing.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace kztr {

namespace {

constexpr int kOctave = 12;

// For each slot, the lowest note of a group of voices sounding in it, if any.
using SlotLows = std::vector<std::optional<int>>;

// The slots that a note sounds in, as a range of slot indices [first, last).
std::pair<std::size_t, std::size_t> slotsOf(const std::vector<PlaySlot>& slots,
                                            const TimedNote& note) {
  PieceTick end = note.start + note.length;
  auto first =
      std::upper_bound(slots.begin(), slots.end(), note.start,
                       [](PieceTick tick, const PlaySlot& s) { return tick < s.start + s.length; });
  auto last = first;
  while (last != slots.end() && last->start < end) ++last;
  return {static_cast<std::size_t>(first - slots.begin()),
          static_cast<std::size_t>(last - slots.begin())};
}

SlotLows lowestNotes(const std::vector<PlaySlot>& slots, const Performance& perf, int firstVoice,
                     int lastVoice) {
  SlotLows lows(slots.size());
  for (int v = firstVoice; v <= lastVoice; ++v) {
    for (const TimedNote& note : perf.voices[v].notes) {
      auto [first, last] = slotsOf(slots, note);
      for (std::size_t s = first; s < last; ++s) {
        lows[s] = std::min(lows[s].value_or(INT_MAX), note.note);
      }
    }
  }
  return lows;
}

// Gives every slot without a value the value of the slot before it: `carry` for the first
// slots, the value of the slots before these; without one, the first value there is. `carry`
// becomes the value of the last slot.
void carryOver(SlotLows& lows, std::optional<int>& carry) {
  std::optional<int> last = carry;
  if (!last) {
    auto first =
        std::find_if(lows.begin(), lows.end(), [](const auto& l) { return l.has_value(); });
    if (first == lows.end()) return;
    last = *first;
  }
  for (auto& low : lows) {
    if (low) {
      last = low;
    } else {
      low = last;
    }
  }
  carry = last;
}

// The lowest of the slots' values over the slots a note sounds in.
std::optional<int> limitFor(const std::vector<PlaySlot>& slots, const SlotLows& lows,
                            const TimedNote& note) {
  auto [first, last] = slotsOf(slots, note);
  std::optional<int> limit;
  for (std::size_t s = first; s < last; ++s) {
    if (lows[s]) limit = std::min(limit.value_or(INT_MAX), *lows[s]);
  }
  return limit;
}

// The note moved by octaves below `ceiling` (when there is one) as far as `lowest` allows,
// and never below `lowest`.
int placedBelow(int note, std::optional<int> ceiling, int lowest) {
  while (ceiling && note >= *ceiling && note - kOctave >= lowest) note -= kOctave;
  while (note < lowest) note += kOctave;
  return note;
}

void placeVoices(const std::vector<PlaySlot>& slots, Performance& perf, int firstVoice,
                 int lastVoice, const SlotLows& ceilings, int lowest) {
  for (int v = firstVoice; v <= lastVoice; ++v) {
    for (TimedNote& note : perf.voices[v].notes) {
      note.note = placedBelow(note.note, limitFor(slots, ceilings, note), lowest);
    }
  }
}

}  // namespace

bool placeSpanUnderMelody(const std::vector<PlaySlot>& slots, Performance& perf,
                          VoicingCarry& carry, bool last) {
  const auto played = [&](int firstVoice, int lastVoice) {
    for (int v = firstVoice; v <= lastVoice; ++v) {
      if (!perf.voices[v].notes.empty()) return true;
    }
    return false;
  };
  const bool melodyNotes = played(kFirstMelodyVoice, kLastMelodyVoice);
  const bool chordNotes = played(kFirstChordVoice, kLastChordVoice);
  const bool bassNotes = played(kFirstBassVoice, kLastBassVoice);
  // Notes placed under a value that is still to come wait for it.
  if (!last && ((chordNotes && !carry.melody && !melodyNotes) ||
                (bassNotes && !carry.chords && !chordNotes))) {
    return false;
  }
  SlotLows melody = lowestNotes(slots, perf, kFirstMelodyVoice, kLastMelodyVoice);
  carryOver(melody, carry.melody);
  placeVoices(slots, perf, kFirstChordVoice, kLastChordVoice, melody, kLowestChordNote);
  SlotLows chords = lowestNotes(slots, perf, kFirstChordVoice, kLastChordVoice);
  carryOver(chords, carry.chords);
  placeVoices(slots, perf, kFirstBassVoice, kLastBassVoice, chords, kLowestBassNote);
  return true;
}

void placeAccompanimentUnderMelody(const PlayScore& score, Performance& perf) {
  VoicingCarry carry;
  placeSpanUnderMelody(score.slots, perf, carry, true);
}

}  // namespace kztr
