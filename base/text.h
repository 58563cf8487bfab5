// squeezeBefore: the text tool that deletes the spaces standing in front of a character.
#pragma once

#include <string>

namespace kztr {

// Deletes, in place, every run of spaces that stands directly before an occurrence of
// `character`. With a space as the character, every run of spaces becomes one space.
void squeezeBefore(std::string& text, char character);

}  // namespace kztr
