// A whole performance as a MusicXML score in memory, as the MusicXML output writes it.
#pragma once

#include <string>
#include <vector>

#include "musicxml/musicxml_sink.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

// The score of a performance: a measure for each slot, the chord changes above the melody.
std::string musicXmlFile(const PlayScore& score, const Performance& perf,
                         const std::vector<ChordChange>& chords, MusicXmlSummary& summary);
// The MusicXML file beside a THM file: its name with ".musicxml" in place of ".THM".
std::string musicXmlNameFor(const std::string& thmName);

}  // namespace kztr
