// Reading pattern lists. The stored texts of a kind read as one cycle in file order; every
// stored text begins with a separator, so a bar never runs from one line into the next.
//
// The cycle is read character by character (readBarByCharacters). When the lines
// change, that reading is done once for every bar of the cycle and kept as the list's
// program: each bar's text, its token steps, the characters taking it costs and where it
// leaves the reading position. While the reading position stands where the program expects
// it, the next bar is taken from the program; otherwise, and where the reading limit of a
// beat could stop a bar that runs over a line's end, the bar is read character by character
// again, and the program takes over after it.
#include "accomp/patterns.h"

#include <cstdint>
#include <utility>

namespace kztr {

void newPatternList(StyleState& style, PatternKind kind) {
  style.patterns[kind] = PatternList{};
}

void addPatternText(PatternList& list, std::string text) {
  list.cycleChars += text.size();
  list.lines.push_back(std::move(text));
  list.program = PatternProgram{};
}

void clearPatternList(PatternList& list) {
  list.lines.clear();
  list.cycleChars = 0;
  list.program = PatternProgram{};
}

void freePatternList(StyleState& style, PatternKind kind) {
  style.patterns[kind] = PatternList{};
}

void restartPatternList(PatternList& list) {
  list.readLine = 0;
  list.readPos = 0;
  list.nextBar = 0;
  list.onProgram = true;
  list.atStart = true;
}

namespace {

// A reading position in a list's cycle: a line and a position in its text.
struct ReadPosition {
  std::size_t line = 0;
  std::size_t pos = 0;
};

// Moves the reading position on from the end of a text to the next line, cycling from the
// last line back to the first; false when one full turn finds no text.
bool settle(const PatternList& list, ReadPosition& at) {
  const std::size_t count = list.lines.size();
  if (count == 0) return false;
  if (at.line >= count) at.line = 0;
  for (std::size_t steps = 0; steps <= count; ++steps) {
    if (at.pos < list.lines[at.line].size()) return true;
    at.line = at.line + 1 < count ? at.line + 1 : 0;
    at.pos = 0;
  }
  return false;
}

char takeChar(const PatternList& list, ReadPosition& at, uint64_t& charsRead) {
  if (!settle(list, at)) return '\0';
  ++charsRead;
  return list.lines[at.line][at.pos++];
}

// The common case in one step: the bar and the separator that ends it lie in the text at
// the reading position. Returns false, having moved nothing, when they do not.
bool barWithinLine(const PatternList& list, ReadPosition& at, uint64_t& charsRead,
                   std::string& bar) {
  if (!settle(list, at)) return false;
  const std::string& text = list.lines[at.line];
  std::size_t start = skipSeparators(text, at.pos);
  if (start == std::string::npos) return false;
  std::size_t stop = findSeparator(text, start);
  if (stop == std::string::npos) return false;
  bar.assign(text, start, stop - start);
  charsRead += stop + 1 - at.pos;
  at.pos = stop + 1;
  return true;
}

// Takes one bar from `at` as the cycle hands it out: the separators in front of it are
// skipped and the separator after it is taken too. Reading stops at an empty bar once
// `charsRead` passes `limit` among separators. Returns whether the bar lay within one line.
bool readBarByCharacters(const PatternList& list, ReadPosition& at, uint64_t& charsRead,
                         uint64_t limit, std::string& bar) {
  if (barWithinLine(list, at, charsRead, bar)) return true;
  bar.clear();
  // A cycle made only of separators holds no bar; stop after one turn of it, or once the
  // reading limit of the beat is passed (a run of a million separators would otherwise be
  // walked for every bar).
  std::size_t budget = cycleLength(list) + 1;
  char c = takeChar(list, at, charsRead);
  while (c != '\0' && isSeparator(c) && budget-- > 0 && charsRead <= limit) {
    c = takeChar(list, at, charsRead);
  }
  if (c == '\0' || isSeparator(c)) return false;
  // A bar ends at the next separator; a cycle without one ends the bar after one turn.
  budget = cycleLength(list);
  while (c != '\0' && !isSeparator(c)) {
    bar += c;
    if (bar.size() >= budget) return false;
    c = takeChar(list, at, charsRead);
  }
  return false;
}

// The characters that end the characters of a token: a space, or the start of its marks.
bool endsToken(char c) {
  return c == ' ' || c == 'T' || c == 't' || c == '/';
}

// Halving a duration stops at 1 tick, so that every duration character takes time.
int halve(int ticks) {
  return ticks > 1 ? ticks / 2 : 1;
}

PatternStep stepOf(char c, PatternKind kind) {
  PatternStep step;
  step.character = c;
  if (isDurationChar(kind, c)) step.flags |= kStepTakesTicks;
  if (kind == kChord && (c == 'z' || c == 'Z')) step.flags |= kStepNote;
  if (kind == kBass && c >= '1' && c <= '7') {
    step.flags |= kStepNote;
    step.degree = static_cast<uint8_t>(c - '1');
  }
  if (kind != kRhythm && isPatternLetter(c)) step.flags |= kStepLetter;
  return step;
}

std::size_t barsIn(std::string_view text) {
  std::size_t bars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i]) && (i == 0 || isSeparator(text[i - 1]))) ++bars;
  }
  return bars;
}

void takeProgramBar(StyleState& style, PatternList& list, std::size_t index) {
  const PatternProgram& program = list.program;
  const PatternBarProgram& bar = program.bars[index];
  style.patternBar = std::string_view(program.text.data() + bar.text, bar.length);
  style.step = program.steps.data() + bar.firstStep;
  style.stepEnd = program.steps.data() + bar.endStep;
  list.readLine = bar.endLine;
  list.readPos = bar.endPos;
  list.nextBar = index + 1 < program.bars.size() ? index + 1 : 0;
  list.onProgram = true;
  list.atStart = false;
}

// The duration of a token from the marks after its characters, from `at` on: a "T" (or "t")
// makes it 16, each "/" halves it, a space leaves it at 24. Moves `at` past the marks.
int tokenTicks(std::string_view bar, std::size_t& at) {
  if (at >= bar.size()) return kQuarterTicks;
  char stop = bar[at++];
  if (stop == ' ') return kQuarterTicks;
  int ticks = stop == '/' ? halve(kQuarterTicks) : kTripletQuarterTicks;
  for (; at < bar.size() && bar[at] == '/'; ++at) ticks = halve(ticks);
  return ticks;
}

}  // namespace

void readPatternSteps(std::string_view bar, PatternKind kind, std::vector<PatternStep>& steps) {
  std::size_t at = 0;
  while (at < bar.size()) {
    while (at < bar.size() && bar[at] == ' ') ++at;
    const std::size_t first = at;
    while (at < bar.size() && !endsToken(bar[at])) ++at;
    const std::size_t end = at;
    const int ticks = tokenTicks(bar, at);
    // A '.' inside the token belongs to the character in front of it.
    for (std::size_t i = first; i < end;) {
      PatternStep step = stepOf(bar[i++], kind);
      if (i == first + 1) {
        step.flags |= kStepStartsToken;
        step.ticks = static_cast<int16_t>(ticks);
      }
      if (i < end && bar[i] == '.') {
        step.flags |= kStepDotted;
        ++i;
      }
      steps.push_back(step);
    }
  }
}

void buildPatternProgram(PatternList& list, PatternKind kind) {
  PatternProgram& program = list.program;
  program = PatternProgram{};
  program.built = true;
  std::size_t count = 0;
  for (const std::string& text : list.lines) {
    if (text.empty() || !isSeparator(text[0])) return;
    count += barsIn(text);
  }
  if (count == 0) return;
  // Bar 0 from the start of the list, each further bar after the one before it, and bar 0
  // again after the last, as the cycle goes on.
  ReadPosition at;
  std::string text;
  for (std::size_t k = 0; k <= count; ++k) {
    uint64_t cost = 0;
    bool withinLine = readBarByCharacters(list, at, cost, UINT64_MAX, text);
    if (text.empty()) return;
    if (k == 0) {
      program.freshCost = cost;
      program.freshWithinLine = withinLine;
    }
    if (k == count) {
      PatternBarProgram& first = program.bars.front();
      first.cost = cost;
      first.withinLine = withinLine;
      program.usable = at.line == first.endLine && at.pos == first.endPos &&
                       text == std::string_view(program.text).substr(first.text, first.length);
      return;
    }
    PatternBarProgram bar;
    bar.text = static_cast<uint32_t>(program.text.size());
    bar.length = static_cast<uint32_t>(text.size());
    program.text += text;
    bar.firstStep = static_cast<uint32_t>(program.steps.size());
    readPatternSteps(text, kind, program.steps);
    bar.endStep = static_cast<uint32_t>(program.steps.size());
    bar.cost = cost;
    bar.withinLine = withinLine;
    bar.endLine = static_cast<uint32_t>(at.line);
    bar.endPos = static_cast<uint32_t>(at.pos);
    program.bars.push_back(bar);
  }
}

void takeNextPatternBar(StyleState& style, PatternKind kind) {
  PatternList& list = style.patterns[kind];
  if (!list.program.built) buildPatternProgram(list, kind);
  const PatternProgram& program = list.program;
  if (program.usable && list.onProgram) {
    const PatternBarProgram& bar = program.bars[list.nextBar];
    uint64_t cost = list.atStart ? program.freshCost : bar.cost;
    bool withinLine = list.atStart ? program.freshWithinLine : bar.withinLine;
    // Only a bar read over a line's end meets the reading limit, among its separators.
    if (withinLine || style.patternCharsRead + cost <= style.patternReadLimit) {
      style.patternCharsRead += cost;
      takeProgramBar(style, list, list.nextBar);
      return;
    }
  }
  ReadPosition at{list.readLine, list.readPos};
  readBarByCharacters(list, at, style.patternCharsRead, style.patternReadLimit, style.barRead);
  list.readLine = at.line;
  list.readPos = at.pos;
  list.onProgram = false;
  list.atStart = false;
  style.patternBar = style.barRead;
  // A bar read in full ends where a bar of the program ends, and the program goes on after it.
  if (program.usable && !style.barRead.empty()) {
    for (std::size_t k = 0; k < program.bars.size(); ++k) {
      if (program.bars[k].endLine == at.line && program.bars[k].endPos == at.pos) {
        takeProgramBar(style, list, k);
        return;
      }
    }
  }
  style.barReadSteps.clear();
  readPatternSteps(style.barRead, kind, style.barReadSteps);
  style.step = style.barReadSteps.data();
  style.stepEnd = style.barReadSteps.data() + style.barReadSteps.size();
}

}  // namespace kztr
