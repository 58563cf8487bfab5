// Bar parameters: the items of a `[..]` group of the master line. The key (`1=`), the time
// signature (`T=`) and the style (`R=`, selected by the style loader) take effect at once; I M O P S V X are accepted and
// do nothing here.
#include "bar/params.h"

#include <cstdint>

#include "accomp/style.h"
#include "base/diagnostics.h"

namespace kztr {

namespace {

constexpr std::string_view kSilentLetters = "IMOPSVX";

// The time signatures the compiler knows, as numerator and denominator nibbles.
constexpr uint8_t kTimeCodes[] = {0x14, 0x24, 0x34, 0x44, 0x38, 0x68, 0x98};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void applyItem(CompilerState& st, std::string_view item) {
  if (item.size() < 2 || item[1] != '=') {
    reportBar(st, "equal sign missing in parameter", 0);
    return;
  }
  if (item.size() == 2) {
    reportBar(st, "parameter value not specified", 0);
    return;
  }
  std::string_view value = item.substr(2);
  char letter = upper(item[0]);
  if (letter == '1') {
    setKey(st, value);
  } else if (letter == 'T') {
    setTimeSignature(st, value);
  } else if (letter == 'R') {
    selectStyle(st, value);
  } else if (kSilentLetters.find(letter) == std::string_view::npos) {
    reportBar(st, "unknown parameter char", item[0]);
  }
}

}  // namespace

void applyBarParameters(CompilerState& st, std::string& list) {
  std::string_view rest = list;
  for (std::size_t comma = rest.find(','); comma != std::string_view::npos;
       comma = rest.find(',')) {
    std::string_view item = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    applyItem(st, item);
  }
}

int8_t readKey(std::string_view value, int8_t key, std::string& refused) {
  int8_t letter = 0;
  int8_t accidental = 0;
  bool accidentalSeen = false;
  for (char c : value) {
    if (c == '>') break;
    int8_t number = letterNumber(c);
    if (number != 0 && letter == 0) {
      letter = number;
    } else if ((c == '#' || c == '@') && !accidentalSeen) {
      accidental = c == '#' ? 1 : -1;
      accidentalSeen = true;
    } else {
      refused += c;
    }
  }
  return letter != 0 ? static_cast<int8_t>(letter + accidental) : key;
}

void setKey(CompilerState& st, std::string_view value) {
  std::string refused;
  st.key = readKey(value, st.key, refused);
  for (char c : refused) reportBar(st, "invalid/duplicated tronic character", c);
}

// The numerator and denominator are read as digits and matched as one byte: numerator in
// the high nibble, kept to eight bits, denominator or-ed in. The ticks come from the
// numerator as read.
void setTimeSignature(CompilerState& st, std::string_view value) {
  if (value.size() < 2 || value[1] != '/') {
    reportBar(st, "\"/\" missing in time signature", 0);
    return;
  }
  char first = value[0];
  char third = value.size() > 2 ? value[2] : '\0';
  // Only digits form a code: another character would match a known code by its low four
  // bits and give an absurd bar length (`T=C/4` would count 456 ticks).
  bool digits = first >= '0' && first <= '9' && third >= '0' && third <= '9';
  int numerator = digits ? first - '0' : 0;
  auto code = static_cast<uint8_t>(digits ? (numerator << 4) | (third - '0') : 0);
  bool known = false;
  for (uint8_t knownCode : kTimeCodes) known = known || (digits && code == knownCode);
  if (!known) {
    reportBar(st, "time signature error", 0);
    return;
  }
  st.barTicks = (code & 0x0F) == 8 ? kEighthTicks * numerator : kQuarterTicks * numerator;
}


}  // namespace kztr
