// The bars of a score line: the texts between its separators after the first one. The
// compiler's bar cursors and the player cut lines with this one procedure, so that both see
// the same bars.
#pragma once

#include <cstddef>
#include <string_view>

namespace kztr {

// Where the bars of a line start: just after its first separator (the end without one).
std::size_t firstBarPosition(std::string_view text);
// Moves `cursor` past a run of separators to where the next bar starts; false, with the
// cursor at the end of the text, when no bar is left.
bool findBar(std::string_view text, std::size_t& cursor);
// Takes the bar at or after `cursor`: a run of separators is skipped and the bar ends at the
// next separator or at the end of the text; the cursor is left on that end. Returns false,
// with the cursor at the end of the text, when no bar is left.
bool takeBar(std::string_view text, std::size_t& cursor, std::string_view& bar);
// Where the bar that starts at `start` of `text` begins for a reader: its first character
// that is no space, or `start` when it holds only spaces.
std::size_t barStart(std::string_view text, std::size_t start);

}  // namespace kztr
