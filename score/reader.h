// The score reader: loads the whole score file into a ScoreList, with its line counter.
#pragma once

#include <string>

#include "base/kztr.h"

namespace kztr {

// Upper-cases `name` in place, reads the file into st.score and returns true when the score
// holds lines and the read succeeded. Prints the counter and the reader's messages.
bool readScore(CompilerState& st, std::string& name);
// Releases the score.
void freeScore(CompilerState& st);

}  // namespace kztr
