// The MusicXML writer: a performance as a MusicXML 4.0 partwise score, which notation
// programs open to show, print and edit the arrangement, and its writing through the file
// layer.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/timing.h"

namespace kztr {

// What a MusicXML file holds, for the line that tells the user what was written.
struct MusicXmlSummary {
  int parts = 0;
  int measures = 0;
  int chords = 0;  // chord symbols written
};

// The score: a part for every voice that has notes (the four chord voices make one part),
// a measure for each slot of the master voice, the voices' key signatures, the piece's
// time signatures and tempo, note values with dots, ties and triplets, rests, and the chord
// changes above the melody.
std::string musicXmlFile(const PlayScore& score, const Performance& perf,
                         const std::vector<ChordChange>& chords, MusicXmlSummary& summary);
// The MusicXML file beside a THM file: its name with ".musicxml" in place of ".THM".
std::string musicXmlNameFor(const std::string& thmName);

}  // namespace kztr
