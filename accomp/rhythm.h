// The rhythm generator: M10.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

void generateRhythm(CompilerState& st, bool styleLoaded, bool relativeChords, int count,
                    int8_t key);
// What a rhythm pattern character does: it is copied to M10 as written.
void rhythmTokenAction(CompilerState& st, char c);

}  // namespace kztr
