// The arrangement: a filter between the performance and the outputs that places and shapes
// the performed notes as a band would play them. It holds the events of a phrase until what
// comes after it is known, voices the chords under the melody with voice leading, places the bass
// lines under the chords, gives every note its velocity from the dynamics table, lets a chord held
// over a chord change give way to the new chord, and ends the piece on its final chord. The
// THM is never changed: only the notes (and the band's volume under the tune) that reach
// the outputs are. What it makes of a piece does not depend on where the blocks end: it
// sends the events on a phrase at a time, at a phrase's first bar line that no note of the
// accompaniment sounds over, once the melody is known for a while past it.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "arrange/bass.h"
#include "arrange/dynamics.h"
#include "arrange/voicer.h"
#include "outputs/sink.h"

namespace kztr {

class SoundingAfter;

class Arranger : public Sink {
 public:
  explicit Arranger(Sink& next) : next_(next) {}
  void pieceStart(const PieceStartEvent& e) override { next_.pieceStart(e); }
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override { hold(e); }
  void key(const KeyEvent& e) override { hold(e); }
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override { hold(e); }
  void chord(const ChordEvent& e) override;
  void lyric(const LyricEvent& e) override;
  void flush(const FlushEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;
  // What the style's "; dynamics:" line adds to the velocities (none by default).
  void shiftDynamics(const DynamicsShift& shift) { shift_ = shift; }

  // A chord of the chord line from a tick on: its root and quality.
  struct ChordChange {
    EventTick tick = 0;  // where it starts
    int root = 0;        // pitch class of the root
    uint8_t type = 0;    // quality, as the chord symbol parser numbers it
  };

 private:
  // The events other than notes, which wait apart from the notes.
  using Event = std::variant<BarEvent, SettingEvent, KeyEvent, MeterEvent, TempoEvent, ChordEvent,
                             LyricEvent>;
  // An event not yet forwarded, its text (of a chord symbol or a lyric) kept in `texts_`.
  struct Held {
    Event event;  // the event as it came
  };

  // What has sounded so far, for the ending.
  struct Heard {
    bool chords = false;      // a chord voice
    bool bass = false;        // the first bass line
    bool secondBass = false;  // the second one
    bool drums = false;       // the rhythm line
    void add(const NoteEvent& n);
  };

  void hold(Event e, std::string_view text = {});
  // Where the held events can go on once everything before `upTo` has come: the latest
  // phrase start (a tick without bars) after the last one, or the last one if none is, that no note
  // of the accompaniment sounds over and that the melody after it is known for.
  EventTick releasePoint(EventTick upTo) const;
  // Visits the held notes of the accompaniment that sound.
  template <typename Visit>
  void eachHeldAccompaniment(Visit visit) const;
  // Arranges the held events before `cut` (at the piece's end, all of them) and forwards them.
  void release(EventTick cut, bool ending, EventTick endTick);
  // Sends the events and the notes on in order of ticks; where ticks tie, the events before
  // the notes, each as they stand in their list.
  void forward(std::vector<Held>& events, std::vector<NoteEvent>& notes);
  // Sets an accompaniment voice's volume against the melody's (arrange/dynamics.h).
  void balance(SettingEvent& e);
  // Forgets the measures and chords before the one in force at `cut`.
  void forget(EventTick cut);
  void shapeEnding(std::vector<NoteEvent>& notes, EventTick endTick);
  std::vector<int> finalClasses(const std::vector<NoteEvent>& notes, EventTick barStart,
                                const std::optional<ChordChange>& final) const;
  void voiceChords(std::vector<NoteEvent>& notes);
  static void holdCommonTone(std::vector<NoteEvent>& notes, std::span<const std::size_t> before,
                             NoteEvent& n);
  // A chord onset and its lowest note.
  struct Onset {
    EventTick start = 0;  // where it is struck
    int lowest = 0;       // its lowest pitch
  };
  // The onsets of the chord notes, which are in order of their starts.
  static std::vector<Onset> onsetsOf(const std::vector<NoteEvent>& chords);
  void placeBassLines(std::vector<NoteEvent>& notes);
  // The lowest chord note sounding with the bass note, or under none, that of the chord onset
  // last struck before it.
  // `first` gives the first chord note that may sound after a tick.
  int lowestChordUnder(const std::vector<NoteEvent>& chords, SoundingAfter& first,
                       const std::vector<Onset>& onsets, const NoteEvent& bass) const;
  // The feel of each phrase (by its number, ascending) that has drums among the notes.
  std::vector<std::pair<int, Feel>> feelsOf(const std::vector<NoteEvent>& notes) const;
  void giveVelocities(std::vector<NoteEvent>& notes);
  std::optional<ChordChange> chordAt(EventTick tick) const;
  const BarEvent* barAt(EventTick tick) const;
  MeterEvent meterAt(EventTick tick) const;

  Sink& next_;                        // where the arranged events go
  std::vector<Held> held_;            // events not yet forwarded, as they came (but notes)
  std::vector<NoteEvent> heldNotes_;  // the notes not yet forwarded, as they came
  std::vector<NoteEvent> melody_;     // the melody's notes (M1) that may still sound over a chord
  EventTick released_ = 0;            // everything before it has been forwarded
  std::deque<std::string> texts_;     // the texts of held events, emptied with held_
  std::vector<BarEvent> bars_;        // the measures from the last forwarded one on
  std::vector<MeterEvent> meters_;    // the time signatures from the one in force at the last cut
  std::vector<ChordChange> changes_;  // the chord line from the last forwarded change on
  Voicer voicer_;                     // the voicer and what it has answered
  std::vector<int> voicing_;          // the last chord as it sounded, ascending
  std::vector<int> lastClasses_;      // its pitch classes, root first
  int lowestChord_ = kNoChordNote;    // the lowest note of the last chord onset forwarded
  BassLine bass_;                     // the first bass line
  BassLine secondBass_;               // the second bass line, where it goes its own way
  Feel feel_ = Feel::kEven;           // the style's feel, as the drums of the last phrase showed it
  DynamicsShift shift_;               // the style's own change to the table
  Heard heard_;                       // what has sounded in the forwarded blocks
  int melodyVolume_ = 100;            // M1's volume (`V=`) as last forwarded
};

// A bar of sticks before the first bar: every event after the start moves a bar later, the
// measures count from the count-in bar, and a side stick clicks each beat of it.
class CountIn : public Sink {
 public:
  explicit CountIn(Sink& next) : next_(next) {}
  void pieceStart(const PieceStartEvent& e) override { next_.pieceStart(e); }
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void chord(const ChordEvent& e) override;
  void lyric(const LyricEvent& e) override;
  void flush(const FlushEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  // An event of the start that waits for the count-in bar.
  struct Waiting {
    std::variant<BarEvent, NoteEvent, ChordEvent, LyricEvent> event;  // as it came
    std::string text;  // the text of a chord symbol or a lyric
  };
  // Plays the count-in bar, once, when the first event after the start comes (or the flush),
  // and then what waited for it.
  void begin();
  // Holds an event of the start until the count-in bar; false once it has been played.
  bool wait(Waiting w);
  void pass(const BarEvent& e);
  void pass(const NoteEvent& e);
  void pass(const ChordEvent& e);
  void pass(const LyricEvent& e);
  EventTick later(EventTick tick) const { return tick + shift_; }
  EventTick keep(EventTick tick) const { return tick == 0 ? 0 : tick + shift_; }

  Sink& next_;                    // where the moved events go
  MeterEvent meter_;              // the time signature at the start
  EventTick shift_ = 0;           // the count-in bar's length, once it has been played
  bool started_ = false;          // whether the count-in bar has been played
  std::vector<Waiting> waiting_;  // the events of the start, until then
};

constexpr int kSideStick = 37;  // General MIDI side stick, the count-in's click

}  // namespace kztr
