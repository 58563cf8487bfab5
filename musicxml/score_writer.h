// Writing the whole score from the records: the header and the part list, then each part
// measure by measure, with only what the next measures need in memory; the bytes go to the
// file in large pieces as they are made.
#pragma once

#include <string_view>

#include "base/files.h"
#include "musicxml/parts.h"
#include "musicxml/records.h"

namespace kztr {

// What a MusicXML file holds, for the line that tells the user what was written.
struct MusicXmlSummary {
  int parts = 0;     // parts written
  int measures = 0;  // measures of each part
  int chords = 0;    // chord symbols written
};

namespace musicxml {

// What a score is written from.
struct ScoreSources {
  std::string_view title;            // "" for none
  const MusicXmlRecords& bars;       // the measures in order
  int barCount = 0;                  // 0 for a piece without bars, which has one empty measure
  const MusicXmlRecords& meters;     // in order of ticks
  const MusicXmlRecords& tempos;     // in order of ticks
  const MusicXmlRecords& chords;     // the chord symbols, in order
  const MusicXmlVoicesSeen& voices;  // by voice number
};

// Writes the score to `out` and tells in `summary` what it holds; false when a spool could
// not be read back or the file written.
bool writeScore(const ScoreSources& from, OutputFile& out, MusicXmlSummary& summary);

}  // namespace musicxml

}  // namespace kztr
