// The bass generator: M11 and M12.
#pragma once

#include <cstdint>

#include "base/kztr.h"

namespace kztr {

// The note of a pattern degree counted from 0 over the chord of `root` and `chordType`, in
// its major or minor scale, written to M11 and M12 with each voice's octave marks, into room
// that the caller has made on both bass voices (kMaxStepChars): the bar filler's notes.
void writeBassNote(GeneratedVoices& voices, int8_t root, int degree, uint8_t chordType);
// A pattern letter: the bass voices' levels set the other way round from the start of the run.
void resetBassLevels(GeneratedVoices& voices);

}  // namespace kztr
