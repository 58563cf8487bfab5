// Reading pattern lists. The stored texts of a kind read as one cycle in file order; every
// stored text begins with a separator, so a bar never runs from one line into the next.
#include "accomp/patterns.h"

#include <utility>

namespace kztr {

void newPatternList(CompilerState& st, PatternKind kind) {
  st.patterns[kind] = PatternList{};
}

void addPatternText(PatternList& list, std::string text) {
  list.cycleChars += text.size();
  list.lines.push_back(std::move(text));
}

void freePatternList(CompilerState& st, PatternKind kind) {
  st.patterns[kind] = PatternList{};
}

namespace {

// Moves the reading position on from the end of a text to the next line, cycling from the
// last line back to the first; false when one full turn finds no text.
bool settleReadPosition(PatternList& list) {
  const std::size_t count = list.lines.size();
  if (count == 0) return false;
  if (list.readLine >= count) list.readLine = 0;
  for (std::size_t steps = 0; steps <= count; ++steps) {
    if (list.readPos < list.lines[list.readLine].size()) return true;
    list.readLine = list.readLine + 1 < count ? list.readLine + 1 : 0;
    list.readPos = 0;
  }
  return false;
}

// The common case in one step: the bar and the separator that ends it lie in the text at
// the reading position. Returns false, having moved nothing, when they do not.
bool barWithinLine(CompilerState& st, PatternList& list) {
  if (!settleReadPosition(list)) return false;
  const std::string& text = list.lines[list.readLine];
  std::size_t start = skipSeparators(text, list.readPos);
  if (start == std::string::npos) return false;
  std::size_t stop = findSeparator(text, start);
  if (stop == std::string::npos) return false;
  st.patternBar.assign(text, start, stop - start);
  st.patternCharsRead += stop + 1 - list.readPos;
  list.readPos = stop + 1;
  return true;
}

}  // namespace

char nextPatternChar(CompilerState& st, PatternKind kind) {
  PatternList& list = st.patterns[kind];
  if (!settleReadPosition(list)) return '\0';
  ++st.patternCharsRead;
  return list.lines[list.readLine][list.readPos++];
}

void nextPatternBar(CompilerState& st, PatternKind kind) {
  st.patternBar.clear();
  if (barWithinLine(st, st.patterns[kind])) return;
  // A cycle made only of separators holds no bar; stop after one turn of it, or once the
  // reading limit of the beat is passed (a run of a million separators would otherwise be
  // walked for every bar).
  std::size_t budget = cycleLength(st.patterns[kind]) + 1;
  char c = nextPatternChar(st, kind);
  while (c != '\0' && isSeparator(c) && budget-- > 0 &&
         st.patternCharsRead <= st.patternReadLimit) {
    c = nextPatternChar(st, kind);
  }
  if (c == '\0' || isSeparator(c)) return;
  // A bar ends at the next separator; a cycle without one ends the bar after one turn.
  budget = cycleLength(st.patterns[kind]);
  while (c != '\0' && !isSeparator(c)) {
    st.patternBar += c;
    if (st.patternBar.size() >= budget) return;
    c = nextPatternChar(st, kind);
  }
}

}  // namespace kztr
