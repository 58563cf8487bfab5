// The words under the melody (`.lyrics`), timed to the notes of the master voice.
#pragma once

#include <vector>

#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

// The syllables of the score's lyrics lines, each at the master note it is sung on: one
// syllable for each note 1 to 7 that no '~' ties into, `_` a note the syllable before holds,
// `*` a note without one, a syllable ending in '-' (or a lone '-' after it) joined to the next.
std::vector<TimedLyric> timeLyrics(const PlayScore& score);
// The syllables of one lyrics line at the notes of `master`, the last master line of its
// block, appended to `out` as they are sung (`voice` the master voice).
void timeLyricLine(const PlayLine& master, const PlayLyricLine& words, int voice,
                   std::vector<TimedLyric>& out);

}  // namespace kztr
