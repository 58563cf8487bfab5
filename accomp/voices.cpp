// Voice line buffers and their chunked writing. A line has no capacity limit: a bar that
// takes it far past the flush length just makes it longer.
#include "accomp/voices.h"

#include <string>

#include "base/diagnostics.h"

namespace kztr {

std::string_view voiceName(int voice) {
  static constexpr std::string_view names[kVoiceCount] = {"M6",  "M7",  "M8", "M9",
                                                          "M11", "M12", "M10"};
  return names[voice];
}

namespace {

// Appends one voice line as it is written, "M6|", its bars and a newline, and empties it.
void takeVoice(CompilerState& st, int voice, std::string& chunk) {
  std::string& text = st.voices[static_cast<std::size_t>(voice)];
  chunk += voiceName(voice);
  chunk += '|';
  chunk += text;
  chunk += '\n';
  text.clear();
}

// The pending lines of the generators that are on, in the order M6..M9, M10, M11, M12.
void takeVoices(CompilerState& st, std::string& chunk) {
  // M7..M9 are written on the strength of M6 alone, M12 on that of M11: the generators
  // keep them filled together.
  if (st.chordOn && !st.voices[kM6].empty()) {
    for (int v = kM6; v <= kM9; ++v) takeVoice(st, v, chunk);
  }
  if (st.rhythmOn && !st.voices[kM10].empty()) takeVoice(st, kM10, chunk);
  if (st.bassOn && !st.voices[kM11].empty()) {
    takeVoice(st, kM11, chunk);
    takeVoice(st, kM12, chunk);
  }
}

// A chunk goes to the output in one write; its buffer is kept for the next one.
void writeChunk(CompilerState& st) {
  if (!st.voiceChunk.empty()) writeOutput(st, st.voiceChunk);
  st.voiceChunk.clear();
}

}  // namespace

void flushVoices(CompilerState& st) {
  takeVoices(st, st.voiceChunk);
  writeChunk(st);
}

void checkVoiceLengths(CompilerState& st) {
  for (int v = 0; v < kVoiceCount; ++v) {
    if (st.voices[static_cast<std::size_t>(v)].size() > kVoiceFlushChars) {
      takeVoices(st, st.voiceChunk);
      st.voiceChunk += '\n';
      writeChunk(st);
    }
  }
}

}  // namespace kztr
