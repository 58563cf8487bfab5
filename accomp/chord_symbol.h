// The chord symbol parser: one chord symbol per beat from the current chord bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/kztr.h"

namespace kztr {

// Reads the next symbol at st.chordPos in st.chordBar; returns the root and gives the type.
int parseChordSymbol(CompilerState& st, uint8_t& type);
// Where the symbol that parseChordSymbol would read from `position` of `bar` ends, without
// reading it: what follows the symbols that the beats of a bar take is never heard.
std::size_t skipChordSymbol(std::string_view bar, std::size_t position, bool relativeChords);

}  // namespace kztr
