// The fan-out: every event goes to each output in turn. A lone output is called straight
// from the event's function, with no loop around it.
#include "outputs/tee.h"

namespace kztr {

// Calling through a pointer to a virtual member still dispatches on the object, so each output's
// own override runs. With no outputs the loop does nothing.
template <typename Event>
void TeeSink::each(void (Sink::*handle)(const Event&), const Event& e) {
  for (Sink* s : sinks_) (s->*handle)(e);
}

// only_ is null both with no output and with several; either way the loop handles it. The return
// keeps a lone output from getting the event twice.
void TeeSink::pieceStart(const PieceStartEvent& e) {
  if (only_ != nullptr) return only_->pieceStart(e);
  each(&Sink::pieceStart, e);
}
void TeeSink::bar(const BarEvent& e) {
  if (only_ != nullptr) return only_->bar(e);
  each(&Sink::bar, e);
}
// With outputs A and B, A's note returns before B's is called, so a slow output delays those after
// it.
void TeeSink::note(const NoteEvent& e) {
  if (only_ != nullptr) return only_->note(e);
  each(&Sink::note, e);
}
void TeeSink::setting(const SettingEvent& e) {
  if (only_ != nullptr) return only_->setting(e);
  each(&Sink::setting, e);
}
void TeeSink::key(const KeyEvent& e) {
  if (only_ != nullptr) return only_->key(e);
  each(&Sink::key, e);
}
void TeeSink::meter(const MeterEvent& e) {
  if (only_ != nullptr) return only_->meter(e);
  each(&Sink::meter, e);
}
void TeeSink::tempo(const TempoEvent& e) {
  if (only_ != nullptr) return only_->tempo(e);
  each(&Sink::tempo, e);
}
void TeeSink::chord(const ChordEvent& e) {
  if (only_ != nullptr) return only_->chord(e);
  each(&Sink::chord, e);
}
void TeeSink::lyric(const LyricEvent& e) {
  if (only_ != nullptr) return only_->lyric(e);
  each(&Sink::lyric, e);
}
void TeeSink::flush(const FlushEvent& e) {
  if (only_ != nullptr) return only_->flush(e);
  each(&Sink::flush, e);
}
// Passed on like the other events: the tee keeps no state of the piece.
void TeeSink::pieceEnd(const PieceEndEvent& e) {
  if (only_ != nullptr) return only_->pieceEnd(e);
  each(&Sink::pieceEnd, e);
}

}  // namespace kztr
