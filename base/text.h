// Small text helpers: squeezeBefore, which deletes the spaces standing in front of a
// character, and ASCII lower-casing.
#pragma once

#include <string>
#include <string_view>

namespace kztr {

// Deletes, in place, every run of spaces that stands directly before an occurrence of
// `character`. With a space as the character, every run of spaces becomes one space.
void squeezeBefore(std::string& text, char character);

// The text with the letters A to Z lower-cased; other bytes stay as they are.
std::string asciiLower(std::string_view text);

}  // namespace kztr
