// The seven generated voice lines M6..M12: the only ways to append to them, and the two
// operations that write them to the output file in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Name of a voice line as written, by VoiceIndex ("M6" ... "M10").
std::string_view voiceName(int voice);

// The most that one step of the bar filler (a token character with the mark in front of it
// and its dot) and the close of a bar (the last group's mark and the '|') add to a voice.
constexpr std::size_t kMaxStepChars = 14;
constexpr std::size_t kMaxCloseChars = 6;

// Makes room for `count` more characters in the line.
void growVoice(VoiceLine& line, std::size_t count);
inline void reserveVoice(VoiceLine& line, std::size_t count) {
  if (line.capacity - line.size < count) growVoice(line, count);
}
// Stores characters into room that reserveVoice has made: the generators' writes, one store
// each.
inline void putVoice(VoiceLine& line, char character) {
  line.storage[VoiceLine::kHeadRoom + line.size++] = static_cast<char8_t>(character);
}

// The widest table entry (a duration mark, a note) that putFixed stores whole; room made
// for a step holds this much more than the step's characters.
constexpr std::size_t kPutWidth = 6;
// Stores the first `length` characters of a table entry. The entry is copied whole, which
// takes a few moves where a loop over its characters would take a branch each.
template <std::size_t N>
inline void putFixed(VoiceLine& line, const char (&text)[N], std::size_t length) {
  static_assert(N <= kPutWidth);
  std::memcpy(line.storage.get() + VoiceLine::kHeadRoom + line.size, text, N);
  line.size += length;
}

// Appends `count` characters to one voice, with room of their own.
inline void appendVoice(GeneratedVoices& voices, int voice, char character, int count) {
  if (count <= 0) return;
  VoiceLine& line = voices[static_cast<std::size_t>(voice)];
  reserveVoice(line, static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) putVoice(line, character);
}

// The voices of a pattern kind, neighbours in VoiceIndex order: M6..M9, M11 and M12, or M10.
struct VoiceRange {
  int first;
  int end;
};

constexpr VoiceRange voicesOf(PatternKind kind) {
  switch (kind) {
    case kChord:
      return {kM6, kM9 + 1};
    case kBass:
      return {kM11, kM12 + 1};
    case kRhythm:
      return {kM10, kM10 + 1};
    default:
      return {0, 0};
  }
}

// Appends to every voice of a pattern kind.
inline void appendKindVoices(GeneratedVoices& voices, PatternKind kind, char character, int count) {
  const VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) appendVoice(voices, v, character, count);
}

// Appends a text to every voice of a pattern kind.
inline void appendKindText(GeneratedVoices& voices, PatternKind kind, std::string_view text) {
  const VoiceRange range = voicesOf(kind);
  for (int v = range.first; v < range.end; ++v) {
    VoiceLine& line = voices[static_cast<std::size_t>(v)];
    reserveVoice(line, text.size());
    std::memcpy(line.storage.get() + VoiceLine::kHeadRoom + line.size, text.data(), text.size());
    line.size += text.size();
  }
}

// Writes the octave marks that take a chord or bass voice to its wanted level, into room
// made for them. Inline: it runs before every generated note.
inline void moveToWantedLevel(VoiceLine& line, OctaveState& octave) {
  while (octave.currentLevel != octave.wantedLevel) {
    bool up = octave.currentLevel < octave.wantedLevel;
    octave.currentLevel = static_cast<int8_t>(octave.currentLevel + (up ? 1 : -1));
    putVoice(line, up ? '+' : '_');
  }
  octave.wantedLevel = 0;
}

// Writes the pending lines of the generators that are on, in the order M6..M9, M10, M11, M12,
// and empties them.
void flushVoices(CompilerState& st);
// Flushes, followed by an empty line, when a line has grown past kVoiceFlushChars.
void checkVoiceLengths(CompilerState& st);

}  // namespace kztr
