// Style files: a NAME.BCD file is read line by line into the pattern lists of the kinds
// whose generators are on. Settings groups go once into the voice lines of their kind; the
// rest of each line is stored, tidied, from its first separator on.
#include "accomp/style.h"

#include <algorithm>
#include <utility>

#include "accomp/patterns.h"
#include "accomp/search.h"
#include "accomp/voices.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"

namespace kztr {

namespace {

struct SettingsGroup {
  std::size_t open;   // the first '['
  std::size_t close;  // the first ']'
};

// Where the style line being read stands, for the place that a fault of it names.
struct StyleLineAt {
  std::string_view path;  // the style file as found on disk
  uint32_t number = 0;    // the line's number in the file
  std::string_view raw;   // the line as read
  std::size_t lead = 0;   // characters that cleanStyleLine took from its front
};

// The place of the character at `offset` of the cleaned line. `shown` receives the line as it
// is shown, control characters as spaces, and must outlive the place.
SourcePlace stylePlace(const StyleLineAt* at, std::size_t offset, std::string& shown) {
  if (at == nullptr) return {};
  shown.assign(at->raw.substr(0, kLineReadChars));
  blankControls(shown);
  return SourcePlace{at->path, at->number, static_cast<uint32_t>(at->lead + offset + 1), shown};
}

// The settings group of a line that holds a '['. A ']' that is missing, or that comes before
// the '[', leaves the group undefined, which ends the run.
SettingsGroup findSettingsGroup(CompilerState& st, const std::string& line,
                                const StyleLineAt* at = nullptr) {
  SettingsGroup group{line.find('['), line.find(']')};
  if (group.close == std::string::npos || group.close < group.open) {
    std::string shown;
    fatalBracketMissing(st, stylePlace(at, group.open, shown));
  }
  return group;
}

// Whether a separator is left once the settings group is cut out.
bool separatorOutsideGroup(const std::string& line, SettingsGroup group) {
  std::size_t first = findSeparator(line);
  return first < group.open || findSeparator(line, group.close + 1) != std::string::npos;
}

bool kindOfLine(char first, PatternKind& kind) {
  switch (first) {
    case 'B':
    case 'b':
      kind = kBass;
      return true;
    case 'C':
    case 'c':
      kind = kChord;
      return true;
    case 'R':
    case 'r':
      kind = kRhythm;
      return true;
    default:
      return false;
  }
}

// Counts the settings group of a line against kMaxSettingsChars: each load writes the
// groups again, so their length bounds what one `R=` item can add to the output.
void countSettings(CompilerState& st, const std::string& name, const StyleLineAt& at,
                   SettingsGroup group, std::size_t& settingsChars) {
  settingsChars += group.close - group.open + 1;
  if (settingsChars <= kMaxSettingsChars) return;
  std::string shown;
  fatalStyleLine(st, name, stylePlace(&at, group.open, shown), "style settings too long");
}

void processStyleLine(CompilerState& st, const std::string& name, std::string& line,
                      StyleLineAt& at, std::size_t& settingsChars) {
  at.lead = cleanStyleLine(line);
  if (findSeparator(line) == std::string::npos) return;
  PatternKind kind = kBass;
  if (!kindOfLine(line[0], kind)) return;
  if (!generatorOn(st.options, kind)) return;
  if (line.find('[') != std::string::npos) {
    // A line whose only separators lie inside its group is skipped whole, group included.
    SettingsGroup group = findSettingsGroup(st, line, &at);
    if (!separatorOutsideGroup(line, group)) return;
    countSettings(st, name, at, group, settingsChars);
    emitStyleSettings(st, kind, line);
  }
  storePatternLine(st.style, kind, line);
}

// A style whose kind has lines but no bar that plays leaves the voices of that kind all
// rests. A style without any line of a kind means it so (a hymn without drums).
void lintPlayableKinds(CompilerState& st, const std::string& name, const SourcePlace& place) {
  static constexpr const char* kKinds[] = {"bass", "chord", "rhythm"};
  static constexpr const char* kVoices[] = {"M11 and M12 are", "M6 to M9 are", "M10 is"};
  for (PatternKind kind : {kBass, kChord, kRhythm}) {
    const PatternList& list = st.style.patterns[kind];
    if (!generatorOn(st.options, kind) || list.playable || list.lines.empty()) continue;
    warnLint(st, place, st.block.barNumber,
             format("style %s has no %s bar that plays: %s all rests", name.c_str(), kKinds[kind],
                    kVoices[kind]),
             "a bar plays when it holds a note or a beat; the lines of a kind begin with B, "
             "C or R");
  }
}

// The time signature that a style's first line names, as "T=3/4" names it, "" for none.
std::string namedMeter(std::string_view first) {
  for (std::size_t at = first.find("T="); at != std::string_view::npos;
       at = first.find("T=", at + 1)) {
    std::size_t end = at + 2;
    while (end < first.size() && ((first[end] >= '0' && first[end] <= '9') || first[end] == '/'))
      ++end;
    std::string_view meter = first.substr(at + 2, end - at - 2);
    if (meter.find('/') != std::string_view::npos && meter.front() != '/' && meter.back() != '/')
      return std::string(meter);
  }
  return "";
}

// The ticks of a bar of a meter "N/D", 0 when it is none the compiler knows.
int meterTicks(const std::string& meter) {
  std::size_t slash = meter.find('/');
  if (slash == std::string::npos || slash == 0 || slash > 2 || meter.size() - slash > 3) return 0;
  int numerator = std::stoi(meter.substr(0, slash));
  int denominator = std::stoi(meter.substr(slash + 1));
  if (denominator != 4 && denominator != 8) return 0;
  return numerator * (denominator == 4 ? kQuarterTicks : kEighthTicks);
}

// A kind is playable when some stored pattern bar of it holds a character that takes ticks;
// without one its generator could never fill a beat from the style.
bool holdsDurationChar(const PatternList& list, PatternKind kind) {
  for (const std::string& text : list.lines) {
    for (char c : text) {
      if (!isSeparator(c) && isDurationChar(kind, c)) return true;
    }
  }
  return false;
}

// Writes one settings bar, the group and "%|", to the voice lines of the kind.
void writeSettingsBar(CompilerState& st, PatternKind kind, std::string_view group) {
  checkVoiceLengths(st);
  appendKindText(st.voices, kind, group);
  appendKindText(st.voices, kind, "%|");
  checkVoiceLengths(st);
}

// A comment line "; dynamics: ..." changes the band's velocities (the arrangement reads what
// follows the colon); to the pattern reader it is a comment like any other. The first one
// counts.
void takeDynamicsLine(StyleState& style, std::string_view line) {
  constexpr std::string_view kTag = "dynamics:";
  if (!style.styleDynamics.empty()) return;
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || line[start] != ';') return;
  line.remove_prefix(start + 1);
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  if (line.substr(0, kTag.size()) != kTag) return;
  line.remove_prefix(kTag.size());
  style.styleDynamics.assign(line);
}

// Moves the lists of the style in use into its record and leaves new lists in their place.
void parkStyle(StyleState& style, const RunOptions& options) {
  if (style.styleInLists.empty()) return;
  StyleRecord& record = style.styles[style.styleInLists];
  for (int kind = 0; kind < kKindCount; ++kind) {
    auto k = static_cast<std::size_t>(kind);
    if (!generatorOn(options, static_cast<PatternKind>(kind))) continue;
    record.lists[k] = std::move(style.patterns[k]);
    newPatternList(style, static_cast<PatternKind>(kind));
  }
  style.styleInLists.clear();
}

// Puts a style read before back into the lists and writes its settings bars again, as a new
// read of its file would.
void restoreStyle(CompilerState& st, StyleRecord& record) {
  for (std::size_t k = 0; k < st.style.patterns.size(); ++k) {
    if (generatorOn(st.options, static_cast<PatternKind>(k)))
      st.style.patterns[k] = std::move(record.lists[k]);
  }
  for (const auto& [kind, group] : record.settings) writeSettingsBar(st, kind, group);
}

}  // namespace

void loadStyle(CompilerState& st, std::string name, const SourcePlace& place) {
  if (!name.empty() && name[0] == '0') {
    st.style.styleLoaded = false;
    print(st.console, "    No auto bass/chord.\n");
    return;
  }
  upperAscii(name);
  print(st.console, "    Auto bass/chord " + name + "\n");
  st.style.styleLoaded = true;
  // A selection costs only its settings once the style has been read: a score that selects
  // a large style in every bar would otherwise read it again for every bar.
  parkStyle(st.style, st.options);
  auto known = st.style.styles.find(name);
  if (known != st.style.styles.end()) {
    restoreStyle(st, known->second);
  } else {
    readStyleFile(st, name, place);
    StyleRecord& record = st.style.styles[name];
    record.settings = std::move(st.style.styleSettings);
    record.meter = std::move(st.style.styleMeter);
    record.dynamics = std::move(st.style.styleDynamics);
    if (st.options.lint != LintMode::kOff) lintPlayableKinds(st, name, place);
  }
  st.style.styleInLists = name;
  for (PatternList& list : st.style.patterns) restartPatternList(list);
}

void lintStyleMeter(CompilerState& st, const SourcePlace& place) {
  if (!st.style.styleLoaded) return;
  auto record = st.style.styles.find(st.style.styleInLists);
  if (record == st.style.styles.end()) return;
  const std::string& meter = record->second.meter;
  int ticks = meterTicks(meter);
  if (ticks == 0 || ticks == st.bar.barTicks) return;
  warnLint(st, place, st.block.barNumber,
           format("style %s is written in %s, the bar that selects it counts %s",
                  record->first.c_str(), meter.c_str(), quarterNotes(st.bar.barTicks).c_str()),
           "the first line of a style names the time signature it is written in; T= in the bar "
           "sets the bar's");
}

void releaseStyles(StyleState& style) {
  style.styles.clear();
  style.styleInLists.clear();
}

void readStyleFile(CompilerState& st, const std::string& name, const SourcePlace& selectedAt) {
  st.style.styleSettings.clear();
  st.style.styleDynamics.clear();
  for (PatternList& list : st.style.patterns) clearPatternList(list);
  std::string contents;
  std::string path;
  ReadStatus status = readStyleText(st, name, contents, &path);
  if (status == ReadStatus::kNotFound) {
    std::vector<std::string> searched = stylePaths(st.places, st.reader, name);
    for (std::string& place : searched) place = st.files->foundPath(place);
    fatalStyleOpen(st, name, selectedAt, searched);
  }
  if (status != ReadStatus::kOk) fatalStyleOpen(st, name, selectedAt);
  dropByteOrderMark(contents);
  dosTextMode(contents);
  st.style.styleMeter = namedMeter(std::string_view(contents).substr(0, contents.find('\n')));

  // Lines are taken as a read of kLineReadChars characters takes them: a line that does not
  // fit with its newline is too long, and a last line without a newline is taken whole.
  uint32_t lineNumber = 0;
  std::size_t settingsChars = 0;
  std::size_t position = 0;
  std::string line;  // one buffer for every line of the file
  while (position < contents.size()) {
    ++lineNumber;
    std::size_t newline = contents.find('\n', position);
    std::size_t end = newline == std::string::npos ? contents.size() : newline;
    StyleLineAt at{path, lineNumber, std::string_view(contents).substr(position, end - position)};
    if (end - position > kMaxLineChars) {
      std::string shown;
      fatalStyleLine(st, name, stylePlace(&at, kMaxLineChars, shown), "score line too long");
    }
    line.assign(contents, position, end - position);
    takeDynamicsLine(st.style, line);
    position = newline == std::string::npos ? contents.size() : newline + 1;
    processStyleLine(st, name, line, at, settingsChars);
  }

  for (int kind = 0; kind < kKindCount; ++kind) {
    PatternList& list = st.style.patterns[static_cast<std::size_t>(kind)];
    list.playable = generatorOn(st.options, static_cast<PatternKind>(kind)) &&
                    holdsDurationChar(list, static_cast<PatternKind>(kind));
  }
}

std::size_t cleanStyleLine(std::string& line) {
  std::size_t comment = line.find(';');
  if (comment != std::string::npos) line.resize(comment);
  blankControls(line);
  std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
  line.erase(0, lead);
  return lead;
}

void storePatternLine(StyleState& style, PatternKind kind, std::string& line) {
  trimTrailingSpaces(line);
  std::size_t separator = findSeparator(line);
  std::string text = separator == std::string::npos ? std::string() : line.substr(separator);
  squeezeBefore(text, '/');
  squeezeBefore(text, '-');
  squeezeBefore(text, '.');
  squeezeBefore(text, ' ');
  addPatternText(style.patterns[kind], std::move(text));
}

void emitStyleSettings(CompilerState& st, PatternKind kind, std::string& line) {
  SettingsGroup group = findSettingsGroup(st, line);
  std::string text = line.substr(group.open, group.close - group.open + 1);
  line.erase(group.open, text.size());
  writeSettingsBar(st, kind, text);
  st.style.styleSettings.emplace_back(kind, std::move(text));
}

void selectStyle(CompilerState& st, std::string_view value, const SourcePlace& place) {
  std::string name(value.substr(0, kMaxStyleNameChars));
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  name += ".BCD";
  loadStyle(st, std::move(name), place);
}

}  // namespace kztr
