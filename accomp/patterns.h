// Pattern lists: the stored style lines of one kind, read as one endless cycle of
// characters and cut into pattern bars. The bars of a cycle are read out once into a
// program, so that taking the next bar is an index step and each character of a token a
// table entry.
#pragma once

#include <string>

#include "base/kztr.h"
#include "base/text.h"

namespace kztr {

// Gives the kind an empty list.
void newPatternList(StyleState& style, PatternKind kind);
// Appends a stored text to the end of the list's cycle.
void addPatternText(PatternList& list, std::string text);
// Empties the list; its program goes with its lines.
void clearPatternList(PatternList& list);
// Releases the list of a kind; a kind without a list is left as it is.
void freePatternList(StyleState& style, PatternKind kind);
// Puts the reading position at the start of the list.
void restartPatternList(PatternList& list);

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

// Appends the steps of the tokens of one pattern bar of the kind to `steps`: each character
// of a token, whether a dot follows it, and the token's duration from the marks after it.
void readPatternSteps(std::string_view bar, PatternKind kind, std::vector<PatternStep>& steps);
// Reads the bars of the list's lines into its program, for the kind's steps.
void buildPatternProgram(PatternList& list, PatternKind kind);

// Takes the next bar of the kind's list as nextPatternBar does, the program's bar when it
// can, else the bar read character by character.
void takeNextPatternBar(StyleState& style, PatternKind kind);

// Takes the next bar of the kind's list: style.patternBar holds its text (empty when the list
// has none) and style.step..style.stepEnd its steps. Inline: the common case, the next bar of the
// program within its line, is a few stores, three times a bar.
inline void nextPatternBar(StyleState& style, PatternKind kind) {
  PatternList& list = style.patterns[kind];
  const PatternProgram& program = list.program;
  if (program.usable && list.onProgram && !list.atStart) {
    const PatternBarProgram& bar = program.bars[list.nextBar];
    if (bar.withinLine) {
      style.patternCharsRead += bar.cost;
      style.patternBar = std::string_view(program.text.data() + bar.text, bar.length);
      style.step = program.steps.data() + bar.firstStep;
      style.stepEnd = program.steps.data() + bar.endStep;
      list.readLine = bar.endLine;
      list.readPos = bar.endPos;
      list.nextBar = list.nextBar + 1 < program.bars.size() ? list.nextBar + 1 : 0;
      return;
    }
  }
  takeNextPatternBar(style, kind);
}

}  // namespace kztr
