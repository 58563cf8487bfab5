// Cutting a score line into bars. A ';' after the first separator is no comment mark here:
// what follows it is counted and accompanied like any other bar text.
#include "score/bars.h"

#include "base/kztr.h"

namespace kztr {

std::size_t firstBarPosition(std::string_view text) {
  std::size_t separator = findSeparator(text);
  return separator == std::string_view::npos ? text.size() : separator + 1;
}

bool findBar(std::string_view text, std::size_t& cursor) {
  std::size_t start = cursor;
  while (start < text.size() && isSeparator(text[start])) ++start;
  cursor = start;
  return start < text.size();
}

// Bars are short: a plain loop finds their end sooner than a library search would start.
bool takeBar(std::string_view text, std::size_t& cursor, std::string_view& bar) {
  if (!findBar(text, cursor)) return false;
  std::size_t stop = cursor;
  while (stop < text.size() && !isSeparator(text[stop])) ++stop;
  bar = text.substr(cursor, stop - cursor);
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
