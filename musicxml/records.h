// The events a MusicXML score is written from, kept as records: each kind (the bars, the notes
// of a voice, ...) in a spool of its own, in the order they come, and read back in that order
// when the score is written.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "outputs/sink.h"
#include "outputs/spelling.h"
#include "outputs/spool.h"

namespace kztr {

// Records of one kind kept in a spool in the order they come.
class MusicXmlRecords {
 public:
  // Adds a record; records wait in memory until enough have come to go to the spool together.
  void add(const SpoolMaker& makeSpool, std::string_view bytes);
  // The records that wait, for a record to be put at their end in place of add(); added()
  // then sends them to the spool when enough wait.
  std::string& waitingEnd() { return pending_; }
  void added(const SpoolMaker& makeSpool) {
    if (pending_.size() >= kSpillBytes) spill(makeSpool);
  }
  // Sends every record that waits to the spool.
  void spill(const SpoolMaker& makeSpool);
  bool failed() const { return failed_; }
  // The records spilled, nullptr when none were; and those that wait after them.
  Spool* spool() const { return spool_.get(); }
  std::string_view waiting() const { return pending_; }

 private:
  static constexpr std::size_t kSpillBytes = 1 << 14;  // records a spool takes at once
  std::unique_ptr<Spool> spool_;  // nullptr until the first spill, or when none could be made
  std::string pending_;           // records not yet in the spool
  bool failed_ = false;           // a spool could not be made, or lost records
};

namespace musicxml {

// Fields appended one after another at once, each as the bytes of its own type: the form of
// a record, and of the keys the writer keeps its texts under.
template <typename... T>
void putFields(std::string& out, T... fields) {
  static_assert((std::is_trivially_copyable_v<T> && ...));
  char bytes[(sizeof(T) + ...)];
  char* at = bytes;
  ((std::memcpy(at, &fields, sizeof(T)), at += sizeof(T)), ...);
  out.append(bytes, sizeof bytes);
}
// A text as its length (8 bytes) and its bytes.
void putText(std::string& out, std::string_view text);

// A chord symbol as the score writes it above a measure.
struct Chord {
  EventTick tick = 0;    // where it stands
  SpelledPitch root;     // its root, spelled as the chord line writes it (octave unused)
  uint8_t type = 0;      // the chord's quality, as the chord symbol parser numbers it
  std::string kind;      // its MusicXML kind, "" for the one of its quality letter
  std::string kindText;  // the kind as written after the root, "" for the usual
  int degree = 0;        // a degree added to the kind, 0 for none ...
  int degreeAlter = 0;   // ... and its alteration
  bool hasBass = false;  // a slash chord ...
  SpelledPitch bass;     // ... and its bass note (octave unused)
};

// A syllable under a note of a voice, at the note's tick.
struct Lyric {
  EventTick tick = 0;   // the tick of its note
  std::string text;     // the syllable
  char syllabic = 's';  // 's' single, 'b' begin, 'm' middle, 'e' end
  int verse = 1;        // the verse, from 1
  bool extend = false;  // held over the notes after it
};

// The record of each event, appended to `out`: the fields the score is written from.
void putRecord(std::string& out, const BarEvent& bar);
void putRecord(std::string& out, const MeterEvent& meter);
void putRecord(std::string& out, const TempoEvent& tempo);
void putRecord(std::string& out, const KeyEvent& key);
void putRecord(std::string& out, const SettingEvent& setting);
// A note is kept against the note before it in its records ({} before the first): in a few
// bytes for most notes.
void putRecord(std::string& out, const NoteEvent& note, const NoteEvent& before);
void putRecord(std::string& out, const LyricEvent& lyric);
// A chord symbol that stands at `tick`.
void putRecord(std::string& out, EventTick tick, const ChordEvent& chord);

// Reads records back from the first: those in the spool, then those still waiting.
class RecordReader {
 public:
  explicit RecordReader(const MusicXmlRecords& records);
  // A field as the record holds it; false at the end of the records or after a failure.
  template <typename T>
  bool number(T& value);
  bool text(std::string& value);
  // The next `size` bytes; false at the end of the records or after a failure.
  bool bytes(char* to, std::size_t size);
  // A read failed, or the records end inside one.
  bool failed() const { return failed_; }
  // Takes the records as failed, for a record cut short; false.
  bool fail() {
    failed_ = true;
    return false;
  }

 private:
  void startWaiting();
  bool take(char* to, std::size_t size);
  bool refill();

  Spool* spool_;              // the records spilled, until they are read; then nullptr
  std::string_view waiting_;  // the records not spilled
  std::string buffer_;        // bytes read from the spool
  std::string_view view_;     // the bytes not yet taken, in buffer_ or waiting_
  uint64_t read_ = 0;         // bytes read from the spool
  bool failed_ = false;       // a read failed or the records were cut short
};

// The next record as putRecord wrote it; false at the end or after a failure. A note is read
// against the one before it, which `note` holds ({} before the first).
bool readRecord(RecordReader& in, BarEvent& bar);
bool readRecord(RecordReader& in, MeterEvent& meter);
bool readRecord(RecordReader& in, TempoEvent& tempo);
bool readRecord(RecordReader& in, KeyEvent& key);
bool readRecord(RecordReader& in, SettingEvent& setting);
bool readRecord(RecordReader& in, NoteEvent& note);
bool readRecord(RecordReader& in, Lyric& lyric);
bool readRecord(RecordReader& in, Chord& chord);

// Records read one ahead: the next one, if any.
template <typename T>
struct Ahead {
  RecordReader in;          // where the records come from
  std::optional<T> next{};  // none at the end
  T last{};                 // the record read last, which the next may be read against
  explicit Ahead(const MusicXmlRecords& records) : in(records) { advance(); }
  void advance() {
    if (readRecord(in, last)) {
      next = last;
    } else {
      next.reset();
    }
  }
  // The next record; the one after it is read.
  T take() {
    T value = std::move(*next);
    advance();
    return value;
  }
  // Whether the next record comes before `tick`.
  bool before(EventTick tick) const { return next && next->tick < tick; }
};

}  // namespace musicxml

}  // namespace kztr
