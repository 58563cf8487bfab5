// The rhythm generator: the rhythm patterns copied to M10 with their durations rewritten as
// group marks and cut to the bar. It reads no chord symbols.
#include "accomp/rhythm.h"

#include "accomp/fill.h"
#include "accomp/voices.h"

namespace kztr {

void rhythmTokenAction(CompilerState& st, char c) {
  appendVoice(st, kM10, c, 1);
}

void generateRhythm(CompilerState& st, bool styleLoaded, bool relativeChords, int count,
                    int8_t key) {
  fillBar(st, kRhythm, styleLoaded, relativeChords, count, key);
}

}  // namespace kztr
