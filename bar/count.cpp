// Beat counting: the bar text is tidied, letter-name notes become degree digits, the duration
// marks are checked, the parameter groups are handed on, and the ticks of the notes are added
// up. One scan serves the compiler and the player; what each does with a fault, a note and a
// parameter group is its own (CompileCount, PlayerCount).
#include "bar/count.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bar/params.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kNoteMissing = "musical note missing before";

// The compiler's counting: faults are reported against the master line, and parameter groups
// are carried out.
struct CompileCount {
  CompilerState& st;
  const std::string& bar;
  void fault(std::string_view message, char character, std::size_t position) {
    reportBar(st,
              BarFault{message, character, masterBarPlace(st, bar, position), st.barNumber, {}});
  }
  void note(std::size_t, int) {}
  void hold(std::size_t) {}
  void groupDone() {}
  void parameters(std::string& list, std::size_t groupAt) {
    st.groupAt = groupAt;
    applyBarParameters(st, list);
  }
};

// The player's counting: notes are recorded in time order, faults kept for its warnings, and
// parameter groups left to the player, which reads them itself.
struct PlayerCount {
  PlayCount& play;
  int noteTime = 0;                  // where the next recorded note starts
  std::vector<std::size_t> holds{};  // the '-' of the last group, recorded after its notes

  void fault(std::string_view message, char character, std::size_t position) {
    play.faults.push_back(CountFault{message, character, position});
  }
  void record(std::size_t position, int length, bool hold) {
    play.notes.push_back(CountedNote{position, noteTime, length, hold});
    noteTime += length;
  }
  void note(std::size_t position, int length) { record(position, length, false); }
  // A '-' adds its quarter to the total when it is read, before the group in front of it is
  // counted; in time it follows that group's notes.
  void hold(std::size_t position) { holds.push_back(position); }
  void groupDone() {
    for (std::size_t position : holds) record(position, kQuarterTicks, true);
    holds.clear();
  }
  void parameters(std::string&, std::size_t) {}
};

// The working values of one count, shared with its helpers. Both are 16-bit, and halving is a
// shift, so a unit halved often enough reaches 0.
template <typename Count>
struct BarScan {
  std::string& bar;
  Count& count;
  int16_t barTotal = 0;               // ticks counted so far in the bar
  int16_t groupUnit = kQuarterTicks;  // ticks of one note character of the current group
};

bool isNoteChar(char c) {
  c = upperAscii(c);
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

template <typename Count>
void addTicks(BarScan<Count>& scan, int ticks) {
  scan.barTotal = static_cast<int16_t>(scan.barTotal + ticks);
}

template <typename Count>
void halveUnit(BarScan<Count>& scan) {
  scan.groupUnit = static_cast<int16_t>(scan.groupUnit >> 1);
}

// Squeezes the spaces before dots, holds and equal signs and trims the bar.
void tidyBar(std::string& bar) {
  squeezeBefore(bar, '.');
  squeezeBefore(bar, '-');
  squeezeBefore(bar, '=');
  trimTrailingSpaces(bar);
  bar.erase(0, bar.find_first_not_of(' '));
}

// Adds the ticks of one space-free group at the current unit; the group stands at `offset`
// in the bar text. A dot is taken by the character just before it; a dot that nothing took,
// or that a non-note took, is an error.
template <typename Count>
void countGroup(BarScan<Count>& scan, std::string_view group, std::size_t offset) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    char c = group[i];
    std::size_t position = offset + i;
    if (c == '.') {
      scan.count.fault(kNoteMissing, '.', position);
      continue;
    }
    int dot = 0;
    if (i + 1 < group.size() && group[i + 1] == '.') {
      if (isNoteChar(c)) {
        dot = scan.groupUnit >> 1;
        addTicks(scan, dot);
      } else {
        scan.count.fault(kNoteMissing, '.', position + 1);
      }
      ++i;
    }
    if (!isNoteChar(c)) continue;
    addTicks(scan, scan.groupUnit);
    scan.count.note(position, scan.groupUnit + dot);
  }
}

// A run of '-' (a quarter more each) or of '/' (half the unit each), spaces allowed between.
// A refused mark cuts the bar there, so that the scan ends.
template <typename Count>
std::size_t applyLengthMarks(BarScan<Count>& scan, char mark, std::size_t position,
                             std::string_view group) {
  bool refused = group.empty() || !(isNoteChar(group.back()) || group.back() == '.') ||
                 (mark == '-' && group.back() == '.');
  std::string& bar = scan.bar;
  if (refused) {
    bar.resize(position);
    scan.count.fault(kNoteMissing, mark, position);
    return position;
  }
  while (position < bar.size() && (bar[position] == mark || bar[position] == ' ')) {
    if (bar[position] == '-') {
      addTicks(scan, kQuarterTicks);
      scan.count.hold(position);
    }
    if (bar[position] == '/') halveUnit(scan);
    ++position;
  }
  return position;
}

// A 'T' after a group of at least three notes: the triplet unit, halved by each '/' that
// follows the 'T' directly.
template <typename Count>
std::size_t applyTriplet(BarScan<Count>& scan, std::size_t position, std::string_view group) {
  int notes = 0;
  for (std::size_t i = 0; i < group.size() && notes < 3; ++i) {
    if (isNoteChar(group[i])) ++notes;
  }
  if (notes < 3) {
    scan.bar.resize(position);
    scan.count.fault("not enough musical note", 'T', position);
    return position;
  }
  scan.groupUnit = kTripletQuarterTicks;
  ++position;
  while (position < scan.bar.size() && scan.bar[position] == '/') {
    halveUnit(scan);
    ++position;
  }
  return position;
}

// Gathers the group after a '[' without its spaces and hands it on. Returns the position
// after the ']', or the end of the bar when there is none.
template <typename Count>
std::size_t applyParameterGroup(BarScan<Count>& scan, std::size_t position, std::string& scratch) {
  const std::string& bar = scan.bar;
  const std::size_t open = position - 1;
  scratch.clear();
  while (position < bar.size() && bar[position] != ']') {
    if (bar[position] != ' ') scratch += bar[position];
    ++position;
  }
  scratch += ',';
  if (position >= bar.size()) {
    scan.count.fault("\"]\" missing", 0, open);
    return bar.size();
  }
  scan.count.parameters(scratch, open);
  return position + 1;
}

// Adds up a tidied bar, group by group.
template <typename Count>
int scanBar(std::string& bar, std::string& scratch, Count& count) {
  BarScan<Count> scan{bar, count};
  std::size_t position = 0;
  while (position < bar.size()) {
    scan.groupUnit = kQuarterTicks;
    std::size_t stop = findGroupStop(bar, position);
    scratch.assign(bar, position, stop - position);
    std::size_t groupStart = position;
    position = stop;
    trimTrailingSpaces(scratch);
    // Every group but the last is counted at the plain unit; the marks act on the last only.
    std::string_view last = scratch;
    for (std::size_t space = last.find(' '); space != std::string_view::npos;
         space = last.find(' ')) {
      countGroup(scan, last.substr(0, space), groupStart);
      last.remove_prefix(space + 1);
      groupStart += space + 1;
    }
    char stopChar = position < bar.size() ? bar[position] : '\0';
    if (stopChar == '-' || stopChar == '/') {
      position = applyLengthMarks(scan, stopChar, position, last);
    } else if (stopChar == 'T') {
      position = applyTriplet(scan, position, last);
    } else if (stopChar == '[') {
      ++position;
    }
    countGroup(scan, last, groupStart);
    count.groupDone();
    if (stopChar == '[') position = applyParameterGroup(scan, position, scratch);
  }
  return scan.barTotal;
}

// Key values inside a parameter group set the key letter; the last letter a to g wins.
// Returns where the pass goes on: after the character that ended the value.
std::size_t readKeyValue(char& keyLetter, const std::string& bar, std::size_t position,
                         bool& inGroup) {
  while (position < bar.size() && bar[position] != ',' && bar[position] != ']' &&
         bar[position] != '>') {
    char lower = lowerAscii(bar[position]);
    if (lower >= 'a' && lower <= 'g') keyLetter = lower;
    ++position;
  }
  if (position >= bar.size()) return bar.size();
  if (bar[position] == ']') inGroup = false;
  return position + 1;
}

// The place of the n-th character that is no space (from 0) of the master bar as written,
// which starts at st.melodyBarAt in the master line; the end of the bar when it has fewer.
SourcePlace placeOfNonSpace(const CompilerState& st, std::size_t n) {
  if (st.melodyLine >= st.score.size()) return {};
  std::string_view line = st.score.lineText(st.melodyLine);
  std::size_t i = std::min(st.melodyBarAt, line.size());
  for (; i < line.size() && !isSeparator(line[i]); ++i) {
    if (line[i] == ' ') continue;
    if (n == 0) break;
    --n;
  }
  return scorePlace(st, st.melodyLine, i);
}

std::size_t nonSpaces(std::string_view text) {
  return text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

}  // namespace

SourcePlace masterBarPlace(const CompilerState& st, std::string_view bar, std::size_t position) {
  return placeOfNonSpace(st, nonSpaces(bar.substr(0, position)));
}

SourcePlace parameterPlace(const CompilerState& st, std::size_t offset) {
  std::string_view bar = st.melodyBar;
  return placeOfNonSpace(st, nonSpaces(bar.substr(0, st.groupAt + 1)) + offset);
}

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
  tidyBar(bar);
  if (st.letterNotes) convertLetterNotes(st, bar);
  CompileCount count{st, bar};
  return scanBar(bar, scratch, count);
}

int countPlayBar(std::string& bar, PlayCount& play) {
  play.notes.clear();
  play.faults.clear();
  tidyBar(bar);
  if (play.letterNotes) convertLetterNotes(play.keyLetter, bar);
  PlayerCount count{play};
  std::string scratch;
  return scanBar(bar, scratch, count);
}

}  // namespace kztr
