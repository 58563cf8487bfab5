// Beat counting: one left-to-right scan over a bar tidies its text, turns letter-name notes
// into degree digits, checks the duration marks, hands the parameter groups on and adds up
// the ticks of the notes. The scan serves the compiler and the player; what each does with a
// fault, a note and a parameter group is its own (CompileCount, PlayerCount).
#include "bar/count.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bar/params.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kNoteMissing = "musical note missing before";

// The compiler's counting: faults are reported against the master line, and parameter groups
// are carried out.
// A fault names its place in the master line: `position` in the normalised text written so
// far, `text`.
struct CompileCount {
  using Total = int16_t;  // the compiler's bar count is 16-bit, and wraps as it always has
  CompilerState& st;
  StyleSelector& styles;
  bool reported = false;  // a fault was reported: the bar is not kept
  void fault(std::string_view message, char character, std::size_t position,
             std::string_view text) {
    reported = true;
    reportBar(
        st,
        BarFault{message, character, masterBarPlace(st, text, position), st.block.barNumber, {}});
  }
  void note(std::size_t, int) {}
  void hold(std::size_t) {}
  void groupDone() {}
  // Under `.ties` a '-' that starts a bar holds the note before the bar line, when there is one.
  bool holdOver() const { return st.options.forms.ties && st.melodyNotes.noteSeen; }
  void parameters(std::string& list, std::size_t groupAt, std::string_view text) {
    st.bar.masterBar = text;
    st.bar.groupAt = groupAt;
    applyBarParameters(st, list, styles);
    noteCommas(st, masterBarPlace(st, text, groupAt));
  }
};

// The player's counting: notes are recorded in time order, faults kept for its warnings, and
// parameter groups left to the player, which reads them itself.
struct PlayerCount {
  using Total = int64_t;  // the player's bar count does not wrap; countPlayBar bounds it
  PlayCount& play;
  int64_t noteTime = 0;              // where the next recorded note starts
  std::vector<std::size_t> holds{};  // the '-' of the last group, recorded after its notes

  void fault(std::string_view message, char character, std::size_t position, std::string_view) {
    play.faults.push_back(CountFault{message, character, position});
  }
  bool holdOver() const { return play.ties; }
  void record(std::size_t position, int length, bool hold) {
    // A bar past kMaxPlayBarTicks is dropped before its notes are used.
    play.notes.push_back(CountedNote{position, static_cast<int>(noteTime), length, hold});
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
  void parameters(std::string&, std::size_t, std::string_view) {}
};

// ---- Byte classes -----------------------------------------------------------------------------

enum : uint8_t {
  kBarEnd = 1 << 0,     // '|' and ':' end the bar
  kSqueezed = 1 << 1,   // '.', '-', '=': the spaces in front of them are deleted
  kGroupStop = 1 << 2,  // '/', '-', '[', 'T': a note group ends at them
  kNote = 1 << 3,       // a note character, "01234567WXY" in either case
  kSpace = 1 << 4,      // ' '
  kLetter = 1 << 5,     // 'a' to 'g', a letter-name note
  kNoted = 1 << 6,      // '%', and ']' and the separators, which the scan must see
  kScanned = 1 << 7,    // '[', ']', '%', '=' and the letters: a bar with one is left to the scan
  // A character with none of these is just written into its note group.
  kSpecial = kBarEnd | kSqueezed | kGroupStop | kSpace | kLetter | kNoted,
};

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  classes['|'] = classes[':'] = kBarEnd;
  classes['.'] = classes['='] = kSqueezed;
  classes['-'] = kSqueezed | kGroupStop;
  classes['/'] = classes['['] = classes['T'] = kGroupStop;
  classes[' '] = kSpace;
  classes['%'] = classes[']'] = kNoted;
  for (char c = 'a'; c <= 'g'; ++c) classes[static_cast<unsigned char>(c)] = kLetter;
  for (char c : std::string_view("[]%=abcdefg")) classes[static_cast<unsigned char>(c)] |= kScanned;
  for (char c : std::string_view("01234567WXYwxy")) classes[static_cast<unsigned char>(c)] |= kNote;
  return classes;
}

constexpr std::array<uint8_t, 256> kClasses = makeClasses();

uint8_t classOf(char c) {
  return kClasses[static_cast<unsigned char>(c)];
}

bool isNoteChar(char c) {
  return (classOf(c) & kNote) != 0;
}

// ---- Letter-name notes --------------------------------------------------------------------------

// The conversion of letter-name notes, one character at a time, with where it stands:
// outside a parameter group letters become degrees; inside one, a key value `1=..` moves the
// key letter until the ',', ']' or '>' that ends it.
struct LetterState {
  char& keyLetter;
  bool inGroup = false;   // between '[' and its ']'
  bool afterOne = false;  // the character before was a '1' inside a group
  bool inKey = false;     // inside a key value
};

char convertLetter(LetterState& s, char c) {
  if (s.inKey) {
    if (c == ',' || c == ']' || c == '>') {
      s.inKey = false;
      if (c == ']') s.inGroup = false;
      return c;
    }
    char lower = lowerAscii(c);
    if (lower >= 'a' && lower <= 'g') s.keyLetter = lower;
    return c;
  }
  if (!s.inGroup) {
    if (c >= 'a' && c <= 'g') return static_cast<char>('1' + (c - s.keyLetter + 7) % 7);
    if (c == '[') s.inGroup = true;
    return c;
  }
  bool keyStarts = s.afterOne && c == '=';
  s.afterOne = c == '1';
  if (keyStarts) {
    s.inKey = true;
  } else if (c == ']') {
    s.inGroup = false;
  }
  return c;
}

// ---- Counting ---------------------------------------------------------------------------------

// Where the scan stands: among note groups, in a run of length marks, after a triplet's 'T',
// inside a parameter group, or past the end of what is counted.
enum class Mode { kGroups, kMarks, kTriplet, kParameters, kEnded };

// A run of the normalised text.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// What one scan found.
struct ScanResult {
  int64_t ticks = 0;
  std::size_t length = 0;   // characters of the normalised text
  std::size_t end = 0;      // where the bar ended in the line
  bool lengthFree = false;  // the normalised text holds a '%'
};

// One scan over a bar of `line` from `start` to the next '|' or ':' or the end, writing the
// normalised text into `text`: the spaces in front of '.', '-' and '=' deleted, leading and
// trailing spaces gone, letter-name notes converted when `letters` is given, and the text
// cut at the first '-', '/' or 'T' that is refused. `text` may be the line itself: the
// normalised text is never longer than what has been read. The compiler's text is of
// char8_t, through which nothing else can be changed, so that the scan's values stay in
// registers across its stores; the player's is the bar's own.
//
// A note group is counted once it is known what acts on it: a group that a space ends is
// counted at the plain unit as soon as another group starts after it; the group in front
// of a '-', '/', 'T' or '[' is the last one, and the marks after it set its unit. The unit is
// 16-bit, and halving is a shift, so a unit halved often enough reaches 0; the total is of
// the counter's Total: 16-bit for the compiler, 64-bit for the player.
template <typename Count, typename Char>
struct BarScan {
  Count& count;
  Char* text;                       // the normalised text, written as the scan goes
  std::string& params;              // the parameter group being gathered
  std::size_t length = 0;           // characters of the text written
  typename Count::Total total = 0;  // ticks counted so far in the bar
  int16_t unit = kQuarterTicks;     // ticks of one note character of the current group
  Mode mode = Mode::kGroups;
  char mark = 0;           // the mark of the run in kMarks
  bool open = false;       // a note group is being read, from `openAt`
  std::size_t openAt = 0;  //
  bool held = false;       // a group ended by a space, `heldGroup`
  Span heldGroup{};
  Span last{};              // the group that the marks or the 'T' act on
  std::size_t groupAt = 0;  // the '[' of the parameter group being gathered
  bool lengthFree = false;  // a '%' was written

  // The normalised text written so far, for the places that faults name.
  std::string_view written() const { return {reinterpret_cast<const char*>(text), length}; }

  void add(int ticks) { total = static_cast<typename Count::Total>(total + ticks); }

  // A dot is taken by the character just before it; a dot that nothing took, or that a
  // non-note took, is an error.
  void countGroup(Span group) {
    for (std::size_t i = group.start; i < group.end; ++i) {
      char c = static_cast<char>(text[i]);
      if (c == '.') {
        count.fault(kNoteMissing, '.', i, written());
        continue;
      }
      const std::size_t position = i;
      int dot = 0;
      if (i + 1 < group.end && text[i + 1] == static_cast<Char>('.')) {
        ++i;
        if (!isNoteChar(c)) {
          count.fault(kNoteMissing, '.', i, written());
          continue;
        }
        dot = unit >> 1;
        add(dot);
      }
      if (!isNoteChar(c)) continue;
      add(unit);
      count.note(position, unit + dot);
    }
  }

  void countLast() {
    countGroup(last);
    count.groupDone();
  }

  // A refused mark or 'T': the text ends there, and the group in front of it is counted at
  // the plain unit.
  void cutAt(std::size_t position, std::string_view message, char c) {
    count.fault(message, c, position, written());
    countLast();
    length = position;
    mode = Mode::kEnded;
  }

  void openGroup(std::size_t position) {
    if (held) countGroup(heldGroup);
    held = false;
    open = true;
    openAt = position;
  }

  // A '-' (a quarter more) or a '/' (half the unit) of a run.
  void applyMark(char c, std::size_t position) {
    if (c == '-') {
      add(kQuarterTicks);
      count.hold(position);
    } else {
      unit = static_cast<int16_t>(unit >> 1);
    }
  }

  // At least three notes make a triplet, at the triplet unit, halved by each '/' that
  // follows the 'T' directly.
  void startTriplet(std::size_t position) {
    int notes = 0;
    for (std::size_t i = last.start; i < last.end && notes < 3; ++i) {
      if (isNoteChar(static_cast<char>(text[i]))) ++notes;
    }
    if (notes < 3) {
      cutAt(position, "not enough musical note", 'T');
      return;
    }
    unit = kTripletQuarterTicks;
    mode = Mode::kTriplet;
  }

  // A run of one mark, spaces allowed between, acts on the group before it. A '-' after a
  // dot, or a mark after anything but a note or a dot, is refused.
  void startMarks(char c, std::size_t position) {
    // A '-' that starts the bar, under `.ties`: the note before the bar line sounds on.
    if (c == '-' && last.end == last.start && total == 0 && count.holdOver()) {
      mode = Mode::kMarks;
      mark = c;
      applyMark(c, position);
      return;
    }
    char before = last.end > last.start ? static_cast<char>(text[last.end - 1]) : '\0';
    if (last.end == last.start || !(isNoteChar(before) || before == '.') ||
        (c == '-' && before == '.')) {
      cutAt(position, kNoteMissing, c);
      return;
    }
    mode = Mode::kMarks;
    mark = c;
    applyMark(c, position);
  }

  // A '-', '/', 'T' or '[' among note groups: the group in front of it is the last one.
  void readStop(char c, std::size_t position) {
    last = open ? Span{openAt, position} : held ? heldGroup : Span{position, position};
    open = held = false;
    if (c == 'T') {
      startTriplet(position);
    } else if (c != '[') {
      startMarks(c, position);
    } else {
      countLast();
      params.clear();
      groupAt = position;
      mode = Mode::kParameters;
    }
  }

  // The first space of a run that stays in the text. After it, the other spaces of the run
  // change nothing but the text.
  void readSpace(std::size_t position) {
    if (mode == Mode::kTriplet) {
      countLast();
      unit = kQuarterTicks;
      mode = Mode::kGroups;
    }
    if (mode == Mode::kGroups && open) {
      heldGroup = Span{openAt, position};
      held = true;
      open = false;
    }
  }

  // Runs are mostly one space long, shorter than a call to fill them would take.
  void writeSpaces(std::size_t run) {
    readSpace(length);
    text[length++] = static_cast<Char>(' ');
    if (run > 1) {
      std::memset(text + length, ' ', run - 1);
      length += run - 1;
    }
  }

  void readParameter(char c) {
    if (c != ']') {
      params += c;
      return;
    }
    params += ',';
    count.parameters(params, groupAt, written());
    mode = Mode::kGroups;
  }

  // Any other character at `position` that the text keeps.
  void read(char c, std::size_t position) {
    if (mode == Mode::kParameters) {
      readParameter(c);
      return;
    }
    if (mode == Mode::kMarks && c == mark) {
      applyMark(c, position);
      return;
    }
    if (mode == Mode::kTriplet && c == '/') {
      unit = static_cast<int16_t>(unit >> 1);
      return;
    }
    if (mode != Mode::kGroups) {
      // The character after a run of marks or a triplet's slashes starts the next groups.
      countLast();
      unit = kQuarterTicks;
      mode = Mode::kGroups;
    }
    if ((classOf(c) & kGroupStop) != 0) {
      readStop(c, position);
    } else if (!open) {
      openGroup(position);
    }
  }

  // Any character but a space outside the common case, with the run of spaces in front of
  // it. False when the scan can stop: the bar is cut and no key letter can change.
  bool readSpecial(char c, uint8_t classes, std::size_t& spaces, LetterState* letters) {
    // Spaces in front of '.', '-' and '=' and at the start of the bar are deleted.
    bool kept = (classes & kSqueezed) == 0 && length != 0 && mode != Mode::kEnded;
    if (spaces != 0 && kept) writeSpaces(spaces);
    // The conversion needs no spaces: a space only ends a `1` that an '=' does not follow,
    // and the spaces in front of an '=' are deleted.
    spaces = 0;
    if (letters != nullptr) c = convertLetter(*letters, c);
    // Past a cut only the key letter can still change.
    if (mode == Mode::kEnded) return letters != nullptr;
    lengthFree = lengthFree || c == '%';
    text[length] = static_cast<Char>(c);
    read(c, length++);
    return true;
  }

  // The end of the bar: the last group is counted, or a parameter group was left open.
  void finish() {
    switch (mode) {
      case Mode::kGroups:
        last = open ? Span{openAt, length} : held ? heldGroup : Span{};
        countLast();
        break;
      case Mode::kMarks:
      case Mode::kTriplet:
        countLast();
        break;
      case Mode::kParameters:
        count.fault("\"]\" missing", 0, groupAt, written());
        break;
      case Mode::kEnded:
        break;
    }
  }
};

template <typename Count, typename Buffer>
ScanResult scanBar(std::string_view line, std::size_t start, Buffer& buffer, std::string& params,
                   LetterState* letters, Count& count) {
  if (buffer.size() < line.size() - start) buffer.resize(line.size() - start);
  BarScan<Count, typename Buffer::value_type> scan{count, buffer.data(), params};
  std::size_t spaces = 0;  // a run of spaces read and not yet written
  std::size_t i = start;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      ++spaces;
      continue;
    }
    const uint8_t classes = classOf(c);
    // Most characters of a bar are notes and their signs among note groups, and the spaces
    // between the groups: they are written and need nothing else.
    if ((classes & kSpecial) == 0 && scan.mode == Mode::kGroups) {
      if (spaces != 0 && scan.length != 0) scan.writeSpaces(spaces);
      spaces = 0;
      if (!scan.open) scan.openGroup(scan.length);
      // The rest of a run of such characters is only written.
      std::size_t length = scan.length;
      scan.text[length++] = static_cast<typename Buffer::value_type>(c);
      while (i + 1 < line.size() && (classOf(line[i + 1]) & kSpecial) == 0) {
        scan.text[length++] = static_cast<typename Buffer::value_type>(line[++i]);
      }
      scan.length = length;
      continue;
    }
    if ((classes & kBarEnd) != 0) break;
    if (!scan.readSpecial(c, classes, spaces, letters)) break;
  }
  while (i < line.size() && (classOf(line[i]) & kBarEnd) == 0) ++i;
  scan.finish();
  return ScanResult{scan.total, scan.length, i, scan.lengthFree};
}

// ---- Plain bars -------------------------------------------------------------------------------
//
// Most master bars hold only notes and their signs, dots, duration marks and triplets, with
// nothing to report. Such a bar is counted in one pass that keeps of each note group only its
// notes and dots and its last character, the scan's rules applied to those: a group that a
// space ends is held until the next group opens or a mark takes it; a run of one mark acts
// on the group before it, spaces allowed between; a triplet's 'T' takes a group of three
// notes or more, and the '/' right after it halve its unit. The first character that the
// pass leaves to the scan ('[', ']', '%', '=', a letter) or that the scan would report hands
// the whole bar to the scan, which writes its text again.

// A note group of a plain bar.
struct PlainGroup {
  int notes = 0;  // its note characters ...
  int dots = 0;   // ... and those of them that a dot follows
  char last = 0;  // its last character, 0 for an empty group
};

enum class PlainRun { kGroups, kMarks, kTriplet };

// The pass over a plain bar. Its steps return false for a bar left to the scan.
struct PlainScan {
  char8_t* text;                     // the normalised text, written as the pass goes
  std::size_t length = 0;            // characters of the text written
  int total = 0;                     // ticks counted so far, wrapped at 16 bits at the end
  int16_t unit = kQuarterTicks;      // ticks of one note of the groups being read
  PlainRun run = PlainRun::kGroups;  // among groups, in a run of marks, or after a 'T'
  char mark = 0;                     // the mark of the run in kMarks
  bool open = false;                 // a group is being read, `group`
  bool held = false;                 // a group that a space ended waits, `heldGroup`
  PlainGroup group{};                //
  PlainGroup heldGroup{};            //
  PlainGroup last{};                 // the group that the marks or the 'T' act on

  void add(const PlainGroup& counted) {
    total += counted.notes * unit + counted.dots * (unit >> 1);
  }

  // The group that the run acts on is counted at the run's unit.
  void endRun() {
    add(last);
    unit = kQuarterTicks;
    run = PlainRun::kGroups;
  }

  // A run of spaces that stays: it ends a triplet or the group being read.
  void writeSpaces(std::size_t spaces) {
    // Mostly one space, shorter than a call to fill them would take.
    text[length++] = u8' ';
    if (spaces > 1) {
      std::memset(text + length, ' ', spaces - 1);
      length += spaces - 1;
    }
    if (run == PlainRun::kTriplet) {
      endRun();
    } else if (run == PlainRun::kGroups && open) {
      heldGroup = group;
      held = true;
      open = false;
    }
  }

  void applyMark(char c) {
    if (c == '-') {
      total += kQuarterTicks;
    } else {
      unit = static_cast<int16_t>(unit >> 1);
    }
  }

  // A '/', '-' or 'T' acts on the group in front of it; without one the scan reports it.
  bool readStop(char c) {
    if (!open && !held) return false;
    last = open ? group : heldGroup;
    open = held = false;
    if (c == 'T') {
      if (last.notes < 3) return false;
      unit = kTripletQuarterTicks;
      run = PlainRun::kTriplet;
      return true;
    }
    if (!(isNoteChar(last.last) || last.last == '.') || (c == '-' && last.last == '.')) {
      return false;
    }
    run = PlainRun::kMarks;
    mark = c;
    applyMark(c);
    return true;
  }

  // A note, a sign or a dot of a note group; a dot is taken by the note just before it.
  bool readGroupChar(char c, uint8_t classes) {
    if (!open) {
      if (held) add(heldGroup);
      held = false;
      open = true;
      group = PlainGroup{};
    }
    if (c == '.') {
      if (!isNoteChar(group.last)) return false;
      ++group.dots;
    } else if ((classes & kNote) != 0) {
      ++group.notes;
    }
    group.last = c;
    return true;
  }

  // Any character but a space, after the spaces in front of it.
  bool read(char c, uint8_t classes) {
    text[length++] = static_cast<char8_t>(c);
    if (run == PlainRun::kMarks && c == mark) {
      applyMark(c);
      return true;
    }
    if (run == PlainRun::kTriplet && c == '/') {
      unit = static_cast<int16_t>(unit >> 1);
      return true;
    }
    if (run != PlainRun::kGroups) endRun();
    return (classes & kGroupStop) != 0 ? readStop(c) : readGroupChar(c, classes);
  }

  void finish() {
    if (run != PlainRun::kGroups) {
      add(last);
    } else if (open || held) {
      add(open ? group : heldGroup);
    }
  }
};

// Counts the bar of `line` from `start` as scanBar does for the compiler and writes its
// normalised text into `text`, which has room for the rest of the line; false, with `text` in
// any state, for a bar it leaves to the scan. The compiler's total wraps at 16 bits, as
// adding at 16 bits after each note does.
bool countPlainBar(std::string_view line, std::size_t start, std::u8string& text,
                   ScanResult& result) {
  PlainScan scan{text.data()};
  std::size_t spaces = 0;  // a run of spaces read and not yet written
  std::size_t i = start;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      ++spaces;
      continue;
    }
    const uint8_t classes = classOf(c);
    if ((classes & kBarEnd) != 0) break;
    if ((classes & kScanned) != 0) return false;
    // Spaces stay but in front of '.' and '-' and at the start.
    if (spaces != 0 && (classes & kSqueezed) == 0 && scan.length != 0) scan.writeSpaces(spaces);
    spaces = 0;
    if (!scan.read(c, classes)) return false;
  }
  scan.finish();
  result = ScanResult{static_cast<int16_t>(scan.total), scan.length, i, false};
  return true;
}

// The place of the n-th character that is no space (from 0) of the master bar as written,
// which starts at st.block.masterBarAt in the master line; the end of the bar when it has fewer.
SourcePlace placeOfNonSpace(const CompilerState& st, std::size_t n) {
  if (st.block.masterLine >= st.reader.score.size()) return {};
  std::string_view line = st.reader.score.lineText(st.block.masterLine);
  std::size_t i = std::min(st.block.masterBarAt, line.size());
  for (; i < line.size() && !isSeparator(line[i]); ++i) {
    if (line[i] == ' ') continue;
    if (n == 0) break;
    --n;
  }
  return scorePlace(st.reader, st.block.masterLine, i);
}

std::size_t nonSpaces(std::string_view text) {
  return text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

}  // namespace

SourcePlace masterBarPlace(const CompilerState& st, std::string_view bar, std::size_t position) {
  return placeOfNonSpace(st, nonSpaces(bar.substr(0, position)));
}

SourcePlace parameterPlace(const CompilerState& st, std::size_t offset) {
  std::string_view bar = st.bar.masterBar;
  return placeOfNonSpace(st, nonSpaces(bar.substr(0, st.bar.groupAt + 1)) + offset);
}

namespace {

// ---- Bars counted again -------------------------------------------------------------------------
//
// Most pieces repeat their bars. A bar that counts by its text alone is kept in a small table,
// found by the hash of its text with one comparison; a bar of another text that meets the slot
// takes it over.

// The key of the bar that starts at `start`: its text up to the separator that ends it; false
// for a bar that is not kept: empty, longer than kCountedBarChars, or with a parameter group.
bool countedBarKey(std::string_view line, std::size_t start, bool holdOver, CountedBarKey& key,
                   std::size_t& end) {
  end = start;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    if (c == '|' || c == ':') break;
    if (c == '[') return false;
  }
  const std::size_t length = end - start;
  if (length == 0 || length > kCountedBarChars) return false;
  key = CountedBarKey{};
  std::memcpy(key.data(), line.data() + start, length);
  key[kCountedBarWords] = length << 1 | (holdOver ? 1 : 0);
  return true;
}

CountedBar& countedSlot(CountedBars& kept, const CountedBarKey& key) {
  if (kept.slots.empty()) kept.slots.resize(std::size_t{1} << kCountedSlotBits);
  return kept.slots[lookupSlot(key, kCountedSlotBits)];
}

BarCount countedText(const BarState& bar, std::size_t length, int ticks, bool lengthFree,
                     std::size_t end) {
  return BarCount{ticks, lengthFree, end,
                  std::string_view(reinterpret_cast<const char*>(bar.barText.data()), length)};
}

}  // namespace

BarCount countBar(CompilerState& st, std::string_view line, std::size_t start,
                  StyleSelector& styles) {
  CompileCount count{st, styles};
  CountedBarKey key;
  std::size_t end = 0;
  CountedBar* slot = nullptr;
  LookupRounds& rounds = st.bar.counted.rounds;
  if (!st.options.letterNotes && !lookupsPaused(rounds) &&
      countedBarKey(line, start, count.holdOver(), key, end) && lookingUp(rounds)) {
    slot = &countedSlot(st.bar.counted, key);
    if (slot->key == key) {
      ++rounds.found;
      if (st.bar.barText.size() < kCountedBarChars) st.bar.barText.resize(kCountedBarChars);
      std::memcpy(st.bar.barText.data(), slot->text.data(), kCountedBarChars);
      return countedText(st.bar, slot->textLength, slot->ticks, slot->lengthFree, end);
    }
  }
  std::u8string& text = st.bar.barText;
  if (text.size() < line.size() - start) text.resize(line.size() - start);
  ScanResult scan;
  if (st.options.letterNotes || !countPlainBar(line, start, text, scan)) {
    LetterState letters{st.bar.keyLetter};
    scan = scanBar(line, start, text, st.bar.scratch, st.options.letterNotes ? &letters : nullptr,
                   count);
  }
  if (slot != nullptr && !count.reported) {
    // The normalised text is never longer than the bar as written.
    slot->key = key;
    std::memcpy(slot->text.data(), st.bar.barText.data(), scan.length);
    slot->textLength = static_cast<uint8_t>(scan.length);
    slot->lengthFree = scan.lengthFree;
    slot->ticks = static_cast<int>(scan.ticks);
  }
  return countedText(st.bar, scan.length, static_cast<int>(scan.ticks), scan.lengthFree, scan.end);
}

int countPlayBar(std::string& bar, PlayCount& play) {
  play.notes.clear();
  play.faults.clear();
  PlayerCount count{play};
  LetterState letters{play.keyLetter};
  std::string params;
  ScanResult scan = scanBar(bar, 0, bar, params, play.letterNotes ? &letters : nullptr, count);
  bar.resize(scan.length);
  if (scan.ticks > kMaxPlayBarTicks) {
    bar.clear();
    play.notes.clear();
    play.faults.push_back(CountFault{kBarTooLongToPlay, 0, 0});
    return 0;
  }
  return static_cast<int>(scan.ticks);
}

void convertLetterNotes(BarState& barState, std::string& bar) {
  convertLetterNotes(barState.keyLetter, bar);
}

void convertLetterNotes(char& keyLetter, std::string& bar) {
  LetterState letters{keyLetter};
  for (char& c : bar) c = convertLetter(letters, c);
}

}  // namespace kztr
