// Cutting a score line into bars. A ';' after the first separator is no comment mark here:
// what follows it is counted and accompanied like any other bar text.
#include "score/bars.h"

#include "base/kztr.h"

namespace kztr {

std::size_t firstBarPosition(std::string_view text) {
  std::size_t separator = findSeparator(text);
  return separator == std::string_view::npos ? text.size() : separator + 1;
}

bool takeBar(std::string_view text, std::size_t& cursor, std::string_view& bar) {
  std::size_t start = skipSeparators(text, cursor);
  if (start == std::string_view::npos) {
    cursor = text.size();
    return false;
  }
  std::size_t stop = findSeparator(text, start);
  if (stop == std::string_view::npos) stop = text.size();
  bar = text.substr(start, stop - start);
  cursor = stop;
  return true;
}

std::size_t barStart(std::string_view text, std::size_t start) {
  for (std::size_t i = start; i < text.size() && !isSeparator(text[i]); ++i) {
    if (text[i] != ' ') return i;
  }
  return start;
}

}  // namespace kztr
