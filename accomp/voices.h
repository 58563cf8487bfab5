// The seven generated voice lines M6..M12: the only ways to append to them, and the two
// operations that write them to the output file in chunks.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Name of a voice line as written, by voiceTable index ("M6" ... "M10").
std::string_view voiceName(int voice);

// The appends are inline: the generators append one character at a time, and a call for
// each of them costs more than the append itself.
inline void appendVoice(CompilerState& st, int voice, char character, int count) {
  if (count <= 0) return;
  std::string& line = st.voices[static_cast<std::size_t>(voice)];
  if (count == 1) {
    line.push_back(character);
  } else {
    line.append(static_cast<std::size_t>(count), character);
  }
}

inline void appendChordVoices(CompilerState& st, char character, int count) {
  for (int v = kM6; v <= kM9; ++v) appendVoice(st, v, character, count);
}

inline void appendBassVoices(CompilerState& st, char character, int count) {
  appendVoice(st, kM11, character, count);
  appendVoice(st, kM12, character, count);
}

// Appends to every voice of a pattern kind: M6..M9, M11 and M12, or M10.
inline void appendKindVoices(CompilerState& st, PatternKind kind, char character, int count) {
  switch (kind) {
    case kChord:
      appendChordVoices(st, character, count);
      break;
    case kBass:
      appendBassVoices(st, character, count);
      break;
    case kRhythm:
      appendVoice(st, kM10, character, count);
      break;
    default:
      break;
  }
}

// Writes the octave marks that take a chord or bass voice to its wanted level. Inline: it
// runs before every generated note.
inline void moveToWantedLevel(CompilerState& st, int voice, OctaveState& octave) {
  while (octave.currentLevel != octave.wantedLevel) {
    bool up = octave.currentLevel < octave.wantedLevel;
    octave.currentLevel = static_cast<int8_t>(octave.currentLevel + (up ? 1 : -1));
    appendVoice(st, voice, up ? '+' : '_', 1);
  }
  octave.wantedLevel = 0;
}

// Writes the pending lines of the generators that are on, in the order M6..M9, M10, M11, M12,
// and empties them.
void flushVoices(CompilerState& st);
// Flushes, followed by an empty line, when a line has grown past kVoiceFlushChars.
void checkVoiceLengths(CompilerState& st);

}  // namespace kztr
