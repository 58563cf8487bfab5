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
// When `minor` is given (`.minor`), a `6=` names a minor key, as the compiler reads it, and
// `*minor` follows whether the key in force is minor.
int8_t keyAfterBar(std::string_view bar, int8_t key, bool& found, int8_t* fifths = nullptr,
                   bool* minor = nullptr);
// A whole decimal number with an optional sign, or nothing.
std::optional<int> readNumber(std::string_view value);

}  // namespace kztr
