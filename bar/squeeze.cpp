// squeezeBefore in one left-to-right pass: a run of spaces is kept back until the character
// after it shows whether it stands before `character`.
#include "bar/squeeze.h"

namespace kztr {

void squeezeBefore(std::string& text, char character) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != ' ') {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] == ' ') ++end;
    bool before = end < text.size() ? text[end] == character : false;
    if (character == ' ') {
      out += ' ';  // every run before a space shrinks to its last space
    } else if (!before) {
      out.append(end - i, ' ');
    }
    i = end;
  }
  text.swap(out);
}

}  // namespace kztr
