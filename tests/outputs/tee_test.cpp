// The fan-out: each output sees every event, in the order the outputs were added, whether
// there is one output or several, and an output added later sees the events from then on.
#include "outputs/tee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr {
namespace {

// Writes each event it is handed into a log shared with other outputs, as "name:event".
class LogSink : public Sink {
 public:
  LogSink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void pieceStart(const PieceStartEvent&) override { add("pieceStart"); }
  void bar(const BarEvent&) override { add("bar"); }
  void note(const NoteEvent&) override { add("note"); }
  void setting(const SettingEvent&) override { add("setting"); }
  void key(const KeyEvent&) override { add("key"); }
  void meter(const MeterEvent&) override { add("meter"); }
  void tempo(const TempoEvent&) override { add("tempo"); }
  void chord(const ChordEvent&) override { add("chord"); }
  void lyric(const LyricEvent&) override { add("lyric"); }
  void flush(const FlushEvent&) override { add("flush"); }
  void pieceEnd(const PieceEndEvent&) override { add("pieceEnd"); }

 private:
  void add(const char* event) { log_.push_back(name_ + ":" + event); }
  std::string name_;
  std::vector<std::string>& log_;
};

// One event of each kind, in the order of the interface.
void sendEach(Sink& sink) {
  sink.pieceStart(PieceStartEvent{});
  sink.bar(BarEvent{});
  sink.note(NoteEvent{});
  sink.setting(SettingEvent{});
  sink.key(KeyEvent{});
  sink.meter(MeterEvent{});
  sink.tempo(TempoEvent{});
  sink.chord(ChordEvent{});
  sink.lyric(LyricEvent{});
  sink.flush(FlushEvent{});
  sink.pieceEnd(PieceEndEvent{});
}

const std::vector<std::string> kEvents = {"pieceStart", "bar",   "note",    "setting",
                                          "key",        "meter", "tempo",   "chord",
                                          "lyric",      "flush", "pieceEnd"};

TEST(TeeSink, EveryOutputSeesEveryEventInTheOrderTheyWereAdded) {
  for (int outputs = 0; outputs <= 3; ++outputs) {
    std::vector<std::string> log;
    std::vector<LogSink> sinks;
    sinks.reserve(3);
    TeeSink tee;
    for (int i = 0; i < outputs; ++i) tee.add(sinks.emplace_back(std::string(1, 'A' + i), log));
    sendEach(tee);
    std::vector<std::string> want;
    for (const std::string& event : kEvents) {
      for (int i = 0; i < outputs; ++i) want.push_back(std::string(1, 'A' + i) + ":" + event);
    }
    EXPECT_EQ(log, want) << outputs << " outputs";
  }
}

TEST(TeeSink, AnOutputAddedToALoneOneSeesTheEventsFromThenOn) {
  std::vector<std::string> log;
  LogSink first("A", log);
  LogSink second("B", log);
  TeeSink tee;
  tee.add(first);
  tee.note(NoteEvent{});
  tee.add(second);
  tee.note(NoteEvent{});
  tee.flush(FlushEvent{});
  EXPECT_EQ(log, (std::vector<std::string>{"A:note", "A:note", "B:note", "A:flush", "B:flush"}));
}

}  // namespace
}  // namespace kztr
