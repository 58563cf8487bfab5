// The player's reading of bar parameter groups: the key in force after a bar and the numbers
// of the sound parameters. Items are read by the compiler's parameter-item reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kztr {

// The key after every `1=` in the complete groups of a bar text, starting from `key`;
// `found` tells whether the text held one. When `fifths` is given, it follows the key
// signature as the keys are spelled (keyFifths).
int8_t keyAfterBar(std::string_view bar, int8_t key, bool& found, int8_t* fifths = nullptr);
// A whole decimal number with an optional sign, or nothing.
std::optional<int> readNumber(std::string_view value);

}  // namespace kztr
