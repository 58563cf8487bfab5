// The player's reading of bar parameter groups. The compiler has carried out the key, the
// time signature and the style of the master line; the player reads the same groups again,
// in every voice, for what they mean to the sound.
#include "play/params.h"

#include "bar/params.h"
#include "base/kztr.h"

namespace kztr {

std::vector<std::string> groupItems(std::string_view group) {
  std::vector<std::string> items(1);
  for (char c : group) {
    if (c == ',') {
      items.emplace_back();
    } else if (c != ' ') {
      items.back() += c;
    }
  }
  return items;
}

int8_t keyAfterBar(std::string_view bar, int8_t key, bool& found) {
  found = false;
  for (std::size_t open = bar.find('['); open != std::string_view::npos;
       open = bar.find('[', open + 1)) {
    std::size_t close = bar.find(']', open);
    if (close == std::string_view::npos) break;
    for (const std::string& item : groupItems(bar.substr(open + 1, close - open - 1))) {
      if (item.size() < 3 || item[0] != '1' || item[1] != '=') continue;
      std::string refused;
      key = readKey(std::string_view(item).substr(2), key, refused);
      found = true;
    }
    open = close;
  }
  return key;
}

std::optional<int> readNumber(std::string_view value) {
  bool negative = false;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  // Four digits are more than any parameter takes; more could not be held.
  if (value.empty() || value.size() > 4) return std::nullopt;
  int number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return negative ? -number : number;
}

int meterTicks(std::string_view value) {
  struct Meter {
    char numerator, denominator;
  };
  constexpr Meter kKnown[] = {{'1', '4'}, {'2', '4'}, {'3', '4'}, {'4', '4'},
                              {'3', '8'}, {'6', '8'}, {'9', '8'}};
  if (value.size() < 3 || value[1] != '/') return 0;
  for (Meter m : kKnown) {
    if (value[0] != m.numerator || value[2] != m.denominator) continue;
    int beat = m.denominator == '8' ? kEighthTicks : kQuarterTicks;
    return beat * (m.numerator - '0');
  }
  return 0;
}

}  // namespace kztr
