// Style search: where a style that `R=` names is looked for, and the listing of the style
// library for `--styles`.
#pragma once

#include <string>
#include <vector>

#include "base/files.h"
#include "base/kztr.h"

namespace kztr {

// The paths tried for a style file name, in order: the name itself (the current folder),
// then the name in the score's folder, in the style library and in each KZTR_STYLES folder.
// A name that starts at the root is tried as it stands only.
std::vector<std::string> stylePaths(const StylePlaces& places, const ScoreReader& reader,
                                    const std::string& name);
// Reads the file from the first of stylePaths under which something stands: only a place
// without the name lets the search go on, so a style file that is there but cannot be
// opened or read is reported, never passed over. kNotFound when no place has the name.
// `found`, when given, receives the path of the file as found on disk.
ReadStatus readStyleText(CompilerState& st, const std::string& name, std::string& contents,
                         std::string* found = nullptr);
// The first comment line of a style's text, without its ';' and the blanks around it; ""
// when the text has no comment line.
std::string styleSummary(std::string contents);
// Prints the styles of the library, then those of each KZTR_STYLES folder, one line each
// with its summary. Returns the exit status: 1 when there is no library.
int listStyles(CompilerState& st);

}  // namespace kztr
