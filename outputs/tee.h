// A fan-out: one stream of events handed to several outputs, each in the order they were
// added, so that one performance writes every file a run asks for.
#pragma once

#include <vector>

#include "outputs/sink.h"

namespace kztr {

class TeeSink : public Sink {
 public:
  // Adds an output; it must outlive the tee. Outputs see each event in the order added.
  void add(Sink& sink) {
    sinks_.push_back(&sink);
    only_ = sinks_.size() == 1 ? &sink : nullptr;
  }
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
  // The loop over several outputs, apart, so that the call to a lone one stays a jump.
  template <typename Event>
  [[gnu::noinline]] void each(void (Sink::*handle)(const Event&), const Event& e);
  std::vector<Sink*> sinks_;  // the outputs, in the order they were added
  Sink* only_ = nullptr;      // the output when there is just one: it is called directly
};

}  // namespace kztr
