// The MusicXML output: the events of a performance as a MusicXML 4.0 partwise score, which
// notation programs open to show, print and edit the arrangement: a part for every voice
// that has notes (the four chord voices make one part), a measure for each bar, the voices'
// key signatures, the piece's time signatures and tempo, note values with dots, ties and
// triplets, rests, and the chord symbols above the melody.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
#include "outputs/spool.h"

namespace kztr {

// What a MusicXML file holds, for the line that tells the user what was written.
struct MusicXmlSummary {
  int parts = 0;
  int measures = 0;
  int chords = 0;  // chord symbols written
};

// Records of one kind (the bars, the notes of a voice, ...) kept in a spool in the order they
// come, and read back in that order when the score is written.
class MusicXmlRecords {
 public:
  // Adds a record; records wait in memory until enough have come to go to the spool together.
  void add(const SpoolMaker& makeSpool, std::string_view bytes);
  // Sends every record that waits to the spool.
  void spill(const SpoolMaker& makeSpool);
  bool failed() const { return failed_; }
  // The records spilled, nullptr when none were; and those that wait after them.
  Spool* spool() const { return spool_.get(); }
  std::string_view waiting() const { return pending_; }

 private:
  std::unique_ptr<Spool> spool_;  // nullptr until the first spill, or when none could be made
  std::string pending_;           // records not yet in the spool
  bool failed_ = false;           // a spool could not be made, or lost records
};

// What the sink knows of one voice while the piece plays.
struct MusicXmlVoiceSeen {
  uint64_t notes = 0;                         // notes played
  int64_t pitchSum = 0;                       // the sum of their note numbers, for the clef
  std::vector<int> drums;                     // a drum voice: the note numbers struck, in order
  std::array<std::optional<int>, 3> atStart;  // the last 'I', 'V' and 'P' given at tick 0
  MusicXmlRecords noteRecords;                // its notes, in the order they start
  MusicXmlRecords lyricRecords;               // its words, in order of ticks
  MusicXmlRecords keyRecords;                 // its keys, in order of ticks
  MusicXmlRecords settingRecords;             // its settings, in order of ticks
};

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
  std::string record_;                                     // the record being made
  std::string title_;                                      // "" for none
  MusicXmlRecords bars_;                                   // the measures in order
  MusicXmlRecords meters_;                                 // in order of ticks
  MusicXmlRecords tempos_;                                 // in order of ticks
  MusicXmlRecords chords_;                                 // the chord symbols, in order
  std::array<MusicXmlVoiceSeen, kMaxVoiceId + 1> voices_;  // by voice number; 0 is unused
  std::deque<BarEvent> recentBars_;                        // the bars a chord may still name
  int firstRecentBar_ = 0;                                 // the number of recentBars_.front()
  int barCount_ = 0;                                       // bars come so far
  std::string bytes_;                                      // the score, at the end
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
