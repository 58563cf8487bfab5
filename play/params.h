// The player's reading of bar parameter groups: the items of a group, the key value and
// the numbers of the sound parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kztr {

// The items of the text between '[' and ']', spaces dropped, as the compiler splits them.
std::vector<std::string> groupItems(std::string_view group);
// The key after every `1=` in the complete groups of a bar text, starting from `key`;
// `found` tells whether the text held one.
int8_t keyAfterBar(std::string_view bar, int8_t key, bool& found);
// A whole decimal number with an optional sign, or nothing.
std::optional<int> readNumber(std::string_view value);
// The bar length of a time signature value n/d that the compiler knows; 0 for any other.
int meterTicks(std::string_view value);

}  // namespace kztr
