// Line classification: score lines against free text, and the voice of a score line.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// What the id characters of a line say of its chords: `A` (letter roots) or `AR` (scale
// degrees). It is given whenever the id characters are those of a chord line, even when the
// rest of the id makes the line unknown.
enum class ChordMark { kNone, kLetters, kDegrees };

// A lyrics line, under `.lyrics`: `L|`, or `L1|` to `L9|` for more verses; its verse, from
// 1, or 0 for any other line. The plain language knows no such line.
int lyricsVerse(std::string_view text);
inline bool isLyricsLine(std::string_view text) {
  return lyricsVerse(text) != 0;
}

// A score line holds a '|' or a ':' in front of its first ';'.
bool isScoreLine(std::string_view text);
// The LineId of a score line: kChordLineId, a voice 1 to kMaxVoiceId, or kUnknownLineId.
LineId classifyLine(std::string_view text, ChordMark* mark = nullptr);

}  // namespace kztr
