// A whole performance replayed into the MusicXML output, kept in memory.
#include "play/musicxml.h"

#include "play/replay.h"

namespace kztr {

std::string musicXmlFile(const PlayScore& score, const Performance& perf,
                         const std::vector<ChordChange>& chords, MusicXmlSummary& summary) {
  MusicXmlSink sink;
  replayPerformance(perf, score.slots, chords, sink);
  summary = sink.summary();
  return sink.bytes();
}

std::string musicXmlNameFor(const std::string& thmName) {
  std::size_t dot = thmName.rfind('.');
  return thmName.substr(0, dot) + ".musicxml";
}

}  // namespace kztr
