// The Standard MIDI File writer. Events are gathered per track with their pulse times,
// put in order (at one pulse: names, settings, note ends, note starts, end of track) and
// written with delta times; running status is not used.
#include "play/midi.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/diagnostics.h"

namespace kztr {

namespace {

constexpr int kMicrosecondsPerMinute = 60000000;

enum Rank : int { kName = 0, kSetting = 1, kNoteOff = 2, kNoteOn = 3, kEnd = 4 };

struct MidiEvent {
  int pulse = 0;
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

Track conductorTrack(const Performance& perf) {
  Track track;
  if (!perf.title.empty()) track.push_back({0, kName, metaEvent(0x03, perf.title)});
  for (const TempoChange& tempo : perf.tempos) {
    uint32_t us = static_cast<uint32_t>(microsecondsPerQuarter(tempo.quartersPerMinute));
    track.push_back({tempo.tick * kPulsesPerTick, kSetting, metaEvent(0x51, bigEndian(us, 3))});
  }
  for (const MeterChange& meter : perf.meters) {
    int clocksPerClick = 96 / meter.denominator;  // 24 MIDI clocks to a quarter note
    std::string data = bytesOf({meter.numerator, log2Of(meter.denominator), clocksPerClick, 8});
    track.push_back({meter.tick * kPulsesPerTick, kSetting, metaEvent(0x58, data)});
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
    track.push_back({s.tick * kPulsesPerTick, kSetting, settingEvent(s, channel)});
  }
}

Track voiceTrack(const VoicePart& part, int voice) {
  Track track;
  std::string name = "M";
  name += std::to_string(voice);
  track.push_back({0, kName, metaEvent(0x03, name)});
  addSettings(track, part, voice);
  for (const TimedNote& n : part.notes) {
    int status = n.channel - 1;
    int on = n.start * kPulsesPerTick;
    int off = (n.start + n.length) * kPulsesPerTick;
    track.push_back({on, kNoteOn, bytesOf({0x90 | status, n.note, n.velocity})});
    track.push_back({off, kNoteOff, bytesOf({0x80 | status, n.note, 0})});
  }
  return track;
}

std::string trackChunk(Track track, int endPulse) {
  std::stable_sort(track.begin(), track.end(), [](const MidiEvent& a, const MidiEvent& b) {
    return a.pulse != b.pulse ? a.pulse < b.pulse : a.rank < b.rank;
  });
  int last = track.empty() ? 0 : track.back().pulse;
  track.push_back({std::max(endPulse, last), kEnd, metaEvent(0x2F, "")});
  std::string data;
  int now = 0;
  for (const MidiEvent& event : track) {
    data += variableLength(static_cast<uint32_t>(event.pulse - now));
    data += event.bytes;
    now = event.pulse;
  }
  return "MTrk" + bigEndian(static_cast<uint32_t>(data.size()), 4) + data;
}

}  // namespace

int64_t performanceMicroseconds(const Performance& perf) {
  int64_t total = 0;
  for (std::size_t i = 0; i < perf.tempos.size(); ++i) {
    int from = std::min(perf.tempos[i].tick, perf.endTick);
    int to =
        i + 1 < perf.tempos.size() ? std::min(perf.tempos[i + 1].tick, perf.endTick) : perf.endTick;
    int64_t us = microsecondsPerQuarter(perf.tempos[i].quartersPerMinute);
    total += (to - from) * us / kQuarterTicks;
  }
  return total;
}

std::string midiFile(const Performance& perf, MidiSummary& summary) {
  const int endPulse = perf.endTick * kPulsesPerTick;
  std::vector<std::string> chunks{trackChunk(conductorTrack(perf), endPulse)};
  summary.notes = 0;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const VoicePart& part = perf.voices[voice];
    if (part.notes.empty()) continue;
    summary.notes += static_cast<int>(part.notes.size());
    chunks.push_back(trackChunk(voiceTrack(part, voice), endPulse));
  }
  summary.tracks = static_cast<int>(chunks.size());
  summary.seconds = static_cast<int>((performanceMicroseconds(perf) + 500000) / 1000000);
  std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) +
                     bigEndian(static_cast<uint32_t>(chunks.size()), 2) +
                     bigEndian(kPulsesPerQuarter, 2);
  for (const std::string& chunk : chunks) file += chunk;
  return file;
}

void writeMidiFile(CompilerState& st, const std::string& name, const std::string& bytes) {
  writeWholeFile(st, name, bytes);
}

}  // namespace kztr
