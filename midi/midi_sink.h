// The Standard MIDI File output: the events of a performance as a format 1 file, a first
// track with the title, the tempo map and the time and key signatures, then one track per
// voice that has notes. Each track is written as its events come, into a spool of its own
// that takes them 64 KiB at a time (a block of the piece is a few hundred bytes a track, too
// little for a write of its own), and the tracks are joined into the file at the end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
#include "outputs/spool.h"

namespace kztr {

constexpr int kPulsesPerQuarter = 96;
constexpr int kPulsesPerTick = kPulsesPerQuarter / kQuarterTicks;
// Bytes a track gathers before they go to its spool.
constexpr std::size_t kSpillBytes = 1 << 16;

// A track of more than 4 GiB: the length field of its chunk cannot hold it.
inline constexpr std::string_view kPieceTooLong =
    "KZTR fatal error: piece too long for a MIDI file.\n";

// What a MIDI file holds, for the line that tells the user what was written.
struct MidiSummary {
  int tracks = 0;
  int notes = 0;        // notes as written, after overlapping ones of one pitch were parted
  int64_t seconds = 0;  // the length of the piece, rounded to the second
  bool fits = true;     // every track is short enough for a MIDI file
};

// The events of each track are written in order (at one pulse: names, settings, note ends,
// note starts, end of track) with delta times; running status is not used. Two notes of one
// pitch that overlap in a voice would be written note on, note on, note off, and a
// synthesizer that releases the key at the first note off cuts the held note short; so each
// note ends where the next of its pitch starts, and that one sounds until the later of the
// two ends. Of notes of one pitch that start together, the last one given is played.
class MidiSink : public Sink {
 public:
  explicit MidiSink(SpoolMaker makeSpool = memorySpool);
  void pieceStart(const PieceStartEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

  // After pieceEnd: what the file holds.
  const MidiSummary& summary() const { return summary_; }
  // After pieceEnd, when every track fits: the whole file to `out`. False when a spool or
  // the file could not be written.
  bool writeTo(OutputFile& out);

 private:
  // A track chunk's data as it is written: the bytes gather in a buffer that goes to the
  // track's spool, once it holds kSpillBytes or more, at the end of an event or of the
  // events of a voice at one pulse. The bytes are char8_t, a type nothing else here has, so
  // that a byte written does not make the compiler read again what it has in hand.
  struct TrackData {
    static constexpr std::size_t kRoom = 16;  // bytes kept free past what is asked for
    std::unique_ptr<Spool> spool;             // what was passed on; nullptr when none was made
    std::u8string buffer;                     // room for the bytes not yet in the spool ...
    std::size_t used = 0;                     // ... and how many of them there are
    int64_t now = 0;                          // pulse of the last event written
    bool failed = false;                      // the spool lost bytes
    void event(int64_t pulse, std::string_view bytes);
    // Room for `bytes` more in the buffer.
    void reserve(std::size_t bytes) {
      if (used + bytes > buffer.size()) makeRoom(bytes);
    }
    void makeRoom(std::size_t bytes);
    void put(uint32_t delta, std::string_view bytes);
    void spill();
    void spillWhenFull() {
      if (used >= kSpillBytes) spill();
    }
    uint64_t size() const;
  };
  // Channel messages of three bytes (note starts and ends) written straight into a track's
  // buffer, which has room for them all: the next byte and the pulse of the last event are
  // kept here while they are written and handed back at the end.
  class Messages {
   public:
    Messages(TrackData& data, std::size_t most);
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    ~Messages() {
      data_.used = static_cast<std::size_t>(to_ - data_.buffer.data());
      data_.now = now_;
    }
    void write(int64_t pulse, int status, int data1, int data2) {
      const auto delta = static_cast<uint64_t>(pulse - now_);
      if (delta < 0x80) {
        to_[0] = static_cast<char8_t>(delta);
        to_[1] = static_cast<char8_t>(status);
        to_[2] = static_cast<char8_t>(data1);
        to_[3] = static_cast<char8_t>(data2);
        to_ += 4;
      } else if (delta < 0x4000) {
        to_[0] = static_cast<char8_t>(0x80 | (delta >> 7));
        to_[1] = static_cast<char8_t>(delta & 0x7F);
        to_[2] = static_cast<char8_t>(status);
        to_[3] = static_cast<char8_t>(data1);
        to_[4] = static_cast<char8_t>(data2);
        to_ += 5;
      } else {
        writeLong(pulse, status, data1, data2);
      }
      now_ = pulse;
    }

   private:
    // A delta of more than two bytes, or a gap longer than a delta can hold.
    void writeLong(int64_t pulse, int status, int data1, int data2);
    TrackData& data_;
    std::size_t most_;  // bytes the messages may take
    char8_t* to_;       // the next byte
    int64_t now_;       // the pulse of the last event
  };
  // A note's end waiting to be written. The ends are written by pulse, and at one pulse in
  // the order of the notes; the pitch rides below the note's number, so that one number
  // orders them.
  struct NoteEnd {
    int64_t pulse = 0;
    uint64_t order = 0;  // number of the note in its voice times 128, plus its pitch
    int pitch() const { return static_cast<int>(order & 0x7F); }
    uint64_t note() const { return order >> 7; }
    bool operator>(const NoteEnd& other) const {
      return pulse != other.pulse ? pulse > other.pulse : order > other.order;
    }
  };
  // The ends waiting, in their order, in a ring: the first is taken from the front and a
  // new one goes in from the back. A voice holds few notes at once and mostly ends them in
  // the order they start, so a new end nearly always goes last and nothing is searched.
  class NoteEnds {
   public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const NoteEnd& top() const { return ring_[first_]; }
    void pop() {
      first_ = (first_ + 1) & mask_;
      --count_;
    }
    void push(const NoteEnd& end) {
      if (count_ > mask_) grow();
      NoteEnd* ring = ring_.data();
      std::size_t at = first_ + count_++;
      for (; at != first_ && ring[(at - 1) & mask_] > end; --at) {
        ring[at & mask_] = ring[(at - 1) & mask_];
      }
      ring[at & mask_] = end;
    }

   private:
    void grow();
    std::vector<NoteEnd> ring_ = std::vector<NoteEnd>(16);  // a power of two of them
    std::size_t mask_ = 15;                                 // ring_.size() - 1
    std::size_t first_ = 0;                                 // where the first waiting is
    std::size_t count_ = 0;                                 // how many wait
  };
  // What a voice knows of one pitch: the note whose start is written and whose end is not
  // yet (a pitch sounds once at a time, since a note struck again ends the one held), and the
  // latest note given.
  struct Pitch {
    uint64_t sounding = 0;    // number + 1 of the note sounding, 0 for none ...
    int channel = 0;          // ... its channel
    int64_t endPulse = 0;     // ... where it ends
    uint64_t latest = 0;      // number + 1 of the latest note given, 0 for none ...
    int64_t latestStart = 0;  // ... its start pulse
    int64_t latestEnd = 0;    // ... its end pulse
  };
  // A note given at the pulse that is being gathered.
  struct Starting {
    uint64_t note = 0;     // its number in the voice
    int64_t endPulse = 0;  // where it ends
    uint8_t pitch = 0;     // 0 to 127
    uint8_t channel = 0;   // 1 to 16
    uint8_t velocity = 0;  // as given, 0 to 127
  };
  // A channel message of a setting: a program change or a controller.
  struct SettingBytes {
    std::array<char, 3> bytes{};  // status and data bytes
    std::size_t size = 0;         // bytes used, 2 or 3
    std::string_view view() const { return {bytes.data(), size}; }
  };
  struct VoiceTrack {
    TrackData data;
    bool opened = false;                     // its name and starting settings are written
    std::array<int, 3> inForce{-1, -1, -1};  // the values of 'I', 'V', 'P' in force
    int64_t gathering = 0;                   // the pulse whose events are being gathered
    std::vector<SettingBytes> settings;      // settings given at that pulse
    std::vector<Starting> starts;            // notes that start there, in the order given
    std::array<Pitch, 128> pitches{};        // by pitch
    NoteEnds ends;                           // the ends of the notes sounding
    uint64_t notes = 0;                      // notes given
    int written = 0;                         // notes written
  };

  void open(int voice);
  // Moves a voice on to `pulse`, a pulse other than the one it gathers.
  void moveOn(int voice, int64_t pulse);
  // A note struck again while the latest of its pitch, `p`, sounds; returns where it ends.
  static int64_t strikeAgain(VoiceTrack& track, Pitch& p, int pitch, int64_t start, int64_t end);
  static void writeSettings(VoiceTrack& track);
  // Writes what was gathered at the track's pulse, then the ends before `next`.
  static void writeGathered(VoiceTrack& track, int64_t next);
  void conductorAt(int64_t pulse);

  SpoolMaker makeSpool_;
  std::string title_;       // the piece's name
  std::string titleEvent_;  // the event that names the conductor's track, with its delta
  TrackData conductor_;
  int64_t conductorPulse_ = 0;       // the pulse whose conductor events are being gathered
  std::vector<std::string> tempos_;  // gathered at that pulse, in the order given
  std::vector<std::string> meters_;  // gathered at that pulse
  std::vector<std::string> keys_;    // gathered at that pulse
  std::array<VoiceTrack, kMaxVoiceId + 1> voices_;  // by voice number; 0 is unused
  bool tempoSeen_ = false;                          // a tempo was given
  EventTick tempoTick_ = 0;                         // where the tempo in force began
  int64_t tempoMicroseconds_ = 500000;              // microseconds per quarter note in force
  int64_t microseconds_ = 0;                        // length of the piece before tempoTick_
  int64_t endPulse_ = 0;
  MidiSummary summary_;
};

// The MIDI file of a run: at the end of the piece the file is written through the file layer
// and a line tells what it holds. A piece too long for the file, a file that cannot be
// created or written, are fatal, and no partial file is left.
class MidiFileSink : public MidiSink {
 public:
  MidiFileSink(CompilerState& st, std::string name, SpoolMaker makeSpool = memorySpool);
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  CompilerState& st_;
  std::string name_;  // the file to write
};

}  // namespace kztr
