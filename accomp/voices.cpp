// Voice line buffers and their chunked writing. A line has no capacity limit: a bar that
// takes it far past the flush length just makes it longer.
#include "accomp/voices.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/diagnostics.h"

namespace kztr {

namespace {

// A line starts with room for a few flushes' worth of bars.
constexpr std::size_t kFirstVoiceRoom = 512;

}  // namespace

std::string_view voiceName(int voice) {
  static constexpr std::string_view names[kVoiceCount] = {"M6",  "M7",  "M8", "M9",
                                                          "M11", "M12", "M10"};
  return names[voice];
}

void growVoice(VoiceLine& line, std::size_t count) {
  std::size_t capacity = std::max({kFirstVoiceRoom, 2 * line.capacity, line.size + count});
  auto storage = std::make_unique<char8_t[]>(VoiceLine::kHeadRoom + capacity);
  if (line.size != 0) {
    std::memcpy(storage.get() + VoiceLine::kHeadRoom, line.storage.get() + VoiceLine::kHeadRoom,
                line.size);
  }
  line.storage = std::move(storage);
  line.capacity = capacity;
}

namespace {

// Writes one voice line as it stands in the output, "M6|", its bars and a newline, and
// empties it. The name goes into the room in front of the bars, and the whole line from
// the line's buffer straight to the output.
void writeVoice(CompilerState& st, int voice) {
  static constexpr std::string_view heads[kVoiceCount] = {"M6|",  "M7|",  "M8|", "M9|",
                                                          "M11|", "M12|", "M10|"};
  const std::string_view head = heads[voice];
  VoiceLine& line = st.voices[static_cast<std::size_t>(voice)];
  reserveVoice(line, 1);
  putVoice(line, '\n');
  char8_t* start = line.storage.get() + VoiceLine::kHeadRoom - head.size();
  std::memcpy(start, head.data(), head.size());
  writeOutput(st, std::string_view(reinterpret_cast<const char*>(start), head.size() + line.size));
  line.size = 0;
}

}  // namespace

void flushVoices(CompilerState& st) {
  // M7..M9 are written on the strength of M6 alone, M12 on that of M11: the generators
  // keep them filled together.
  if (st.options.chordOn && st.voices[kM6].size != 0) {
    for (int v = kM6; v <= kM9; ++v) writeVoice(st, v);
  }
  if (st.options.rhythmOn && st.voices[kM10].size != 0) writeVoice(st, kM10);
  if (st.options.bassOn && st.voices[kM11].size != 0) {
    writeVoice(st, kM11);
    writeVoice(st, kM12);
  }
}

void checkVoiceLengths(CompilerState& st) {
  // Most bars leave every line short: one pass over the lengths finds that.
  std::size_t longest = 0;
  for (const VoiceLine& line : st.voices) longest = std::max(longest, line.size);
  if (longest <= kVoiceFlushChars) return;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (st.voices[static_cast<std::size_t>(v)].size > kVoiceFlushChars) {
      flushVoices(st);
      writeOutput(st, "\n");
    }
  }
}

}  // namespace kztr
