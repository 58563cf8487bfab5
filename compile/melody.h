// The master line's notes as the notation beyond the plain language sees them: ties (`.ties`)
// are checked across bar lines, a pickup (`.pickup`) and the bar that completes it are
// excused from the length check, and the words of a lyrics line (`.lyrics`) are fitted to
// the notes that take a syllable.
#pragma once

#include <string_view>

#include "bar/count.h"
#include "base/kztr.h"

namespace kztr {

// Walks the notes of a counted master bar (its normalised text): under `.ties` a '~' must
// follow a note and lead to the same note (digit, accidental, no octave mark between), and
// is reported otherwise. Returns how many notes of the bar take a syllable: the notes 1 to 7
// that no '~' ties into.
int walkMelodyNotes(CompilerState& st, std::string_view bar);
// A new block: no bar of it counted yet.
void startMelodyBlock(MelodyNotes& notes);
// Whether a bar of the wrong length is a pickup under `.pickup`: the first bar of a block
// that counts, shorter than the time signature, or the last bar of a block when it and the
// last pickup before it make one bar (a tune's last bar, after blocks of full bars). Called
// for every bar of the block, in order.
bool pickupExcuses(CompilerState& st, const BarCount& bar);
// Holds the words of the lyrics lines' next bars against the notes of the master bar that
// take a syllable, and warns about a bar whose words do not fit.
void fitLyrics(CompilerState& st, int notes);

}  // namespace kztr
