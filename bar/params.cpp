// Bar parameters: the items of a `[..]` group. In the master line the key (`1=`), the time
// signature (`T=`) and the style (`R=`, selected by the style loader) take effect at once;
// I M O P S V X are accepted and left to the player, which reads the groups with the same
// item reader.
#include "bar/params.h"

#include <iterator>

#include "bar/count.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kKnownLetters = "1TRIMOPSVX";

// The time signatures that exist.
constexpr Meter kMeters[] = {
    {1, 4, 1 * kQuarterTicks}, {2, 4, 2 * kQuarterTicks}, {3, 4, 3 * kQuarterTicks},
    {4, 4, 4 * kQuarterTicks}, {3, 8, 3 * kEighthTicks},  {6, 8, 6 * kEighthTicks},
    {9, 8, 9 * kEighthTicks},
};

// The key signature of the major key of each letter, A to G, in fifths.
constexpr int8_t kLetterFifths[7] = {3, 5, 0, 2, 4, -1, 1};

// What a `1=` value names, read up to a '>': its first letter A to G (0 for none) and its
// first '#' or '@'. The place of every other character is appended to `refused` when it is
// given.
struct KeyName {
  char letter = 0;
  int8_t accidental = 0;
};

KeyName readKeyName(std::string_view value, std::vector<std::size_t>* refused) {
  KeyName name;
  bool accidentalSeen = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '>') break;
    if (letterNumber(c) != 0 && name.letter == 0) {
      name.letter = c;
    } else if ((c == '#' || c == '@') && !accidentalSeen) {
      name.accidental = c == '#' ? 1 : -1;
      accidentalSeen = true;
    } else if (refused != nullptr) {
      refused->push_back(i);
    }
  }
  return name;
}

// The offset in the item of the character that a fault of the item names: the unknown
// letter, else the second character, where the '=' should stand or where it stands with no
// value after it. An empty item names its ','.
std::size_t faultOffset(std::string_view text, const ParameterItem& item) {
  return item.character != 0 || text.empty() ? 0 : 1;
}

// Reports a fault of the item being applied; `offset` is the offending character's place in
// the item.
// The note on commas for the group around `place`, once for each group; "" for none.
std::string_view takeCommaNote(BarState& barState, const SourcePlace& place) {
  std::string_view comma = commaNote(place);
  if (comma.empty()) return {};
  const uint64_t group =
      uint64_t{place.line} << 32 | place.text.rfind('[', place.column == 0 ? 0 : place.column - 1);
  if (group == barState.commaNoted) return {};
  barState.commaNoted = group;
  return comma;
}

// A group whose items are separated by spaces gets a note that says how they are separated:
// in the GNU layout with the fault, in the plain layout on standard error.
void reportItem(CompilerState& st, std::string_view message, char character, std::size_t offset,
                std::string_view note = {}) {
  SourcePlace place = parameterPlace(st, st.bar.itemAt + offset);
  std::string_view comma = takeCommaNote(st.bar, place);
  reportBar(st,
            BarFault{message, character, place, st.block.barNumber, note.empty() ? comma : note});
  if (!comma.empty() && st.options.diagnostics == DiagnosticForm::kPlain) {
    printError(st.console, "kztr: " + std::string(comma) + "\n");
  }
}

// The time signatures that exist, for the note of a time signature error.
std::string meterNote() {
  std::string note = "the time signatures are";
  for (std::size_t i = 0; i < std::size(kMeters); ++i) {
    note += i == 0 ? " " : i + 1 == std::size(kMeters) ? " and " : ", ";
    note += format("%d/%d", kMeters[i].numerator, kMeters[i].denominator);
  }
  return note;
}

void applyParameterItem(CompilerState& st, std::string_view text, StyleSelector& styles) {
  if (st.options.forms.minor && isMinorKeyItem(text)) {
    setMinorKey(st, text.substr(2));
    return;
  }
  ParameterItem item = readParameterItem(text);
  if (!item.fault.empty()) {
    reportItem(st, item.fault, item.character, faultOffset(text, item));
  } else if (item.letter == '1') {
    setKey(st, item.value);
  } else if (item.letter == 'T') {
    setTimeSignature(st, item.value);
  } else if (item.letter == 'R') {
    styles.select(item.value, parameterPlace(st, st.bar.itemAt + 2));
  }
}

}  // namespace

void noteCommas(CompilerState& st, const SourcePlace& place) {
  if (st.options.diagnostics != DiagnosticForm::kPlain) return;
  std::string_view comma = takeCommaNote(st.bar, place);
  if (!comma.empty()) printError(st.console, "kztr: " + std::string(comma) + "\n");
}

ParameterItem readParameterItem(std::string_view text) {
  ParameterItem item;
  if (text.size() < 2 || text[1] != '=') {
    item.fault = "equal sign missing in parameter";
    return item;
  }
  if (text.size() == 2) {
    item.fault = "parameter value not specified";
    return item;
  }
  item.letter = upperAscii(text[0]);
  item.value = text.substr(2);
  if (kKnownLetters.find(item.letter) == std::string_view::npos) {
    item.fault = "unknown parameter char";
    item.character = text[0];
  }
  return item;
}

std::string parameterList(std::string_view group) {
  std::string list;
  for (char c : group) {
    if (c != ' ') list += c;
  }
  list += ',';
  return list;
}

std::vector<std::string_view> parameterItems(std::string_view list) {
  std::vector<std::string_view> items;
  for (std::size_t comma = list.find(','); comma != std::string_view::npos;
       comma = list.find(',')) {
    items.push_back(list.substr(0, comma));
    list.remove_prefix(comma + 1);
  }
  return items;
}

MeterRead readMeter(std::string_view value, Meter& meter) {
  if (value.size() < 2 || value[1] != '/') return MeterRead::kSlashMissing;
  // Only digits name a meter: another character would pass for a digit by its low four bits
  // and give an absurd bar length (`T=C/4` would count 456 ticks).
  char third = value.size() > 2 ? value[2] : '\0';
  for (const Meter& known : kMeters) {
    if (value[0] - '0' == known.numerator && third - '0' == known.denominator) {
      meter = known;
      return MeterRead::kKnown;
    }
  }
  return MeterRead::kUnknown;
}

void applyBarParameters(CompilerState& st, std::string& list, StyleSelector& styles) {
  for (std::string_view item : parameterItems(list)) {
    st.bar.itemAt = static_cast<std::size_t>(item.data() - list.data());
    applyParameterItem(st, item, styles);
  }
}

int8_t readKey(std::string_view value, int8_t key, std::vector<std::size_t>& refused) {
  KeyName name = readKeyName(value, &refused);
  return name.letter != 0 ? static_cast<int8_t>(letterNumber(name.letter) + name.accidental) : key;
}

int8_t keyFifths(std::string_view value, int8_t fifths) {
  // The major keys of the natural letters A to G, in fifths from C.
  KeyName name = readKeyName(value, nullptr);
  if (name.letter == 0) return fifths;
  int spelled = kLetterFifths[lowerAscii(name.letter) - 'a'] + 7 * name.accidental;
  // Seven sharps or flats at most: G# is written as A@, F@ as E.
  if (spelled > 7) spelled -= 12;
  if (spelled < -7) spelled += 12;
  return static_cast<int8_t>(spelled);
}

void setKey(CompilerState& st, std::string_view value) {
  std::vector<std::size_t> refused;
  st.bar.key = readKey(value, st.bar.key, refused);
  for (std::size_t i : refused) {
    reportItem(st, "invalid/duplicated tronic character", value[i], 2 + i);
  }
}

bool isMinorKeyItem(std::string_view text) {
  return text.size() >= 2 && text[0] == '6' && text[1] == '=';
}

int8_t relativeMajor(int8_t tonic) {
  int major = tonic + 3;
  return static_cast<int8_t>(major > 13 ? major - 12 : major);
}

int8_t minorKeyFifths(std::string_view value, int8_t fifths) {
  KeyName name = readKeyName(value, nullptr);
  if (name.letter == 0) return fifths;
  int spelled = kLetterFifths[lowerAscii(name.letter) - 'a'] + 7 * name.accidental - 3;
  if (spelled > 7) spelled -= 12;
  if (spelled < -7) spelled += 12;
  return static_cast<int8_t>(spelled);
}

void setMinorKey(CompilerState& st, std::string_view value) {
  if (value.empty()) {
    reportItem(st, "parameter value not specified", 0, 2);
    return;
  }
  std::vector<std::size_t> refused;
  int8_t tonic = readKey(value, 0, refused);
  for (std::size_t i : refused) {
    reportItem(st, "invalid/duplicated tronic character", value[i], 2 + i);
  }
  if (tonic != 0) st.bar.key = relativeMajor(tonic);
}

void setTimeSignature(CompilerState& st, std::string_view value) {
  Meter meter;
  switch (readMeter(value, meter)) {
    case MeterRead::kSlashMissing:
      reportItem(st, "\"/\" missing in time signature", 0, 3, meterNote());
      return;
    case MeterRead::kUnknown:
      reportItem(st, "time signature error", 0, 2, meterNote());
      return;
    case MeterRead::kKnown:
      st.bar.barTicks = meter.ticks;
      return;
  }
}

}  // namespace kztr
