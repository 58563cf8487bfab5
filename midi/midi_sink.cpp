// The Standard MIDI File output. Times are 64-bit: a long piece passes 2^31 pulses, and a gap
// longer than a delta can hold is bridged by empty text events. The events of one pulse are
// gathered until a later pulse comes, so that they are written in their order whatever the
// order they were given in.
#include "midi/midi_sink.h"

#include <algorithm>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr int kMicrosecondsPerMinute = 60000000;
// The longest delta time: a variable-length quantity of the file format has at most four
// bytes, seven bits each.
constexpr int64_t kMaxDelta = (int64_t{1} << 28) - 1;
// The longest track chunk: its length is a 32-bit field.
constexpr uint64_t kMaxTrackBytes = UINT32_MAX;

std::string bigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

// A variable-length quantity: seven bits to a byte, the high bit set on all but the last.
// Writes it at `to` and returns its length, 1 to 4 bytes for a value below 2^28.
std::size_t putVariableLength(char* to, uint32_t value) {
  if (value < 0x80) {
    *to = static_cast<char>(value);
    return 1;
  }
  char bytes[5];
  std::size_t n = 0;
  bytes[4 - n++] = static_cast<char>(value & 0x7F);
  for (value >>= 7; value != 0; value >>= 7)
    bytes[4 - n++] = static_cast<char>(0x80 | (value & 0x7F));
  std::copy_n(bytes + 5 - n, n, to);
  return n;
}

void appendVariableLength(std::string& out, uint32_t value) {
  char bytes[5];
  out.append(bytes, putVariableLength(bytes, value));
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v & 0xFF);
  return out;
}

std::string metaEvent(int type, const std::string& data) {
  std::string out = bytesOf({0xFF, type});
  appendVariableLength(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

int microsecondsPerQuarter(int quartersPerMinute) {
  return kMicrosecondsPerMinute / quartersPerMinute;
}

int log2Of(int denominator) {
  int power = 0;
  for (int d = denominator; d > 1; d >>= 1) ++power;
  return power;
}

int64_t pulseOf(EventTick tick) {
  return tick * kPulsesPerTick;
}

// The metronome click in MIDI clocks (24 to a quarter note): one beat of the meter, and in
// the compound meters 3/8, 6/8 and 9/8 the dotted quarter that their beats are.
int clocksPerClick(const MeterEvent& meter) {
  if (meter.denominator == 8 && meter.numerator % 3 == 0) return 36;
  return 96 / meter.denominator;
}

int settingIndex(char letter) {
  return letter == 'I' ? 0 : letter == 'V' ? 1 : 2;
}

// The message of a setting on a channel: a program change for 'I', else a controller.
template <typename Bytes>
Bytes settingBytes(char letter, int value, int channel) {
  const int status = channel - 1;
  Bytes out;
  if (letter == 'I') {
    out.bytes = {static_cast<char>(0xC0 | status), static_cast<char>(value - 1), 0};
    out.size = 2;
  } else {
    const int controller = letter == 'V' ? 7 : 10;
    out.bytes = {static_cast<char>(0xB0 | status), static_cast<char>(controller),
                 static_cast<char>(value)};
    out.size = 3;
  }
  return out;
}

}  // namespace

// ---- Track data -----------------------------------------------------------------------------

void MidiSink::TrackData::event(int64_t pulse, std::string_view bytes) {
  // An empty text event.
  constexpr std::string_view kBridge("\xFF\x01\x00", 3);
  for (; pulse - now > kMaxDelta; now += kMaxDelta) put(static_cast<uint32_t>(kMaxDelta), kBridge);
  put(static_cast<uint32_t>(pulse - now), bytes);
  now = pulse;
  spillWhenFull();
}

void MidiSink::TrackData::makeRoom(std::size_t bytes) {
  buffer.resize(std::max(kSpillBytes, used + bytes) + kRoom);
}

void MidiSink::TrackData::put(uint32_t delta, std::string_view bytes) {
  constexpr std::size_t kLongestDelta = 4;
  reserve(kLongestDelta + bytes.size());
  char head[kLongestDelta];
  const std::size_t headSize = putVariableLength(head, delta);
  char8_t* to = buffer.data() + used;
  for (char c : std::string_view(head, headSize)) *to++ = static_cast<char8_t>(c);
  for (char c : bytes) *to++ = static_cast<char8_t>(c);
  used = static_cast<std::size_t>(to - buffer.data());
}

void MidiSink::TrackData::spill() {
  if (used == 0) return;
  const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), used);
  if (spool == nullptr || !spool->append(bytes)) failed = true;
  used = 0;
}

uint64_t MidiSink::TrackData::size() const {
  return (spool != nullptr ? spool->size() : 0) + used;
}

MidiSink::Messages::Messages(TrackData& data, std::size_t most) : data_(data), most_(most) {
  data_.reserve(most_);
  to_ = data_.buffer.data() + data_.used;
  now_ = data_.now;
}

void MidiSink::Messages::writeLong(int64_t pulse, int status, int data1, int data2) {
  data_.used = static_cast<std::size_t>(to_ - data_.buffer.data());
  data_.now = now_;
  const char bytes[3] = {static_cast<char>(status), static_cast<char>(data1),
                         static_cast<char>(data2)};
  data_.event(pulse, std::string_view(bytes, 3));
  data_.reserve(most_);
  to_ = data_.buffer.data() + data_.used;
}

void MidiSink::NoteEnds::grow() {
  std::vector<NoteEnd> more(2 * ring_.size());
  for (std::size_t i = 0; i < count_; ++i) more[i] = ring_[(first_ + i) & mask_];
  ring_ = std::move(more);
  mask_ = ring_.size() - 1;
  first_ = 0;
}

// ---- The sink -------------------------------------------------------------------------------

MidiSink::MidiSink(SpoolMaker makeSpool) : makeSpool_(std::move(makeSpool)) {
  conductor_.spool = makeSpool_();
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) voices_[voice].data.spool = makeSpool_();
}

void MidiSink::pieceStart(const PieceStartEvent& e) {
  title_ = e.title;
}

// The conductor's events of one pulse: tempo, then time signature, then key signature.
void MidiSink::conductorAt(int64_t pulse) {
  if (pulse == conductorPulse_) return;
  for (const std::string& bytes : tempos_) conductor_.event(conductorPulse_, bytes);
  for (const std::string& bytes : meters_) conductor_.event(conductorPulse_, bytes);
  for (const std::string& bytes : keys_) conductor_.event(conductorPulse_, bytes);
  tempos_.clear();
  meters_.clear();
  keys_.clear();
  conductorPulse_ = pulse;
}

void MidiSink::tempo(const TempoEvent& e) {
  conductorAt(pulseOf(e.tick));
  if (tempoSeen_) microseconds_ += (e.tick - tempoTick_) * tempoMicroseconds_ / kQuarterTicks;
  tempoSeen_ = true;
  tempoTick_ = e.tick;
  tempoMicroseconds_ = microsecondsPerQuarter(e.quartersPerMinute);
  tempos_.push_back(metaEvent(0x51, bigEndian(static_cast<uint32_t>(tempoMicroseconds_), 3)));
}

void MidiSink::meter(const MeterEvent& e) {
  conductorAt(pulseOf(e.tick));
  std::string data = bytesOf({e.numerator, log2Of(e.denominator), clocksPerClick(e), 8});
  meters_.push_back(metaEvent(0x58, data));
}

void MidiSink::key(const KeyEvent& e) {
  if (e.voice != 0) return;
  conductorAt(pulseOf(e.tick));
  // The mode byte: 0 major, 1 minor (a `6=` key).
  keys_.push_back(metaEvent(0x59, bytesOf({majorKeyFifths(e.key), e.minor ? 1 : 0})));
}

// Opens a voice's track: its name, then the settings in force at its start.
void MidiSink::open(int voice) {
  VoiceTrack& track = voices_[voice];
  if (track.opened) return;
  track.opened = true;
  track.data.event(0, metaEvent(0x03, "M" + std::to_string(voice)));
  for (char letter : std::string_view("IVP")) {
    int value = track.inForce[settingIndex(letter)];
    if (value >= 0) track.data.event(0, settingBytes<SettingBytes>(letter, value, voice).view());
  }
  track.settings.clear();
}

void MidiSink::writeSettings(VoiceTrack& track) {
  for (const SettingBytes& s : track.settings) track.data.event(track.gathering, s.view());
  track.settings.clear();
}

// The settings, then the ends due at the pulse, the starts there, and the ends before the
// next pulse, in one pass over the buffer: each end or start is a message of at most five
// bytes, and an end waiting is written at most once.
void MidiSink::writeGathered(VoiceTrack& track, int64_t next) {
  if (!track.settings.empty()) writeSettings(track);
  const int64_t at = track.gathering;
  NoteEnds& ends = track.ends;
  std::array<Pitch, 128>& pitches = track.pitches;
  {
    Messages out(track.data, 5 * (ends.size() + 2 * track.starts.size()));
    auto writeEnds = [&](int64_t before) {
      while (!ends.empty() && ends.top().pulse < before) {
        const NoteEnd end = ends.top();
        ends.pop();
        const int pitch = end.pitch();
        Pitch& n = pitches[static_cast<std::size_t>(pitch)];
        // The end of a note that was cut short, or of one that sounds no more, is passed over.
        if (n.sounding != end.note() + 1 || n.endPulse != end.pulse) continue;
        out.write(end.pulse, 0x80 | (n.channel - 1), pitch, 0);
        n.sounding = 0;
      }
    };
    writeEnds(at + 1);
    for (const Starting& s : track.starts) {
      out.write(at, 0x90 | (s.channel - 1), s.pitch, s.velocity);
      Pitch& n = pitches[s.pitch];
      n.sounding = s.note + 1;
      n.channel = s.channel;
      n.endPulse = s.endPulse;
      ends.push(NoteEnd{s.endPulse, s.note << 7 | s.pitch});
    }
    track.written += static_cast<int>(track.starts.size());
    track.starts.clear();
    writeEnds(next);
  }
  track.data.spillWhenFull();
}

// What was gathered before `pulse` is written, and the ends before it. Before the first
// pulse after 0 the track is not yet open: its starting settings are still being given.
void MidiSink::moveOn(int voice, int64_t pulse) {
  VoiceTrack& track = voices_[voice];
  if (!track.opened) open(voice);
  writeGathered(track, pulse);
  track.gathering = pulse;
}

void MidiSink::setting(const SettingEvent& e) {
  if (e.voice < 1 || e.voice > kMaxVoiceId) return;
  VoiceTrack& track = voices_[e.voice];
  const int64_t pulse = pulseOf(e.tick);
  if (pulse != track.gathering) moveOn(e.voice, pulse);
  int& inForce = track.inForce[settingIndex(e.letter)];
  if (!track.opened) {
    inForce = e.value;  // at the start the last value given holds
    return;
  }
  if (inForce == e.value) return;
  inForce = e.value;
  track.settings.push_back(settingBytes<SettingBytes>(e.letter, e.value, e.voice));
}

// The key is struck again: the held note ends here and this one holds as long as both. Of
// two that start together the later one is played.
int64_t MidiSink::strikeAgain(VoiceTrack& track, Pitch& p, int pitch, int64_t start, int64_t end) {
  const uint64_t held = p.latest - 1;
  if (p.latestStart == start) {
    std::erase_if(track.starts, [&](const Starting& s) { return s.note == held; });
  } else {
    p.endPulse = start;
    track.ends.push(NoteEnd{start, held << 7 | static_cast<uint64_t>(pitch)});
  }
  return std::max(end, p.latestEnd);
}

void MidiSink::note(const NoteEvent& e) {
  if (e.voice < 1 || e.voice > kMaxVoiceId || e.pitch < 0 || e.pitch > 127) return;
  VoiceTrack& track = voices_[e.voice];
  const int64_t start = pulseOf(e.start);
  if (start != track.gathering) moveOn(e.voice, start);
  int64_t end = pulseOf(e.start + e.length);
  Pitch& p = track.pitches[static_cast<std::size_t>(e.pitch)];
  if (p.latest != 0 && p.latestEnd > start) end = strikeAgain(track, p, e.pitch, start, end);
  const uint64_t number = track.notes++;
  p.latest = number + 1;
  p.latestStart = start;
  p.latestEnd = end;
  track.starts.push_back(Starting{number, end, static_cast<uint8_t>(e.pitch),
                                  static_cast<uint8_t>(e.channel),
                                  static_cast<uint8_t>(e.velocity)});
}

void MidiSink::pieceEnd(const PieceEndEvent& e) {
  endPulse_ = pulseOf(e.endTick);
  conductorAt(-1);
  conductor_.event(std::max(endPulse_, conductor_.now), metaEvent(0x2F, ""));
  conductor_.spill();
  // The name goes first, at pulse 0, before whatever the track holds.
  if (!e.title.empty()) title_ = e.title;
  titleEvent_.clear();
  if (!title_.empty()) titleEvent_ = '\0' + metaEvent(0x03, title_);
  summary_ = MidiSummary{};
  summary_.tracks = 1;
  summary_.fits = titleEvent_.size() + conductor_.size() <= kMaxTrackBytes;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    VoiceTrack& track = voices_[voice];
    if (track.notes == 0) continue;
    open(voice);
    writeGathered(track, INT64_MAX);
    track.data.event(std::max(endPulse_, track.data.now), metaEvent(0x2F, ""));
    track.data.spill();
    ++summary_.tracks;
    summary_.notes += track.written;
    summary_.fits = summary_.fits && track.data.size() <= kMaxTrackBytes;
  }
  if (tempoSeen_) {
    microseconds_ +=
        (std::max(e.endTick, tempoTick_) - tempoTick_) * tempoMicroseconds_ / kQuarterTicks;
  }
  summary_.seconds = (microseconds_ + 500000) / 1000000;
}

bool MidiSink::writeTo(OutputFile& out) {
  std::string head = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) +
                     bigEndian(static_cast<uint32_t>(summary_.tracks), 2) +
                     bigEndian(kPulsesPerQuarter, 2);
  auto chunk = [&](TrackData& data, std::string_view first) {
    if (data.failed || data.spool == nullptr) return false;
    uint32_t size = static_cast<uint32_t>(first.size() + data.size());
    return out.write("MTrk" + bigEndian(size, 4)) && (first.empty() || out.write(first)) &&
           data.spool->copyTo(out);
  };
  if (!out.write(head) || !chunk(conductor_, titleEvent_)) return false;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    if (voices_[voice].notes != 0 && !chunk(voices_[voice].data, {})) return false;
  }
  return true;
}

// ---- The file ------------------------------------------------------------------------------

MidiFileSink::MidiFileSink(CompilerState& st, std::string name, SpoolMaker makeSpool)
    : MidiSink(std::move(makeSpool)), st_(st), name_(std::move(name)) {}

void MidiFileSink::pieceEnd(const PieceEndEvent& e) {
  MidiSink::pieceEnd(e);
  const MidiSummary& done = summary();
  if (!done.fits) fatal(st_, kPieceTooLong);
  RunOutput file(st_, name_);
  file.end(writeTo(file.file()));
  announce(st_, format("    MIDI file %s: %d tracks, %d notes, %lld:%02d\n", name_.c_str(),
                       done.tracks, done.notes, static_cast<long long>(done.seconds / 60),
                       static_cast<int>(done.seconds % 60)));
}

}  // namespace kztr
