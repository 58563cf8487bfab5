// The records of the events: a record is its fields one after another, each as the bytes of
// its own type, and a text as its length and its bytes. Records wait in memory and go to
// their spool in large pieces; reading takes them back from the spool and then from memory.
#include "musicxml/records.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kztr {

namespace {

constexpr std::size_t kReadBytes = 1 << 16;  // bytes read back from a spool at once

template <typename T>
void putField(std::string& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

}  // namespace

void MusicXmlRecords::add(const SpoolMaker& makeSpool, std::string_view bytes) {
  pending_ += bytes;
  added(makeSpool);
}

// Records that can no longer be kept are let go: the records have failed.
void MusicXmlRecords::spill(const SpoolMaker& makeSpool) {
  if (failed_) pending_.clear();
  if (pending_.empty() || failed_) return;
  if (spool_ == nullptr) spool_ = makeSpool();
  failed_ = spool_ == nullptr || !spool_->append(pending_);
  pending_.clear();
}

namespace musicxml {

void putText(std::string& out, std::string_view text) {
  putField(out, static_cast<int64_t>(text.size()));
  out += text;
}

void putRecord(std::string& out, const BarEvent& bar) {
  putFields(out, bar.index, bar.start, bar.length, bar.pickup);
}

void putRecord(std::string& out, const MeterEvent& meter) {
  putFields(out, meter.tick, meter.numerator, meter.denominator);
}

void putRecord(std::string& out, const TempoEvent& tempo) {
  putFields(out, tempo.tick, tempo.quartersPerMinute);
}

void putRecord(std::string& out, const KeyEvent& key) {
  putFields(out, key.voice, key.tick, key.key, key.fifths, key.minor);
}

void putRecord(std::string& out, const SettingEvent& setting) {
  putFields(out, setting.voice, setting.tick, setting.letter, setting.value);
}

namespace {

// A note's record starts with its form: most notes are on the voice and channel of the note
// before them, start less than kNear ticks after it, are shorter than kNear ticks and have
// a pitch and velocity of a byte each, and their record holds those in seven bytes; any other
// note is kept whole.
constexpr uint8_t kNearNote = 1;
constexpr uint8_t kWholeNote = 2;
constexpr EventTick kNear = 1 << 16;

// The fields of a note kept whole.
struct NoteFields {
  int voice;         // as the note has them
  int channel;       // ...
  EventTick start;   // ...
  EventTick length;  // ...
  int pitch;         // ...
  int velocity;      // ...
};
constexpr std::size_t kNearBytes = 7;  // the form, the start's move, the length, pitch, velocity
constexpr std::size_t kWholeBytes = 1 + sizeof(NoteFields);

bool isByte(int value) {
  return value >= 0 && value <= UINT8_MAX;
}

bool near(const NoteEvent& note, const NoteEvent& before) {
  if (note.voice != before.voice || note.channel != before.channel) return false;
  // Both starts are at 0 or after: the move does not overflow.
  if (before.start < 0 || note.start < before.start || note.start - before.start >= kNear)
    return false;
  return note.length >= 0 && note.length < kNear && isByte(note.pitch) && isByte(note.velocity);
}

}  // namespace

void putRecord(std::string& out, const NoteEvent& note, const NoteEvent& before) {
  if (!near(note, before)) {
    const NoteFields whole{note.voice,  note.channel, note.start,
                           note.length, note.pitch,   note.velocity};
    putFields(out, kWholeNote, whole);
    return;
  }
  putFields(out, kNearNote, static_cast<uint16_t>(note.start - before.start),
            static_cast<uint16_t>(note.length), static_cast<uint8_t>(note.pitch),
            static_cast<uint8_t>(note.velocity));
}

void putRecord(std::string& out, const LyricEvent& lyric) {
  putFields(out, lyric.tick, lyric.syllabic, lyric.verse, lyric.extend);
  putText(out, lyric.text);
}

void putRecord(std::string& out, EventTick tick, const ChordEvent& chord) {
  putFields(out, tick, chord.rootStep, chord.rootAlter, chord.type, chord.degree, chord.degreeAlter,
            chord.hasBass, chord.bassStep, chord.bassAlter);
  putText(out, chord.kind);
  putText(out, chord.kindText);
}

RecordReader::RecordReader(const MusicXmlRecords& records)
    : spool_(records.spool()), waiting_(records.waiting()) {
  failed_ = records.failed() || (spool_ != nullptr && !spool_->rewind());
  if (spool_ == nullptr) startWaiting();
}

template <typename T>
bool RecordReader::number(T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof value];
  if (!take(bytes, sizeof value)) return false;
  std::memcpy(&value, bytes, sizeof value);
  return true;
}

bool RecordReader::bytes(char* to, std::size_t size) {
  return take(to, size);
}

bool RecordReader::text(std::string& value) {
  int64_t size = 0;
  if (!number(size)) return false;
  if (size < 0) return fail();
  value.resize(static_cast<std::size_t>(size));
  return take(value.data(), value.size()) || fail();
}

void RecordReader::startWaiting() {
  spool_ = nullptr;
  view_ = waiting_;
}

bool RecordReader::take(char* to, std::size_t size) {
  if (view_.size() >= size) {
    std::memcpy(to, view_.data(), size);
    view_.remove_prefix(size);
    return true;
  }
  std::size_t got = 0;
  while (got < size) {
    if (view_.empty() && !refill()) {
      if (got > 0) failed_ = true;
      return false;
    }
    std::size_t n = std::min(size - got, view_.size());
    std::memcpy(to + got, view_.data(), n);
    view_.remove_prefix(n);
    got += n;
  }
  return true;
}

bool RecordReader::refill() {
  if (failed_ || spool_ == nullptr) return false;
  buffer_.resize(kReadBytes);
  std::size_t got = spool_->read(buffer_.data(), buffer_.size());
  read_ += got;
  if (got > 0) {
    view_ = std::string_view(buffer_.data(), got);
    return true;
  }
  if (read_ != spool_->size()) return fail();
  startWaiting();
  return !view_.empty();
}

namespace {

// The fields of a record one after another, taken at once.
template <typename... T>
bool readFields(RecordReader& in, T&... fields) {
  constexpr std::size_t kSize = (sizeof(T) + ...);
  char bytes[kSize];
  if (!in.bytes(bytes, kSize)) return false;
  const char* at = bytes;
  ((std::memcpy(&fields, at, sizeof(T)), at += sizeof(T)), ...);
  return true;
}

}  // namespace

bool readRecord(RecordReader& in, BarEvent& bar) {
  return readFields(in, bar.index, bar.start, bar.length, bar.pickup);
}

bool readRecord(RecordReader& in, MeterEvent& meter) {
  return readFields(in, meter.tick, meter.numerator, meter.denominator);
}

bool readRecord(RecordReader& in, TempoEvent& tempo) {
  return readFields(in, tempo.tick, tempo.quartersPerMinute);
}

bool readRecord(RecordReader& in, KeyEvent& key) {
  return readFields(in, key.voice, key.tick, key.key, key.fifths, key.minor);
}

bool readRecord(RecordReader& in, SettingEvent& setting) {
  return readFields(in, setting.voice, setting.tick, setting.letter, setting.value);
}

bool readRecord(RecordReader& in, NoteEvent& note) {
  // A near note's record is read at once, and a whole one's first bytes with it.
  char bytes[kNearBytes + sizeof(NoteFields)];
  if (!in.bytes(bytes, kNearBytes)) return false;
  if (bytes[0] == kWholeNote) {
    if (!in.bytes(bytes + kNearBytes, kWholeBytes - kNearBytes)) return in.fail();
    NoteFields whole;
    std::memcpy(&whole, bytes + 1, sizeof whole);
    note = NoteEvent{whole.voice,  whole.channel, whole.start,
                     whole.length, whole.pitch,   whole.velocity};
    return true;
  }
  if (bytes[0] != kNearNote) return in.fail();
  uint16_t after = 0;
  uint16_t length = 0;
  std::memcpy(&after, bytes + 1, sizeof after);
  std::memcpy(&length, bytes + 3, sizeof length);
  note.start += after;
  note.length = length;
  note.pitch = static_cast<unsigned char>(bytes[5]);
  note.velocity = static_cast<unsigned char>(bytes[6]);
  return true;
}

bool readRecord(RecordReader& in, Lyric& lyric) {
  return readFields(in, lyric.tick, lyric.syllabic, lyric.verse, lyric.extend) &&
         in.text(lyric.text);
}

bool readRecord(RecordReader& in, Chord& chord) {
  return readFields(in, chord.tick, chord.root.step, chord.root.alter, chord.type, chord.degree,
                    chord.degreeAlter, chord.hasBass, chord.bass.step, chord.bass.alter) &&
         in.text(chord.kind) && in.text(chord.kindText);
}

}  // namespace musicxml

}  // namespace kztr
