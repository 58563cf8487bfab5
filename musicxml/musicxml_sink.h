// The MusicXML output: the events of a performance as a MusicXML 4.0 partwise score, which
// notation programs open to show, print and edit the arrangement: a part for every voice
// that has notes (the four chord voices make one part), a measure for each bar, the voices'
// key signatures, the piece's time signatures and tempo, note values with dots, ties and
// triplets, rests, and the chord symbols above the melody.
#pragma once

#include <deque>
#include <string>

#include "base/kztr.h"
#include "musicxml/parts.h"
#include "musicxml/records.h"
#include "musicxml/score_writer.h"
#include "outputs/sink.h"
#include "outputs/spool.h"

namespace kztr {

// A part's measures need what came before and after them (which voices have notes, the
// drums struck, the clef their pitches call for), and a part is written whole before the
// next one: so the events are kept as records in spools as they come, with a few figures of
// each voice, and the score is written measure by measure from them at the end, with only
// what the next measures need in memory.
class MusicXmlSink : public Sink {
 public:
  explicit MusicXmlSink(SpoolMaker makeSpool = memorySpool) : makeSpool_(std::move(makeSpool)) {}
  void pieceStart(const PieceStartEvent& e) override;
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void chord(const ChordEvent& e) override;
  void lyric(const LyricEvent& e) override;
  void flush(const FlushEvent& e) override;
  // Writes the score into memory: bytes() holds it.
  void pieceEnd(const PieceEndEvent& e) override;

  // After pieceEnd: the score and what it holds.
  const std::string& bytes() const { return bytes_; }
  const MusicXmlSummary& summary() const { return summary_; }

  // In place of pieceEnd, for a score written elsewhere: takes in the end of the piece ...
  void endPiece(const PieceEndEvent& e);
  // ... and then writes the whole score to `out`, and summary() tells what it holds. False
  // when a spool could not be written or read back, or the file written.
  bool writeTo(OutputFile& out);

 private:
  // The record of an event, made in one string whose room is kept from one event to the next.
  std::string& newRecord() {
    record_.clear();
    return record_;
  }

  SpoolMaker makeSpool_;
  std::string record_;               // the record being made
  std::string title_;                // "" for none
  MusicXmlRecords bars_;             // the measures in order
  MusicXmlRecords meters_;           // in order of ticks
  MusicXmlRecords tempos_;           // in order of ticks
  MusicXmlRecords chords_;           // the chord symbols, in order
  MusicXmlVoicesSeen voices_;        // by voice number; 0 is unused
  std::deque<BarEvent> recentBars_;  // the bars a chord may still name
  int firstRecentBar_ = 0;           // the number of recentBars_.front()
  int barCount_ = 0;                 // bars come so far
  std::string bytes_;                // the score, at the end
  MusicXmlSummary summary_;
};

// The MusicXML file of a run: the records wait in scratch files of the file layer, so that
// memory does not grow with the piece; at the end of the piece the file is written through
// the file layer and a line tells what it holds. A file that cannot be created or written is
// fatal, and no partial file is left.
class MusicXmlFileSink : public MusicXmlSink {
 public:
  MusicXmlFileSink(CompilerState& st, std::string name);
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  CompilerState& st_;
  std::string name_;  // the file to write
};

}  // namespace kztr
