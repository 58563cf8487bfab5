// A whole performance handed to the outputs as the events of a performed piece: every
// change and note in time order, then one flush and the end of the piece.
#pragma once

#include <vector>

#include "outputs/sink.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

// Sends the piece to `out`: its start, then the events of each tick in order (at one tick
// the measure that opens there, the time signature, the tempo, the key of the piece, the
// chord symbol, then voice by voice its settings, its key and its notes, each in the order
// the performance gives them), a flush up to the end and the end of the piece. `slots` are
// the measures; `chords` the chord symbols above them.
void replayPerformance(const Performance& perf, const std::vector<PlaySlot>& slots,
                       const std::vector<ChordChange>& chords, Sink& out);
// The events of a stretch of the piece, in time order as above, without start, flush or end:
// `slots` are the measures from number `slotBase` on; chords of other measures are left out.
// The lists of `perf` are in order of ticks; a voice's settings too.
void sendPerformed(const Performance& perf, const std::vector<PlaySlot>& slots,
                   std::size_t slotBase, const std::vector<ChordChange>& chords, Sink& out);

}  // namespace kztr
