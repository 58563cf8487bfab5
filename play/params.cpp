// The player's reading of bar parameter groups. The compiler has carried out the key, the
// time signature and the style of the master line; the player reads the same groups again,
// in every voice, for what they mean to the sound.
#include "play/params.h"

#include <string>

#include "bar/params.h"

namespace kztr {

namespace {

// One item of a group: a key, and whether it was one.
bool readKeyItem(std::string_view item, int8_t& key, int8_t* fifths, bool* minor) {
  if (item.size() < 3 || item[1] != '=') return false;
  std::vector<std::size_t> refused;
  if (minor != nullptr && isMinorKeyItem(item)) {
    int8_t tonic = readKey(item.substr(2), 0, refused);
    if (tonic == 0) return false;
    key = relativeMajor(tonic);
    if (fifths != nullptr) *fifths = minorKeyFifths(item.substr(2), *fifths);
    *minor = true;
    return true;
  }
  if (item[0] != '1') return false;
  key = readKey(item.substr(2), key, refused);
  if (fifths != nullptr) *fifths = keyFifths(item.substr(2), *fifths);
  if (minor != nullptr) *minor = false;
  return true;
}

}  // namespace

int8_t keyAfterBar(std::string_view bar, int8_t key, bool& found, int8_t* fifths, bool* minor) {
  found = false;
  for (std::size_t open = bar.find('['); open != std::string_view::npos;
       open = bar.find('[', open + 1)) {
    std::size_t close = bar.find(']', open);
    if (close == std::string_view::npos) break;
    std::string list = parameterList(bar.substr(open + 1, close - open - 1));
    for (std::string_view item : parameterItems(list)) {
      if (readKeyItem(item, key, fifths, minor)) found = true;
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

}  // namespace kztr
