// The Standard MIDI File writer. The events of each track are written in order (at one pulse:
// names, settings, note ends, note starts, end of track) with delta times; running status is
// not used. A voice's notes come in the order they start, so only their ends need ordering. Times
// are 64-bit: a long piece passes 2^31 pulses, and a gap longer than a delta can hold is bridged by
// empty text events.
#include "play/midi.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <queue>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"

namespace kztr {

namespace {

constexpr int kMicrosecondsPerMinute = 60000000;
// The longest delta time: a variable-length quantity of the file format has at most four
// bytes, seven bits each.
constexpr int64_t kMaxDelta = (int64_t{1} << 28) - 1;
// The longest track chunk: its length is a 32-bit field.
constexpr std::size_t kMaxTrackBytes = UINT32_MAX;

enum Rank : int { kName = 0, kSetting = 1, kNoteOff = 2, kNoteOn = 3, kEnd = 4 };

struct MidiEvent {
  int64_t pulse = 0;
  int rank = kName;
  std::string bytes;  // the event without its delta time
};

using Track = std::vector<MidiEvent>;

std::string bigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

// A variable-length quantity: seven bits to a byte, the high bit set on all but the last.
std::string variableLength(uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  for (value >>= 7; value != 0; value >>= 7) {
    out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  }
  return out;
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v & 0xFF);
  return out;
}

std::string metaEvent(int type, const std::string& data) {
  return bytesOf({0xFF, type}) + variableLength(static_cast<uint32_t>(data.size())) + data;
}

int microsecondsPerQuarter(int quartersPerMinute) {
  return kMicrosecondsPerMinute / quartersPerMinute;
}

int log2Of(int denominator) {
  int power = 0;
  for (int d = denominator; d > 1; d >>= 1) ++power;
  return power;
}

int64_t pulseOf(PieceTick tick) {
  return tick * kPulsesPerTick;
}

// The metronome click in MIDI clocks (24 to a quarter note): one beat of the meter, and in
// the compound meters 3/8, 6/8 and 9/8 the dotted quarter that their beats are.
int clocksPerClick(const MeterChange& meter) {
  if (meter.denominator == 8 && meter.numerator % 3 == 0) return 36;
  return 96 / meter.denominator;
}

// Sharps (above 0) or flats (below 0) of the major key with this tonic, by pitch class from
// C: the spelling with the fewest, and sharps for the six of F sharp.
int keySignature(int8_t key) {
  constexpr int kAccidentals[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
  return kAccidentals[((key + 7) % 12 + 12) % 12];
}

Track conductorTrack(const Performance& perf) {
  Track track;
  if (!perf.title.empty()) track.push_back({0, kName, metaEvent(0x03, perf.title)});
  for (const TempoChange& tempo : perf.tempos) {
    uint32_t us = static_cast<uint32_t>(microsecondsPerQuarter(tempo.quartersPerMinute));
    track.push_back({pulseOf(tempo.tick), kSetting, metaEvent(0x51, bigEndian(us, 3))});
  }
  for (const MeterChange& meter : perf.meters) {
    std::string data =
        bytesOf({meter.numerator, log2Of(meter.denominator), clocksPerClick(meter), 8});
    track.push_back({pulseOf(meter.tick), kSetting, metaEvent(0x58, data)});
  }
  for (const KeySignature& key : perf.keys) {
    std::string data = bytesOf({keySignature(key.key), 0});  // 0: major
    track.push_back({pulseOf(key.tick), kSetting, metaEvent(0x59, data)});
  }
  return track;
}

std::string settingEvent(const VoiceSetting& setting, int channel) {
  int status = channel - 1;
  if (setting.letter == 'I') return bytesOf({0xC0 | status, setting.value - 1});
  int controller = setting.letter == 'V' ? 7 : 10;
  return bytesOf({0xB0 | status, controller, setting.value});
}

// The settings of a voice: at time 0 the values in force there, later only real changes.
void addSettings(Track& track, const VoicePart& part, int channel) {
  std::vector<VoiceSetting> settings = part.settings;
  std::stable_sort(settings.begin(), settings.end(),
                   [](const VoiceSetting& a, const VoiceSetting& b) { return a.tick < b.tick; });
  std::map<char, int> inForce;
  for (const VoiceSetting& s : settings) {
    if (s.tick == 0) inForce[s.letter] = s.value;
  }
  for (char letter : std::string_view("IVP")) {
    if (!inForce.contains(letter)) continue;
    track.push_back({0, kSetting, settingEvent(VoiceSetting{0, letter, inForce[letter]}, channel)});
  }
  for (const VoiceSetting& s : settings) {
    if (s.tick == 0 || inForce[s.letter] == s.value) continue;
    inForce[s.letter] = s.value;
    track.push_back({pulseOf(s.tick), kSetting, settingEvent(s, channel)});
  }
}

// The indices of the notes by pitch, and of one pitch by start. Notes that come in the order
// they start are dealt into one bucket per pitch, which keeps that order; others are sorted.
std::vector<std::size_t> notesByPitch(const std::vector<TimedNote>& notes) {
  std::vector<std::size_t> byPitch(notes.size());
  const bool inOrder = std::is_sorted(
      notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  const bool midiPitches = std::all_of(
      notes.begin(), notes.end(), [](const TimedNote& n) { return n.note >= 0 && n.note <= 127; });
  if (!inOrder || !midiPitches) {
    std::iota(byPitch.begin(), byPitch.end(), std::size_t{0});
    std::stable_sort(byPitch.begin(), byPitch.end(), [&](std::size_t a, std::size_t b) {
      const TimedNote& x = notes[a];
      const TimedNote& y = notes[b];
      return x.note != y.note ? x.note < y.note : x.start < y.start;
    });
    return byPitch;
  }
  std::array<std::size_t, 129> first{};
  for (const TimedNote& n : notes) ++first[static_cast<std::size_t>(n.note) + 1];
  for (std::size_t pitch = 1; pitch < first.size(); ++pitch) first[pitch] += first[pitch - 1];
  for (std::size_t i = 0; i < notes.size(); ++i) {
    byPitch[first[static_cast<std::size_t>(notes[i].note)]++] = i;
  }
  return byPitch;
}

// The notes of a voice as the keys of a synthesizer play them. Two notes of one pitch that
// overlap (two lines of one voice in one block) would be written note on, note on, note
// off, and a synthesizer that releases the key at the first note off cuts the held note
// short. So each note ends where the next of its pitch starts, and that one sounds until the
// later of the two ends: the key is struck again and held as long as both. Of notes that
// start together, the last one given is played. The notes keep their order.
std::vector<TimedNote> keyedNotes(std::vector<TimedNote> notes) {
  std::vector<std::size_t> byPitch = notesByPitch(notes);
  std::vector<bool> dropped(notes.size(), false);
  for (std::size_t i = 1; i < byPitch.size(); ++i) {
    TimedNote& held = notes[byPitch[i - 1]];
    TimedNote& next = notes[byPitch[i]];
    PieceTick heldEnd = held.start + held.length;
    if (held.note != next.note || heldEnd <= next.start) continue;
    next.length = std::max(next.start + next.length, heldEnd) - next.start;
    held.length = next.start - held.start;
    dropped[byPitch[i - 1]] = held.length == 0;
  }
  std::vector<TimedNote> keyed;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!dropped[i]) keyed.push_back(notes[i]);
  }
  return keyed;
}

// Appends one event at `pulse` with its delta time from `now`; a gap longer than a delta can
// hold is bridged by empty text events, which do nothing.
void appendEvent(std::string& data, int64_t& now, int64_t pulse, std::string_view bytes) {
  static const std::string bridge = metaEvent(0x01, "");
  for (; pulse - now > kMaxDelta; now += kMaxDelta) {
    data += variableLength(static_cast<uint32_t>(kMaxDelta));
    data += bridge;
  }
  data += variableLength(static_cast<uint32_t>(pulse - now));
  data += bytes;
  now = pulse;
}

// Appends a track chunk of `data` to the file; false when it is too long for the length
// field of a chunk.
bool appendChunk(std::string& file, const std::string& data) {
  if (data.size() > kMaxTrackBytes) return false;
  file += "MTrk";
  file += bigEndian(static_cast<uint32_t>(data.size()), 4);
  file += data;
  return true;
}

// The events of a track, put in order: by pulse, at one pulse by rank, and events of one
// rank in the order given.
bool trackChunk(Track track, int64_t endPulse, std::string& file) {
  std::stable_sort(track.begin(), track.end(), [](const MidiEvent& a, const MidiEvent& b) {
    return a.pulse != b.pulse ? a.pulse < b.pulse : a.rank < b.rank;
  });
  int64_t last = track.empty() ? 0 : track.back().pulse;
  track.push_back({std::max(endPulse, last), kEnd, metaEvent(0x2F, "")});
  std::string data;
  int64_t now = 0;
  for (const MidiEvent& event : track) appendEvent(data, now, event.pulse, event.bytes);
  return appendChunk(file, data);
}

// A note's end, waiting to be written: by pulse, and of ends at one pulse in the order of
// their notes.
struct NoteEnd {
  int64_t pulse = 0;
  std::size_t index = 0;
  bool operator>(const NoteEnd& other) const {
    return pulse != other.pulse ? pulse > other.pulse : index > other.index;
  }
};

// A voice's track: its name, its settings, then its notes. The notes start in order, so the
// starts are written as they come, and the ends wait in a heap until their pulse is due; the
// order is that of the conductor's events: at one pulse settings, then ends, then starts.
bool voiceChunk(const VoicePart& part, int voice, int64_t endPulse, int& notes, std::string& file) {
  Track settings;
  addSettings(settings, part, voice);
  std::stable_sort(settings.begin(), settings.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.pulse < b.pulse; });
  const std::vector<TimedNote> keyed = keyedNotes(part.notes);
  notes = static_cast<int>(keyed.size());
  std::string data;
  int64_t now = 0;
  appendEvent(data, now, 0, metaEvent(0x03, "M" + std::to_string(voice)));
  std::priority_queue<NoteEnd, std::vector<NoteEnd>, std::greater<>> ends;
  std::size_t nextSetting = 0;
  std::size_t nextNote = 0;
  int64_t last = 0;
  char bytes[3];
  while (nextSetting < settings.size() || nextNote < keyed.size() || !ends.empty()) {
    const int64_t settingAt =
        nextSetting < settings.size() ? settings[nextSetting].pulse : INT64_MAX;
    const int64_t endAt = ends.empty() ? INT64_MAX : ends.top().pulse;
    const int64_t startAt = nextNote < keyed.size() ? pulseOf(keyed[nextNote].start) : INT64_MAX;
    if (settingAt <= endAt && settingAt <= startAt) {
      appendEvent(data, now, settingAt, settings[nextSetting++].bytes);
      last = settingAt;
    } else if (endAt <= startAt) {
      const TimedNote& n = keyed[ends.top().index];
      bytes[0] = static_cast<char>(0x80 | (n.channel - 1));
      bytes[1] = static_cast<char>(n.note);
      bytes[2] = 0;
      appendEvent(data, now, endAt, std::string_view(bytes, 3));
      ends.pop();
      last = endAt;
    } else {
      const TimedNote& n = keyed[nextNote];
      bytes[0] = static_cast<char>(0x90 | (n.channel - 1));
      bytes[1] = static_cast<char>(n.note);
      bytes[2] = static_cast<char>(n.velocity);
      appendEvent(data, now, startAt, std::string_view(bytes, 3));
      ends.push(NoteEnd{pulseOf(n.start + n.length), nextNote++});
      last = startAt;
    }
  }
  appendEvent(data, now, std::max(endPulse, last), metaEvent(0x2F, ""));
  return appendChunk(file, data);
}

}  // namespace

int64_t performanceMicroseconds(const Performance& perf) {
  int64_t total = 0;
  for (std::size_t i = 0; i < perf.tempos.size(); ++i) {
    PieceTick from = std::min(perf.tempos[i].tick, perf.endTick);
    PieceTick to =
        i + 1 < perf.tempos.size() ? std::min(perf.tempos[i + 1].tick, perf.endTick) : perf.endTick;
    int64_t us = microsecondsPerQuarter(perf.tempos[i].quartersPerMinute);
    total += (to - from) * us / kQuarterTicks;
  }
  return total;
}

std::string midiFile(const Performance& perf, MidiSummary& summary) {
  const int64_t endPulse = pulseOf(perf.endTick);
  int tracks = 1;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice)
    tracks += perf.voices[voice].notes.empty() ? 0 : 1;
  std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) +
                     bigEndian(static_cast<uint32_t>(tracks), 2) + bigEndian(kPulsesPerQuarter, 2);
  summary.fits = trackChunk(conductorTrack(perf), endPulse, file);
  summary.notes = 0;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const VoicePart& part = perf.voices[voice];
    if (part.notes.empty()) continue;
    int notes = 0;
    summary.fits = voiceChunk(part, voice, endPulse, notes, file) && summary.fits;
    summary.notes += notes;
  }
  summary.tracks = tracks;
  summary.seconds = (performanceMicroseconds(perf) + 500000) / 1000000;
  if (!summary.fits) return "";
  return file;
}

void writeMidiFile(CompilerState& st, const std::string& name, const std::string& bytes) {
  writeWholeFile(st, name, bytes);
}

}  // namespace kztr
