// Pattern lists: the stored style lines of one kind, read as one endless cycle of
// characters and cut into pattern bars.
#pragma once

#include <string>

#include "base/kztr.h"
#include "base/text.h"

namespace kztr {

// Gives the kind an empty list.
void newPatternList(CompilerState& st, PatternKind kind);
// Appends a stored text to the end of the list's cycle.
void addPatternText(PatternList& list, std::string text);
// Releases the list of a kind; a kind without a list is left as it is.
void freePatternList(CompilerState& st, PatternKind kind);

// A character that takes ticks from the beat in a pattern of the kind: "Zz0-" for chords,
// "1234567" "0" "-" for bass (both as written), "01234567WXY-" upper-cased for rhythm.
// Inline: the bar filler asks it for every pattern character.
inline bool isDurationChar(PatternKind kind, char c) {
  switch (kind) {
    case kChord:
      return c == 'Z' || c == 'z' || c == '0' || c == '-';
    case kBass:
      return (c >= '0' && c <= '7') || c == '-';
    case kRhythm:
      c = upperAscii(c);
      return (c >= '0' && c <= '7') || c == 'W' || c == 'X' || c == 'Y' || c == '-';
    default:
      return false;
  }
}

// The characters of one turn of the list's cycle.
inline std::size_t cycleLength(const PatternList& list) {
  return list.cycleChars;
}

// The next character of the kind's cycle, or '\0' when the list holds no text in use.
char nextPatternChar(CompilerState& st, PatternKind kind);
// Fills st.patternBar with the next bar of the kind's list (empty when the list has none).
void nextPatternBar(CompilerState& st, PatternKind kind);

}  // namespace kztr
