// The score reader: counts the score file's lines with its line counter, then gives the
// compile their texts as it reaches them.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"

namespace kztr {

// Reads the file `name` (the run's names are upper-cased already; runNames) and sets up
// st.reader.score, whose lines the compile then reads from the file as it reaches them.
// Returns true when the score holds lines and the read succeeded. Prints the counter and the
// reader's messages.
bool readScore(CompilerState& st, const std::string& name);
// Reads the score to its end and releases it: the run ends (FatalError) when the file is not
// the one counted, changed since or cut short.
void endScore(CompilerState& st);
// A score of the lines given, held in memory.
ScoreList heldScore(const std::vector<std::string>& lines);

}  // namespace kztr
