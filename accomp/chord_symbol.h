// The chord symbol parser: one chord symbol per beat from the current chord bar.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// Reads the next symbol at st.chordPos in st.chordBar; returns the root and gives the type.
int parseChordSymbol(CompilerState& st, uint8_t& type);

}  // namespace kztr
