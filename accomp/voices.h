// The seven generated voice lines M6..M12: the only ways to append to them, and the two
// operations that write them to the output file in chunks.
#pragma once

#include <cstdint>
#include <string_view>

#include "kztr.h"

namespace kztr {

// Name of a voice line as written, by voiceTable index ("M6" ... "M10").
std::string_view voiceName(int voice);

void appendVoice(CompilerState& st, int voice, char character, int count);
void appendChordVoices(CompilerState& st, char character, int count);
void appendBassVoices(CompilerState& st, char character, int count);
// Appends to every voice of a pattern kind: M6..M9, M11 and M12, or M10.
void appendKindVoices(CompilerState& st, PatternKind kind, char character, int count);

// Writes the pending lines of the generators that are on, in the order M6..M9, M10, M11, M12,
// and empties them.
void flushVoices(CompilerState& st, bool bassOn, bool chordOn, bool rhythmOn);
// Flushes, followed by an empty line, when a line has grown past kVoiceFlushChars.
void checkVoiceLengths(CompilerState& st);

}  // namespace kztr
