// Reading pattern lists. The texts of the nodes in use read as one cycle in file order;
// every stored text begins with a separator, so a bar never runs from one line into the next.
// A load stores its lines from the first node on, so the nodes in use are always the first
// ones: the unused nodes after them, left by a larger style before, are never walked.
#include "accomp/patterns.h"

namespace kztr {

std::size_t cycleLength(PatternList& list) {
  if (list.cycleKnown) return list.cycleChars;
  list.cycleChars = 0;
  for (const PatternNode& node : list.nodes) {
    if (!node.used) break;
    list.cycleChars += node.text.size();
  }
  list.cycleKnown = true;
  return list.cycleChars;
}

void newPatternList(CompilerState& st, PatternKind kind) {
  PatternList& list = st.patterns[kind];
  list = PatternList{};
  list.exists = true;
  list.nodes.emplace_back();
}

void freePatternList(CompilerState& st, PatternKind kind) {
  st.patterns[kind] = PatternList{};
}

namespace {

// Moves the reading position on from the end of a text to the next node in use, cycling
// from the last node in use back to the first; false when one full turn finds no text.
bool settleReadPosition(PatternList& list) {
  if (list.nodes.empty()) return false;
  if (list.readNode >= list.nodes.size()) list.readNode = 0;
  for (std::size_t steps = 0; steps <= list.nodes.size(); ++steps) {
    const PatternNode& node = list.nodes[list.readNode];
    if (node.used && list.readPos < node.text.size()) return true;
    std::size_t next = list.readNode + 1;
    list.readNode = next < list.nodes.size() && list.nodes[next].used ? next : 0;
    list.readPos = 0;
    if (!list.nodes[list.readNode].used) return false;
  }
  return false;
}

// The common case in one step: the bar and the separator that ends it lie in the text at
// the reading position. Returns false, having moved nothing, when they do not.
bool barWithinNode(CompilerState& st, PatternList& list) {
  if (!settleReadPosition(list)) return false;
  const std::string& text = list.nodes[list.readNode].text;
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
  return list.nodes[list.readNode].text[list.readPos++];
}

void nextPatternBar(CompilerState& st, PatternKind kind) {
  st.patternBar.clear();
  if (barWithinNode(st, st.patterns[kind])) return;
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
