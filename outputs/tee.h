// A fan-out: one stream of events handed to several outputs, each in the order they were
// added, so that one performance writes every file a run asks for.
#pragma once

#include <vector>

#include "outputs/sink.h"

namespace kztr {

class TeeSink : public Sink {
 public:
  // Adds an output; it must outlive the tee. Outputs see each event in the order added.
  void add(Sink& sink) { sinks_.push_back(&sink); }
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
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  std::vector<Sink*> sinks_;  // the outputs, in the order they were added
};

}  // namespace kztr
