// squeezeBefore in one left-to-right pass over the text itself: a run of spaces is kept back
// until the character after it shows whether it stands before `character`. Only deletions
// happen, so the text is compacted in place; a text with nothing to delete is left alone.
#include "base/text.h"

namespace kztr {

namespace {

// Where the first run of spaces that will be deleted (or, for a space, shortened) starts,
// or the text's size when there is none.
std::size_t firstChange(const std::string& text, char character) {
  if (character == ' ') {
    std::size_t at = text.find("  ");
    return at == std::string::npos ? text.size() : at;
  }
  for (std::size_t at = text.find(character); at != std::string::npos;
       at = text.find(character, at + 1)) {
    if (at == 0 || text[at - 1] != ' ') continue;
    std::size_t start = at - 1;
    while (start > 0 && text[start - 1] == ' ') --start;
    return start;
  }
  return text.size();
}

}  // namespace

void squeezeBefore(std::string& text, char character) {
  const std::size_t size = text.size();
  std::size_t i = firstChange(text, character);
  if (i == size) return;
  std::size_t out = i;
  while (i < size) {
    if (text[i] != ' ') {
      text[out++] = text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < size && text[end] == ' ') ++end;
    if (character == ' ') {
      text[out++] = ' ';  // every run before a space shrinks to its last space
    } else if (end == size || text[end] != character) {
      for (; i < end; ++i) text[out++] = ' ';
    }
    i = end;
  }
  text.resize(out);
}

}  // namespace kztr
