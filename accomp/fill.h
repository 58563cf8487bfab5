// The bar filler shared by the three generators: pattern tokens, duration marks, dots,
// rests and the closing '|'.
#pragma once

#include <string>

#include "kztr.h"

namespace kztr {

void fillBar(CompilerState& st, PatternKind kind, bool styleLoaded, bool relativeChords, int count,
             int8_t key);
char nextPatternToken(CompilerState& st, PatternKind kind);
void markDuration(CompilerState& st, PatternKind kind, int ticks);
void fillRests(CompilerState& st, int voice, int ticks);

}  // namespace kztr
