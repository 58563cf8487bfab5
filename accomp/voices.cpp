// Voice line buffers and their chunked writing. A line has no capacity limit: a bar that
// takes it far past the flush length just makes it longer.
#include "accomp/voices.h"

#include <string>

#include "driver/diagnostics.h"

namespace kztr {

std::string_view voiceName(int voice) {
  static constexpr std::string_view names[kVoiceCount] = {"M6",  "M7",  "M8", "M9",
                                                          "M11", "M12", "M10"};
  return names[voice];
}

namespace {

void writeVoice(CompilerState& st, int voice) {
  std::string line;
  std::string& text = st.voices[static_cast<std::size_t>(voice)];
  line.reserve(text.size() + 6);
  line += voiceName(voice);
  line += '|';
  line += text;
  line += '\n';
  writeOutput(st, line);
  text.clear();
}

}  // namespace

void flushVoices(CompilerState& st, bool bassOn, bool chordOn, bool rhythmOn) {
  // M7..M9 are written on the strength of M6 alone, M12 on that of M11: the generators
  // keep them filled together.
  if (chordOn && !st.voices[kM6].empty()) {
    for (int v = kM6; v <= kM9; ++v) writeVoice(st, v);
  }
  if (rhythmOn && !st.voices[kM10].empty()) writeVoice(st, kM10);
  if (bassOn && !st.voices[kM11].empty()) {
    writeVoice(st, kM11);
    writeVoice(st, kM12);
  }
}

void checkVoiceLengths(CompilerState& st) {
  for (int v = 0; v < kVoiceCount; ++v) {
    if (st.voices[static_cast<std::size_t>(v)].size() > kVoiceFlushChars) {
      flushVoices(st, st.bassOn, st.chordOn, st.rhythmOn);
      writeOutput(st, "\n");
    }
  }
}

}  // namespace kztr
