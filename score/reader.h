// The score reader: loads the whole score file into a ScoreList, with its line counter.
#pragma once

#include <string>

#include "base/kztr.h"

namespace kztr {

// Reads the file `name` (the run's names are upper-cased already; runNames) into st.reader.score
// and returns true when the score holds lines and the read succeeded. Prints the counter and the
// reader's messages.
bool readScore(CompilerState& st, const std::string& name);
// Releases the score.
void freeScore(ScoreReader& reader);

}  // namespace kztr
