// A reader of Standard MIDI Files of the tests' own, independent of the writer: the chunks,
// the delta times and the events, running status included. A delta time of more than four
// bytes, which the format does not allow, is an error.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kztr::test {

struct SmfEvent {
  int64_t pulse = 0;  // absolute time
  int status = 0;     // status byte; 0xFF for a meta event
  int meta = -1;      // meta event type, -1 for others
  std::string data;   // the data bytes (a meta event's without its length)
};

struct SmfTrack {
  std::string chunk;  // the whole chunk, "MTrk" and length included
  std::vector<SmfEvent> events;
};

struct SmfFile {
  int format = -1;
  int division = 0;
  std::vector<SmfTrack> tracks;
};

class SmfReader {
 public:
  explicit SmfReader(std::string_view bytes) : bytes_(bytes) {}

  // Reads the whole file; "" when it is well formed, else what is wrong.
  std::string read(SmfFile& file) {
    if (take(4) != "MThd" || number(4) != 6) return "no header chunk";
    file.format = static_cast<int>(number(2));
    uint32_t tracks = number(2);
    file.division = static_cast<int>(number(2));
    for (uint32_t t = 0; t < tracks; ++t) {
      std::size_t start = pos_;
      if (take(4) != "MTrk") return "no track chunk " + std::to_string(t);
      uint32_t length = number(4);
      std::size_t end = pos_ + length;
      if (end > bytes_.size()) return "track chunk runs past the file";
      SmfTrack track;
      std::string error = readEvents(track, end);
      if (!error.empty()) return error;
      track.chunk = std::string(bytes_.substr(start, end - start));
      file.tracks.push_back(std::move(track));
    }
    return pos_ == bytes_.size() ? "" : "bytes after the last track";
  }

 private:
  std::string readEvents(SmfTrack& track, std::size_t end) {
    int64_t now = 0;
    int running = 0;
    bool ended = false;
    while (pos_ < end) {
      if (ended) return "events after the end of track";
      now += variable();
      if (tooLong_) return "a delta time of more than four bytes";
      SmfEvent event;
      event.pulse = now;
      int status = byte();
      if (status < 0x80) {
        if (running == 0) return "running status without a status";
        --pos_;
        status = running;
      }
      event.status = status;
      if (status == 0xFF) {
        event.meta = byte();
        event.data = std::string(take(variable()));
        ended = event.meta == 0x2F;
      } else if (status == 0xF0 || status == 0xF7) {
        event.data = std::string(take(variable()));
      } else {
        running = status;
        int kind = status & 0xF0;
        event.data = std::string(take(kind == 0xC0 || kind == 0xD0 ? 1 : 2));
      }
      track.events.push_back(std::move(event));
    }
    if (pos_ != end || !ended) return "track without an end of track where its chunk ends";
    return "";
  }
  int byte() { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : 0; }
  std::string_view take(std::size_t n) {
    std::string_view part = bytes_.substr(std::min(pos_, bytes_.size()), n);
    pos_ += n;
    return part;
  }
  uint32_t number(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | static_cast<uint32_t>(byte());
    return value;
  }
  uint32_t variable() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      int b = byte();
      value = (value << 7) | static_cast<uint32_t>(b & 0x7F);
      if ((b & 0x80) == 0) return value;
    }
    tooLong_ = true;
    return value;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool tooLong_ = false;  // a variable-length quantity ran past four bytes
};

inline int dataByte(const SmfEvent& event, std::size_t i) {
  return i < event.data.size() ? static_cast<unsigned char>(event.data[i]) : -1;
}

// One note of a track: from its note on to the note off of its channel and key.
struct SmfNote {
  int64_t on = 0;
  int64_t off = 0;
  int channel = 0;  // 1 to 16
  int key = 0;
  int velocity = 0;
  bool operator==(const SmfNote&) const = default;
};

inline void PrintTo(const SmfNote& n, std::ostream* os) {
  *os << "{" << n.on << ".." << n.off << " ch " << n.channel << " key " << n.key << " vel "
      << n.velocity << "}";
}

// The notes of a track, in the order they start. "" when every key is released before it
// is struck again and before the track ends, else what is wrong: a synthesizer releases a
// key at its first note off, so a key struck twice cuts the second note short.
inline std::string notesOf(const SmfTrack& track, std::vector<SmfNote>& notes) {
  std::map<std::pair<int, int>, std::size_t> sounding;  // (channel, key) to index in notes
  for (const SmfEvent& e : track.events) {
    int kind = e.status & 0xF0;
    if (kind != 0x80 && kind != 0x90) continue;
    std::pair<int, int> key{(e.status & 0x0F) + 1, dataByte(e, 0)};
    bool on = kind == 0x90 && dataByte(e, 1) > 0;
    auto found = sounding.find(key);
    if (on) {
      if (found != sounding.end()) {
        return "key " + std::to_string(key.second) + " struck again at pulse " +
               std::to_string(e.pulse) + " while it sounds";
      }
      sounding[key] = notes.size();
      notes.push_back(SmfNote{e.pulse, e.pulse, key.first, key.second, dataByte(e, 1)});
    } else if (found != sounding.end()) {
      notes[found->second].off = e.pulse;
      sounding.erase(found);
    }
  }
  if (!sounding.empty()) return "a key still sounds at the end of the track";
  return "";
}

// The file with its first track and track `index` alone: one voice over the tempo map.
inline std::string withOneTrack(const SmfFile& file, std::size_t index) {
  std::string bytes("MThd\0\0\0\x06\0\x01\0\x02", 12);
  bytes += static_cast<char>((file.division >> 8) & 0xFF);
  bytes += static_cast<char>(file.division & 0xFF);
  return bytes + file.tracks.at(0).chunk + file.tracks.at(index).chunk;
}

}  // namespace kztr::test
