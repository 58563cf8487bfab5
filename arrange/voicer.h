// The voicer: the octave in which each chord voice sounds at a chord onset, chosen from the
// voicing before it, the chord's pitch classes and the melody sounding over it, as a
// keyboard player leads the voices from chord to chord under a tune.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kztr {

constexpr int kLowestChordPitch = 40;   // E2: no chord voice sounds below it
constexpr int kHighestChordPitch = 76;  // E5: nor above it
constexpr int kNoMelody = 128;          // a ceiling where no melody note sounds
constexpr int kChordTop = 64;           // E4: where the top voice sits when nothing else says

// The lowest note at which an interval of `semitones` above it still sounds clear, from
// the arranger's usual low-interval limits; 0 for an interval that has none (unison, the
// octave and wider).
int lowIntervalLimit(int semitones);
// Whether every two neighbouring notes of `ascending` lie above their interval's limit.
bool keepsLowLimits(const std::vector<int>& ascending);

// What the voicer is asked at one chord onset.
struct VoicingRequest {
  std::vector<int> previous;  // the voicing before, ascending; empty at the first chord
  std::vector<int> classes;   // the chord's pitch classes 0 to 11, root first, each once
  int ceiling = kNoMelody;    // lowest melody note sounding over the chord: all stay below
  int voices = 4;             // how many voices the chord has at most
  int reach = kChordTop;      // where the top voice would sit: under the melody's register
  std::vector<int> bass;      // pitch classes the bass sounds under the chord, each once
  int held = 0;  // the register the chords have held, their mean pitch in tenths; 0 for none
};

// What the voicer weighs a voicing (ascending, of the chord's classes, in the room under the
// ceiling) at, in tenths of a semitone of movement: the voicing it answers is the cheapest,
// and of two that cost the same the lower. 0 for no voicing.
int voicingCost(const VoicingRequest& request, const std::vector<int>& voicing);

// The pitches of the chord, ascending, at most `voices` of them and each a different note:
// the chord's tones below the ceiling, the root doubled at the octave where a voice is left,
// every lowest interval clear, moving as little as it can from the voicing before and keeping
// near the register the chords have held. Where the
// melody lies too low for the whole chord, fewer voices sound (the fifth first, then the
// doubling, then the seventh); under a melody so low that no tone of the chord fits above
// E2, the chord is silent (an empty voicing).
std::vector<int> voiceChord(const VoicingRequest& request);

// The pitch classes of a chord from its root (0 to 11) and its quality as the chord symbol
// parser numbers it (the quality letters' six and the lead-sheet names'), root first: the
// tones that the chord voices sound of it.
std::vector<int> chordClasses(int root, int type);

// The voicer with a memory of what it answered: a tune asks the same questions over and over
// (the same chord under the same melody, voiced as before). It also remembers the register its
// chords have held, and asks each chord to keep near it (the request's own `held` is not used):
// a melody that dips for a bar thins or lowers the chords under it, but the chords around do
// not follow it up and down.
class Voicer {
 public:
  const std::vector<int>& voice(const VoicingRequest& request);

  // A question as the voicer remembers it: the request's numbers one after another, each list
  // led by its length and each number a byte (one more than the number: -1 to 254), and the
  // register held beside them, so that looking one up takes no allocation.
  struct Question {
    static constexpr std::size_t kRoom = 18;  // numbers a question holds
    std::array<uint8_t, kRoom> numbers{};     // the request's numbers, the rest 0
    uint8_t size = 0;                         // how many of them count; 0 for no question
    int16_t held = 0;                         // the register held, in tenths of a semitone
    bool operator==(const Question& other) const = default;
  };

 private:
  static constexpr std::size_t kAnswerRoom = 5;  // notes a remembered answer holds
  // A remembered answer in half a cache line: its question, the question's hash and the voicing.
  struct Slot {
    uint32_t hash = 0;                         // the question's hash
    Question question;                         // what was asked
    uint8_t notes = 0;                         // how many notes the answer has
    std::array<int8_t, kAnswerRoom> answer{};  // its pitches, ascending
  };
  static_assert(sizeof(Slot) == 32, "two slots to a cache line");
  // The place in the index that holds `q` (its slot's number, from 1) or, where none does, the
  // free one (0) it would take.
  uint32_t& placeOf(const Question& q, uint32_t hash);
  // The slot that answers `q`, none if none does.
  const Slot* recall(const Question& q, uint32_t hash);
  void remember(const Question& q, uint32_t hash, const std::vector<int>& voicing);
  // Notes that `slot` answered after the last one, and makes it the last.
  void follow(std::size_t slot);

  static constexpr std::size_t kNone = 0xFFFFFFFF;  // no slot
  std::vector<Slot> slots_;       // the answers in the order first asked, emptied past 16384
  std::vector<uint32_t> places_;  // the slots by hash, a power of two of places, at most half used
  std::vector<std::array<uint32_t, 2>> next_;  // by slot, the two asked for after it last; kNone
  std::size_t last_ = kNone;                   // the slot of the answer given last
  std::vector<int> answer_;                    // the last answer given
  int held_ = 0;  // the register held so far, in tenths of a semitone; 0 before the first chord
};

}  // namespace kztr
