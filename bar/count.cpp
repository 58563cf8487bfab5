// Beat counting of master-line bars: the bar text is tidied, letter-name notes become degree
// digits, the duration marks are checked, the parameter groups are carried out, and the
// ticks of the notes are added up. The player counts with the same code and has each note
// recorded with its place in time.
#include "bar/count.h"

#include <cstdint>
#include <vector>

#include "bar/params.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kNoteMissing = "musical note missing before";

// The working values of one countBar call, shared with its helpers. Both are 16-bit, and
// halving is a shift, so a unit halved often enough reaches 0.
struct BarCount {
  CompilerState& st;
  std::string& bar;
  PlayCount* play = nullptr;          // the player's record, or none for the compiler
  int16_t barTotal = 0;               // ticks counted so far in the bar
  int16_t groupUnit = kQuarterTicks;  // ticks of one note character of the current group
  int noteTime = 0;                   // where the next recorded note starts
  std::vector<std::size_t> holds{};   // the '-' of the last group, recorded after its notes
};

// The compiler reports a notation fault against the master line; the player is told of it
// and warns in its own time.
void reportFault(BarCount& bc, std::string_view message, char character) {
  if (bc.play == nullptr) {
    reportBar(bc.st, message, character);
    return;
  }
  bc.play->faults.push_back(CountFault{message, character});
}

void recordNote(BarCount& bc, std::size_t position, int length, bool hold) {
  if (bc.play == nullptr) return;
  bc.play->notes.push_back(CountedNote{position, bc.noteTime, length, hold});
  bc.noteTime += length;
}

// A '-' adds its quarter to the total when it is read, before the group in front of it is
// counted; in time it follows that group's notes.
void recordHolds(BarCount& bc) {
  for (std::size_t position : bc.holds) recordNote(bc, position, kQuarterTicks, true);
  bc.holds.clear();
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isNoteChar(char c) {
  c = upper(c);
  return (c >= '0' && c <= '7') || c == 'W' || c == 'X' || c == 'Y';
}

// Where the group that starts at `position` stops: the first '/', '-', '[' or 'T', or the end.
std::size_t findGroupStop(std::string_view bar, std::size_t position) {
  for (; position < bar.size(); ++position) {
    char c = bar[position];
    if (c == '/' || c == '-' || c == '[' || c == 'T') break;
  }
  return position;
}

void addTicks(BarCount& bc, int ticks) {
  bc.barTotal = static_cast<int16_t>(bc.barTotal + ticks);
}

void halveUnit(BarCount& bc) {
  bc.groupUnit = static_cast<int16_t>(bc.groupUnit >> 1);
}

void trimTrailingSpaces(std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
}

void trimSpaces(std::string& text) {
  trimTrailingSpaces(text);
  text.erase(0, text.find_first_not_of(' '));
}

// Adds the ticks of one space-free group at the current unit; the group stands at `offset`
// in the bar text. A dot is taken by the character just before it; a dot that nothing took,
// or that a non-note took, is an error.
void countGroup(BarCount& bc, std::string_view group, std::size_t offset) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    char c = group[i];
    std::size_t position = offset + i;
    if (c == '.') {
      reportFault(bc, kNoteMissing, '.');
      continue;
    }
    int dot = 0;
    if (i + 1 < group.size() && group[i + 1] == '.') {
      if (isNoteChar(c)) {
        dot = bc.groupUnit >> 1;
        addTicks(bc, dot);
      } else {
        reportFault(bc, kNoteMissing, '.');
      }
      ++i;
    }
    if (!isNoteChar(c)) continue;
    addTicks(bc, bc.groupUnit);
    recordNote(bc, position, bc.groupUnit + dot, false);
  }
}

// Cuts the bar text at `position`, so that the scan ends there.
void cutBar(BarCount& bc, std::size_t position) {
  bc.bar.resize(position);
}

// A run of '-' (a quarter more each) or of '/' (half the unit each), spaces allowed between.
std::size_t applyLengthMarks(BarCount& bc, char mark, std::size_t position,
                             std::string_view group) {
  bool refused = group.empty() || !(isNoteChar(group.back()) || group.back() == '.') ||
                 (mark == '-' && group.back() == '.');
  if (refused) {
    cutBar(bc, position);
    reportFault(bc, kNoteMissing, mark);
    return position;
  }
  while (position < bc.bar.size() && (bc.bar[position] == mark || bc.bar[position] == ' ')) {
    if (bc.bar[position] == '-') {
      addTicks(bc, kQuarterTicks);
      if (bc.play != nullptr) bc.holds.push_back(position);
    }
    if (bc.bar[position] == '/') halveUnit(bc);
    ++position;
  }
  return position;
}

// A 'T' after a group of at least three notes: the triplet unit, halved by each '/' that
// follows the 'T' directly.
std::size_t applyTriplet(BarCount& bc, std::size_t position, std::string_view group) {
  int notes = 0;
  for (std::size_t i = 0; i < group.size() && notes < 3; ++i) {
    if (isNoteChar(group[i])) ++notes;
  }
  if (notes < 3) {
    cutBar(bc, position);
    reportFault(bc, "not enough musical note", 'T');
    return position;
  }
  bc.groupUnit = kTripletQuarterTicks;
  ++position;
  while (position < bc.bar.size() && bc.bar[position] == '/') {
    halveUnit(bc);
    ++position;
  }
  return position;
}

// Gathers the group after a '[' without its spaces and carries it out. Returns the position
// after the ']', or the end of the bar when there is none.
std::size_t applyParameterGroup(BarCount& bc, std::size_t position, std::string& scratch) {
  scratch.clear();
  while (position < bc.bar.size() && bc.bar[position] != ']') {
    if (bc.bar[position] != ' ') scratch += bc.bar[position];
    ++position;
  }
  scratch += ',';
  if (position >= bc.bar.size()) {
    reportFault(bc, "\"]\" missing", 0);
    return bc.bar.size();
  }
  // The player reads the parameter groups itself.
  if (bc.play == nullptr) applyBarParameters(bc.st, scratch);
  return position + 1;
}

// Key values inside a parameter group set the key letter; the last letter a to g wins.
// Returns where the pass goes on: after the character that ended the value.
std::size_t readKeyValue(char& keyLetter, const std::string& bar, std::size_t position,
                         bool& inGroup) {
  while (position < bar.size() && bar[position] != ',' && bar[position] != ']' &&
         bar[position] != '>') {
    char lower = bar[position];
    if (lower >= 'A' && lower <= 'Z') lower = static_cast<char>(lower - 'A' + 'a');
    if (lower >= 'a' && lower <= 'g') keyLetter = lower;
    ++position;
  }
  if (position >= bar.size()) return bar.size();
  if (bar[position] == ']') inGroup = false;
  return position + 1;
}

int measureBar(BarCount& bc, std::string& scratch) {
  CompilerState& st = bc.st;
  std::string& bar = bc.bar;
  squeezeBefore(bar, '.');
  squeezeBefore(bar, '-');
  squeezeBefore(bar, '=');
  trimSpaces(bar);
  if (bc.play == nullptr && st.letterNotes) convertLetterNotes(st, bar);
  if (bc.play != nullptr && bc.play->letterNotes) convertLetterNotes(bc.play->keyLetter, bar);

  std::size_t position = 0;
  while (position < bar.size()) {
    bc.groupUnit = kQuarterTicks;
    std::size_t stop = findGroupStop(bar, position);
    scratch.assign(bar, position, stop - position);
    std::size_t groupStart = position;
    position = stop;
    trimTrailingSpaces(scratch);
    // Every group but the last is counted at the plain unit; the marks act on the last only.
    std::string_view last = scratch;
    for (std::size_t space = last.find(' '); space != std::string_view::npos;
         space = last.find(' ')) {
      countGroup(bc, last.substr(0, space), groupStart);
      last.remove_prefix(space + 1);
      groupStart += space + 1;
    }
    char stopChar = position < bar.size() ? bar[position] : '\0';
    if (stopChar == '-' || stopChar == '/') {
      position = applyLengthMarks(bc, stopChar, position, last);
    } else if (stopChar == 'T') {
      position = applyTriplet(bc, position, last);
    } else if (stopChar == '[') {
      ++position;
    }
    countGroup(bc, last, groupStart);
    recordHolds(bc);
    if (stopChar == '[') position = applyParameterGroup(bc, position, scratch);
  }
  return bc.barTotal;
}

}  // namespace

void convertLetterNotes(CompilerState& st, std::string& bar) {
  convertLetterNotes(st.keyLetter, bar);
}

void convertLetterNotes(char& keyLetter, std::string& bar) {
  bool inGroup = false;
  std::size_t i = 0;
  while (i < bar.size()) {
    char c = bar[i];
    if (!inGroup) {
      if (c >= 'a' && c <= 'g') {
        bar[i] = static_cast<char>('1' + (c - keyLetter + 7) % 7);
      } else if (c == '[') {
        inGroup = true;
      }
      ++i;
      continue;
    }
    if (c == ']') {
      inGroup = false;
      ++i;
      continue;
    }
    if (c == '1' && i + 1 < bar.size() && bar[i + 1] == '=') {
      i = readKeyValue(keyLetter, bar, i + 1, inGroup);
      continue;
    }
    ++i;
  }
}

int countBar(CompilerState& st, std::string& bar, std::string& scratch) {
  BarCount bc{.st = st, .bar = bar};
  return measureBar(bc, scratch);
}

int countBar(CompilerState& st, std::string& bar, std::string& scratch, PlayCount& play) {
  play.notes.clear();
  play.faults.clear();
  BarCount bc{.st = st, .bar = bar, .play = &play};
  return measureBar(bc, scratch);
}

}  // namespace kztr
