// Style files: reading NAME.BCD into the bass, chord and rhythm pattern lists.
#pragma once

#include <string>

#include "kztr.h"

namespace kztr {

// Selects the style of a file name, or no style for a name beginning with '0'.
void loadStyle(CompilerState& st, std::string name);
// Reads the file into the lists that exist.
void readStyleFile(CompilerState& st, const std::string& name);
// Drops the comment, turns control characters into spaces, drops leading spaces.
void cleanStyleLine(std::string& line);

}  // namespace kztr
