// Turning the placed bars of a THM into timed notes, the voices' sound settings, the tempo
// map and the time signatures: the performance that the MIDI writer writes out.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/kztr.h"
#include "play/reader.h"

namespace kztr {

constexpr int kPitchedVelocity = 90;
constexpr int kDrumVelocity = 100;
constexpr int kSoftDrumVelocity = 64;
constexpr int kStartTempo = 120;  // quarter notes per minute

// One note as it sounds, in ticks (24 to a quarter note).
struct TimedNote {
  PieceTick start = 0;
  PieceTick length = 0;
  int note = 0;     // MIDI note number
  int channel = 0;  // MIDI channel, 1 to 16
  int velocity = 0;
  bool operator==(const TimedNote&) const = default;
};

// A voice's instrument ('I', a program 1 to 128), volume ('V') or pan ('P') from a tick on.
struct VoiceSetting {
  PieceTick tick = 0;
  char letter = 0;
  int value = 0;
  bool operator==(const VoiceSetting&) const = default;
};

// A voice's key signature from a tick on, as its key is spelled: in fifths (sharps above 0,
// flats below), for notation.
struct SpelledKey {
  PieceTick tick = 0;
  int fifths = 0;
  bool minor = false;  // the relative minor of that signature (`6=`)
  bool operator==(const SpelledKey&) const = default;
};

struct VoicePart {
  std::vector<TimedNote> notes;        // in the order they start
  std::vector<VoiceSetting> settings;  // the defaults at tick 0 first, then the changes
  std::vector<SpelledKey> keys;        // in order of ticks, one per tick, each a change
};

struct TempoChange {
  PieceTick tick = 0;
  int quartersPerMinute = kStartTempo;
  bool operator==(const TempoChange&) const = default;
};

struct MeterChange {
  PieceTick tick = 0;
  int numerator = 4;
  int denominator = 4;
  bool operator==(const MeterChange&) const = default;
};

// The key of the piece from a tick on, as the master voice sets it.
struct KeySignature {
  PieceTick tick = 0;
  int8_t key = kKeyOfC;  // semitone number of the tonic
  bool minor = false;    // the tune is in its relative minor (`6=`)
  bool operator==(const KeySignature&) const = default;
};

// A syllable of the words under the master voice (`.lyrics`), at the note it is sung on.
struct TimedLyric {
  PieceTick tick = 0;
  int voice = 0;        // the master voice
  int verse = 1;        // 1 for `L`, else the digit of `L2` to `L9`
  std::string text;     // the syllable, without the '-' that joins it to the next
  char syllabic = 's';  // 's' single, 'b' begin, 'm' middle, 'e' end
  bool extend = false;  // a `_` holds it over the next note
  bool operator==(const TimedLyric&) const = default;
};

struct Performance {
  std::string title;                              // the piece's name, or ""
  std::string credit;                             // the line under it, or ""
  std::string style;                              // the style the score selects, or ""
  PieceTick endTick = 0;                          // end of the last slot
  std::array<VoicePart, kMaxVoiceId + 1> voices;  // by voice number; 0 is unused
  std::vector<TempoChange> tempos;                // in order of ticks, one per tick
  std::vector<MeterChange> meters;                // in order of ticks, one per tick
  std::vector<KeySignature> keys;                 // in order of ticks, one per tick
  std::vector<PlayWarning> warnings;              // what the bars hold that cannot be played
  bool pickup = false;                            // the first measure is a pickup (`.pickup`)
  std::vector<TimedLyric> lyrics;                 // in order of ticks (`.lyrics`)
};

// Plays placed bars a line at a time, as performScore plays them all: each voice carries its
// octave level and shift from line to line.
// What a voice carries from bar to bar.
struct VoiceLevel {
  int level = 0;        // octave level set by '+', '_' and pattern letters
  int octaveShift = 0;  // `O=`
  int sounding = -1;    // under `.ties`: the note a '-' that starts the next bar holds
  bool tied = false;    // under `.ties`: a '~' ties that note to the next one
};

class LinePerformer {
 public:
  explicit LinePerformer(const ScoreForms& forms = {});
  // Puts the values every piece starts with first in `out`: the voices' settings, the
  // tempo, the time signature and the key.
  static void start(Performance& out);
  // Plays the bars of `line` into `out`: notes, settings and keys of its voice, tempo, meter
  // and key changes of the piece, all as the bars give them, not yet in order; warnings to
  // out.warnings. Throws NotStreamable for a bar that starts before `notBefore`.
  void play(const PlayLine& line, Performance& out, PieceTick notBefore);
  // Under `.ties`: the note of `voice` that a '-' or '~' in its next bar may still hold on,
  // as an index into the voice's notes in `out`, or -1 for none.
  int heldNote(int voice) const { return states_[voice].sounding; }
  // That note now stands at `index` of the voice's notes.
  void moveHeldNote(int voice, int index) { states_[voice].sounding = index; }

 private:
  // What a bar without parameter groups plays in one voice from one key and octave: the
  // bars of a THM repeat, and a bar played again from the same state plays the same.
  struct BarSound {
    std::shared_ptr<const CountedPlayBar> bar;  // the bar counted, kept while this is
    std::vector<TimedNote> notes;               // its notes, from the start of the bar
    PieceTick reach = 0;  // the latest end of a counted note: a shorter slot cuts them
    int levelAfter = 0;   // the voice's octave level after the bar
    bool plays = true;    // false: the bar is walked each time (a group or a warning)
  };
  struct SoundKey {
    const CountedPlayBar* bar = nullptr;  // the bar counted
    int voice = 0;                        // the voice that plays it
    int8_t key = kKeyOfC;                 // the key it starts in
    int level = 0;                        // the voice's octave level before it
    int octaveShift = 0;                  // the voice's `O=`
    bool operator==(const SoundKey&) const = default;
  };
  struct SoundHash {
    std::size_t operator()(const SoundKey& k) const {
      std::size_t h = std::hash<const CountedPlayBar*>{}(k.bar);
      for (int part : {k.voice, int{k.key}, k.level, k.octaveShift}) {
        h = h * 1000003U ^ static_cast<std::size_t>(part);
      }
      return h;
    }
  };
  // The sound of `bar` in its voice as the voice stands, or nullptr when it must be walked.
  const BarSound* soundOf(const PlayLine& line, const PlayBar& bar);
  BarSound soundOfBar(const PlayLine& line, const PlayBar& bar);

  static constexpr std::size_t kMostSounds = 4096;    // kept at once; then all are forgotten
  ScoreForms forms_;                                  // the notation the header asks for
  std::array<VoiceLevel, kMaxVoiceId + 1> states_{};  // by voice
  std::unordered_map<SoundKey, BarSound, SoundHash> sounds_;  // the bars played so far
  VoicePart scratch_;                                         // a bar's notes as it is walked
  std::vector<PlayWarning> scratchWarnings_;                  // its warnings
};

// Plays every placed bar of the score; what cannot be played goes to perf.warnings.
Performance performScore(const PlayScore& score);

}  // namespace kztr
