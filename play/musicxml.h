// The MusicXML writer: a performance as a MusicXML 4.0 partwise score, which notation
// programs open to show, print and edit the arrangement, and its writing through the file
// layer.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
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
// The MusicXML file of a run: the events are gathered into a performance and written as a
// score at the end of the piece, with a line telling what it holds. A file that cannot be
// created or written is fatal, and no partial file is left.
class MusicXmlFileSink : public Sink {
 public:
  MusicXmlFileSink(CompilerState& st, std::string name) : st_(st), name_(std::move(name)) {}
  void pieceStart(const PieceStartEvent& e) override;
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void chord(const ChordEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  CompilerState& st_;
  std::string name_;                 // the file to write
  PlayScore score_;                  // the measures, as slots
  Performance perf_;                 // what was played
  std::vector<ChordChange> chords_;  // the chord symbols
};

// The MusicXML file beside a THM file: its name with ".musicxml" in place of ".THM".
std::string musicXmlNameFor(const std::string& thmName);

}  // namespace kztr
