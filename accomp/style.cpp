// Style files: a NAME.BCD file is read line by line into the pattern lists of the kinds
// whose generators are on. Settings groups go once into the voice lines of their kind; the
// rest of each line is stored, tidied, from its first separator on.
#include "accomp/style.h"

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

constexpr std::string_view kBracketMissing =
    "KZTR fatal error : enclosing \"]\" charater missing.\n";

struct SettingsGroup {
  std::size_t open;   // the first '['
  std::size_t close;  // the first ']'
};

// The settings group of a line that holds a '['. A ']' that is missing, or that comes before
// the '[', leaves the group undefined, which ends the run.
SettingsGroup findSettingsGroup(CompilerState& st, const std::string& line) {
  SettingsGroup group{line.find('['), line.find(']')};
  if (group.close == std::string::npos || group.close < group.open) fatal(st, kBracketMissing);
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
void countSettings(CompilerState& st, const std::string& name, uint32_t lineNumber,
                   SettingsGroup group, std::size_t& settingsChars) {
  settingsChars += group.close - group.open + 1;
  if (settingsChars <= kMaxSettingsChars) return;
  fatal(st,
        format("KZTR fatal error: %s (%u) - style settings too long.", name.c_str(), lineNumber));
}

void processStyleLine(CompilerState& st, const std::string& name, std::string& line,
                      uint32_t lineNumber, std::size_t& settingsChars) {
  cleanStyleLine(line);
  if (findSeparator(line) == std::string::npos) return;
  PatternKind kind = kBass;
  if (!kindOfLine(line[0], kind)) return;
  PatternList& list = st.patterns[kind];
  if (!list.exists) return;
  if (line.find('[') != std::string::npos) {
    // A line whose only separators lie inside its group is skipped whole, group included.
    SettingsGroup group = findSettingsGroup(st, line);
    if (!separatorOutsideGroup(line, group)) return;
    countSettings(st, name, lineNumber, group, settingsChars);
    emitStyleSettings(st, kind, line);
  }
  list.storeNode = storePatternLine(st, kind, list.storeNode, line, lineNumber);
  list.storedAny = true;
}

// A kind is playable when some stored pattern bar of it holds a character that takes ticks;
// without one its generator could never fill a beat from the style.
bool holdsDurationChar(const PatternList& list, PatternKind kind) {
  for (const PatternNode& node : list.nodes) {
    if (!node.used) break;  // the nodes in use are the first ones
    for (char c : node.text) {
      if (!isSeparator(c) && isDurationChar(kind, c)) return true;
    }
  }
  return false;
}

// Writes one settings bar, the group and "%|", to the voice lines of the kind.
void writeSettingsBar(CompilerState& st, PatternKind kind, std::string_view group) {
  checkVoiceLengths(st);
  for (char c : group) appendKindVoices(st, kind, c, 1);
  appendKindVoices(st, kind, '%', 1);
  appendKindVoices(st, kind, '|', 1);
  checkVoiceLengths(st);
}

// Moves the lists of the style in use into its record and leaves new lists in their place.
void parkStyle(CompilerState& st) {
  if (st.styleInLists.empty()) return;
  StyleRecord& record = st.styles[st.styleInLists];
  for (int kind = 0; kind < kKindCount; ++kind) {
    auto k = static_cast<std::size_t>(kind);
    if (!st.patterns[k].exists) continue;
    record.lists[k] = std::move(st.patterns[k]);
    newPatternList(st, static_cast<PatternKind>(kind));
  }
  st.styleInLists.clear();
}

// Puts a style read before back into the lists and writes its settings bars again, as a new
// read of its file would.
void restoreStyle(CompilerState& st, StyleRecord& record) {
  for (std::size_t k = 0; k < st.patterns.size(); ++k) {
    if (st.patterns[k].exists) st.patterns[k] = std::move(record.lists[k]);
  }
  for (const auto& [kind, group] : record.settings) writeSettingsBar(st, kind, group);
}

}  // namespace

void loadStyle(CompilerState& st, std::string name) {
  if (!name.empty() && name[0] == '0') {
    st.styleLoaded = false;
    print(st, "    No auto bass/chord.\n");
    return;
  }
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  print(st, format("    Auto bass/chord %s\n", name.c_str()));
  st.styleLoaded = true;
  // A selection costs only its settings once the style has been read: a score that selects
  // a large style in every bar would otherwise read it again for every bar.
  parkStyle(st);
  auto known = st.styles.find(name);
  if (known != st.styles.end()) {
    restoreStyle(st, known->second);
  } else {
    readStyleFile(st, name);
    st.styles[name].settings = std::move(st.styleSettings);
  }
  st.styleInLists = name;
  for (PatternList& list : st.patterns) {
    if (!list.exists) continue;
    list.readNode = 0;
    list.readPos = 0;
  }
}

void releaseStyles(CompilerState& st) {
  st.styles.clear();
  st.styleInLists.clear();
}

void readStyleFile(CompilerState& st, const std::string& name) {
  st.styleSettings.clear();
  for (PatternList& list : st.patterns) {
    if (!list.exists) continue;
    for (PatternNode& node : list.nodes) {
      if (!node.used) break;  // the nodes in use are the first ones
      node.used = false;
    }
    list.cycleKnown = false;
    list.storeNode = 0;
    list.storedAny = false;
  }
  std::string contents;
  if (readStyleText(st, name, contents) != ReadStatus::kOk) {
    fatal(st, format("KZTR fatal error : open %s error", name.c_str()));
  }
  dosTextMode(contents);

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
    if (end - position > kMaxLineChars) {
      fatal(st,
            format("KZTR fatal error: %s (%u) - score line too long.", name.c_str(), lineNumber));
    }
    line.assign(contents, position, end - position);
    position = newline == std::string::npos ? contents.size() : newline + 1;
    processStyleLine(st, name, line, lineNumber, settingsChars);
  }

  for (int kind = 0; kind < kKindCount; ++kind) {
    PatternList& list = st.patterns[static_cast<std::size_t>(kind)];
    list.playable = list.exists && holdsDurationChar(list, static_cast<PatternKind>(kind));
  }
}

void cleanStyleLine(std::string& line) {
  std::size_t comment = line.find(';');
  if (comment != std::string::npos) line.resize(comment);
  for (char& c : line) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || code >= 128) c = ' ';
  }
  line.erase(0, line.find_first_not_of(' '));
}

std::size_t storePatternLine(CompilerState& st, PatternKind kind, std::size_t node,
                             std::string& line, uint32_t lineNumber) {
  std::vector<PatternNode>& nodes = st.patterns[kind].nodes;
  if (node < nodes.size() && nodes[node].used) ++node;
  if (node >= nodes.size()) {
    nodes.emplace_back();
    node = nodes.size() - 1;
  }
  st.patterns[kind].cycleKnown = false;
  PatternNode& target = nodes[node];
  target.used = true;
  target.lineNumber = lineNumber;

  std::size_t end = line.find_last_not_of(' ');
  line.resize(end == std::string::npos ? 0 : end + 1);
  std::size_t separator = findSeparator(line);
  // The node's own text buffer is reused: nodes live for the whole compilation.
  std::string& text = target.text;
  if (separator == std::string::npos) {
    text.clear();
  } else {
    text.assign(line, separator);
  }
  squeezeBefore(text, '/');
  squeezeBefore(text, '-');
  squeezeBefore(text, '.');
  squeezeBefore(text, ' ');
  return node;
}

void emitStyleSettings(CompilerState& st, PatternKind kind, std::string& line) {
  SettingsGroup group = findSettingsGroup(st, line);
  std::string text = line.substr(group.open, group.close - group.open + 1);
  line.erase(group.open, text.size());
  writeSettingsBar(st, kind, text);
  st.styleSettings.emplace_back(kind, std::move(text));
}

void selectStyle(CompilerState& st, std::string_view value) {
  std::string name(value.substr(0, kMaxStyleNameChars));
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  name += ".BCD";
  loadStyle(st, std::move(name));
}

}  // namespace kztr
