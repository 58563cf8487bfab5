// A whole performance replayed into the MIDI output, written into memory.
#include "play/midi.h"

#include <algorithm>

#include "play/replay.h"

namespace kztr {

int64_t performanceMicroseconds(const Performance& perf) {
  int64_t total = 0;
  for (std::size_t i = 0; i < perf.tempos.size(); ++i) {
    PieceTick from = std::min(perf.tempos[i].tick, perf.endTick);
    PieceTick to =
        i + 1 < perf.tempos.size() ? std::min(perf.tempos[i + 1].tick, perf.endTick) : perf.endTick;
    int64_t us = 60000000 / perf.tempos[i].quartersPerMinute;
    total += (to - from) * us / kQuarterTicks;
  }
  return total;
}

std::string midiFile(const Performance& perf, MidiSummary& summary) {
  MidiSink sink;
  replayPerformance(perf, {}, {}, sink);
  summary = sink.summary();
  StringOutput out;
  if (!summary.fits || !sink.writeTo(out)) return "";
  return std::move(out.bytes);
}

}  // namespace kztr
