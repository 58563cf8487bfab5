// The seam between the performance and the files made from it: the events of a performed
// piece, in the order the performance makes them, and the interface every output (MIDI,
// MusicXML, the printed page, audio) implements. A sink sees only these events; it keeps
// what it needs to write its file a piece at a time and nothing of the piece as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kztr {

// A time from the start of the piece in ticks (24 to a quarter note).
using EventTick = int64_t;

struct PieceStartEvent {
  std::string_view title;  // the piece's name, "" for none
  int masterVoice = 0;     // the voice whose bars open the measures, 0 without one
};

// A measure: opened by a master bar that counts above 0.
struct BarEvent {
  int index = 0;        // measure number from 0
  EventTick start = 0;  // first tick
  int length = 0;       // ticks
  bool pickup = false;  // the first measure, a pickup (`.pickup`): the next one is bar 1
};

// One sounding note (or drum stroke on channel 10).
struct NoteEvent {
  int voice = 0;         // 1 to 12 (M1 to M12)
  int channel = 0;       // MIDI channel, 1 to 16
  EventTick start = 0;   // first tick
  EventTick length = 0;  // ticks
  int pitch = 0;         // MIDI note number
  int velocity = 0;      // 1 to 127
};

// A voice's instrument ('I'), volume ('V') or pan ('P') from a tick on.
struct SettingEvent {
  int voice = 0;
  EventTick tick = 0;
  char letter = 0;
  int value = 0;
};

// A key from a tick on: for one voice, or for the piece (voice 0, as the master sets it).
struct KeyEvent {
  int voice = 0;  // 0 for the piece's key
  EventTick tick = 0;
  int8_t key = 5;      // semitone number of the tonic (A 2 ... G# 13; C is 5)
  int fifths = 0;      // its signature, sharps above 0, flats below
  bool minor = false;  // the tune is in the relative minor of that signature
};

// Sharps (above 0) or flats (below 0) of the major key with this tonic (a semitone number as
// KeyEvent::key holds it): the spelling with the fewest, and sharps for the six of F sharp.
constexpr int majorKeyFifths(int key) {
  constexpr int kAccidentals[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
  return kAccidentals[((key + 7) % 12 + 12) % 12];
}

// The tonic (a semitone number, A 2 ... G# 13) of the major key with this signature.
constexpr int8_t majorKeyTonic(int fifths) {
  return static_cast<int8_t>(2 + (((fifths * 7) % 12 + 12) % 12 + 3) % 12);
}

struct MeterEvent {
  EventTick tick = 0;
  int numerator = 4;
  int denominator = 4;
};

struct TempoEvent {
  EventTick tick = 0;
  int quartersPerMinute = 120;
};

// An empty text that points somewhere: a copy of it never hands on a null pointer.
inline constexpr char kEmptyText[] = "";

// A chord symbol above the melody, where the chord changes.
struct ChordEvent {
  int bar = 0;                         // measure number
  EventTick tick = 0;                  // where it starts
  std::string_view text;               // as the chord line writes it
  int rootPitchClass = 0;              // 0 (C) to 11
  int rootAlter = 0;                   // -1 flat, 0, +1 sharp, as spelled
  char rootStep = 'C';                 // 'A' to 'G', as spelled
  uint8_t type = 0;                    // the chord's quality, as the chord symbol parser numbers it
  std::string_view kind = kEmptyText;  // its MusicXML kind; "" for the one the type has always had
  std::string_view kindText = kEmptyText;  // the kind as written after the root; "" as usual
  int degree = 0;                          // a degree added to the kind (9 in add9), 0 for none ...
  int degreeAlter = 0;                     // ... and its alteration
  bool hasBass = false;                    // a slash chord (`.chords modern`): its bass note ...
  char bassStep = 'C';                     // ... 'A' to 'G', as spelled
  int bassAlter = 0;                       // ... -1 flat, 0, +1 sharp, as spelled
};

// A syllable under a note of a voice.
struct LyricEvent {
  int voice = 0;
  EventTick tick = 0;
  std::string_view text;
  char syllabic = 's';  // 's' single, 'b' begin, 'm' middle, 'e' end
  int verse = 1;        // the verse, from 1
  bool extend = false;  // the syllable is held over the notes after it
};

// Everything before `upTo` has been sent: an output may write what lies before it.
struct FlushEvent {
  EventTick upTo = 0;
};

struct PieceEndEvent {
  EventTick endTick = 0;  // end of the last measure
  // The piece's name as known at the end: the line that names it may come after the first
  // block, when pieceStart has gone out without it.
  std::string_view title = {};
  std::string_view credit = {};  // the line under the title (words, music), "" for none
  std::string_view style = {};   // the style the score selects (R=), "" for none
};

// How to add an output: a folder of its own (page/, audio/, ...) that includes only outputs/
// and base/, with a class derived from Sink that overrides the events it needs and writes
// its file at pieceEnd (through the file layer, spooling what must wait, see spool.h); a line
// in the option table (driver/options.*); and in driver/outputs.cpp one sink added to the
// fan-out when the option is on. A filter (the arrangement) is a Sink that forwards the
// events, shaped, to the next sink, placed in driver/outputs.cpp between the performance and
// the fan-out.
//
// An output. The performance calls pieceStart first and pieceEnd last; between them the
// events of each block in time order, and a flush after each block. An output that fails
// throws, as every fatal end of a run does.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void pieceStart(const PieceStartEvent&) {}
  virtual void bar(const BarEvent&) {}
  virtual void note(const NoteEvent&) {}
  virtual void setting(const SettingEvent&) {}
  virtual void key(const KeyEvent&) {}
  virtual void meter(const MeterEvent&) {}
  virtual void tempo(const TempoEvent&) {}
  virtual void chord(const ChordEvent&) {}
  virtual void lyric(const LyricEvent&) {}
  virtual void flush(const FlushEvent&) {}
  virtual void pieceEnd(const PieceEndEvent&) {}
};

}  // namespace kztr
