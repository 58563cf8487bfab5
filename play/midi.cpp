// The Standard MIDI File writer. Events are gathered per track with their pulse times,
// put in order (at one pulse: names, settings, note ends, note starts, end of track) and
// written with delta times; running status is not used. Times are 64-bit: a long piece
// passes 2^31 pulses, and a gap longer than a delta can hold is bridged by empty text events.
#include "play/midi.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"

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

// The notes of a voice as the keys of a synthesizer play them. Two notes of one pitch that
// overlap (two lines of one voice in one block) would be written note on, note on, note
// off, and a synthesizer that releases the key at the first note off cuts the held note
// short. So each note ends where the next of its pitch starts, and that one sounds until the
// later of the two ends: the key is struck again and held as long as both. Of notes that
// start together, the last one given is played. The notes keep their order.
std::vector<TimedNote> keyedNotes(std::vector<TimedNote> notes) {
  std::vector<std::size_t> byPitch(notes.size());
  std::iota(byPitch.begin(), byPitch.end(), std::size_t{0});
  std::stable_sort(byPitch.begin(), byPitch.end(), [&](std::size_t a, std::size_t b) {
    const TimedNote& x = notes[a];
    const TimedNote& y = notes[b];
    return x.note != y.note ? x.note < y.note : x.start < y.start;
  });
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

Track voiceTrack(const VoicePart& part, int voice, int& notes) {
  Track track;
  std::string name = "M";
  name += std::to_string(voice);
  track.push_back({0, kName, metaEvent(0x03, name)});
  addSettings(track, part, voice);
  std::vector<TimedNote> keyed = keyedNotes(part.notes);
  notes = static_cast<int>(keyed.size());
  for (const TimedNote& n : keyed) {
    int status = n.channel - 1;
    track.push_back({pulseOf(n.start), kNoteOn, bytesOf({0x90 | status, n.note, n.velocity})});
    track.push_back({pulseOf(n.start + n.length), kNoteOff, bytesOf({0x80 | status, n.note, 0})});
  }
  return track;
}

// The chunk of a track; false when it is too long for the length field of a chunk.
bool trackChunk(Track track, int64_t endPulse, std::string& chunk) {
  std::stable_sort(track.begin(), track.end(), [](const MidiEvent& a, const MidiEvent& b) {
    return a.pulse != b.pulse ? a.pulse < b.pulse : a.rank < b.rank;
  });
  int64_t last = track.empty() ? 0 : track.back().pulse;
  track.push_back({std::max(endPulse, last), kEnd, metaEvent(0x2F, "")});
  const std::string bridge = metaEvent(0x01, "");  // an empty text event does nothing
  std::string data;
  int64_t now = 0;
  for (const MidiEvent& event : track) {
    for (; event.pulse - now > kMaxDelta; now += kMaxDelta) {
      data += variableLength(static_cast<uint32_t>(kMaxDelta));
      data += bridge;
    }
    data += variableLength(static_cast<uint32_t>(event.pulse - now));
    data += event.bytes;
    now = event.pulse;
  }
  if (data.size() > kMaxTrackBytes) return false;
  chunk = "MTrk" + bigEndian(static_cast<uint32_t>(data.size()), 4) + data;
  return true;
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
  std::vector<std::string> chunks(1);
  summary.fits = trackChunk(conductorTrack(perf), endPulse, chunks[0]);
  summary.notes = 0;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const VoicePart& part = perf.voices[voice];
    if (part.notes.empty()) continue;
    int notes = 0;
    Track track = voiceTrack(part, voice, notes);
    summary.notes += notes;
    chunks.emplace_back();
    summary.fits = trackChunk(std::move(track), endPulse, chunks.back()) && summary.fits;
  }
  summary.tracks = static_cast<int>(chunks.size());
  summary.seconds = (performanceMicroseconds(perf) + 500000) / 1000000;
  if (!summary.fits) return "";
  std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) +
                     bigEndian(static_cast<uint32_t>(chunks.size()), 2) +
                     bigEndian(kPulsesPerQuarter, 2);
  for (const std::string& chunk : chunks) file += chunk;
  return file;
}

void writeMidiFile(CompilerState& st, const std::string& name, const std::string& bytes) {
  std::unique_ptr<OutputFile> file = st.files->createFile(name);
  if (!file) {
    reportCreateError(st, name);
    throw FatalError{};
  }
  bool written = file->write(bytes);
  bool closed = file->close();
  if (written && closed) return;
  file.reset();
  st.files->removeFile(name);
  fatal(st, kWriteFileError);
}

}  // namespace kztr
