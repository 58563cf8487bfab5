// Line classification: score lines against free text, and the voice of a score line.
#pragma once

#include <string_view>

#include "base/kztr.h"

namespace kztr {

// What the id characters of a line say of its chords: `A` (letter roots) or `AR` (scale
// degrees). It is given whenever the id characters are those of a chord line, even when the
// rest of the id makes the line unknown.
enum class ChordMark { kNone, kLetters, kDegrees };

// A score line holds a '|' or a ':' in front of its first ';'.
bool isScoreLine(std::string_view text);
// The LineId of a score line: kChordLineId, a voice 1 to kMaxVoiceId, or kUnknownLineId.
LineId classifyLine(std::string_view text, ChordMark* mark = nullptr);

}  // namespace kztr
