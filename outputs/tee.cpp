// The fan-out: every event goes to each output in turn.
#include "outputs/tee.h"

namespace kztr {

void TeeSink::pieceStart(const PieceStartEvent& e) {
  for (Sink* s : sinks_) s->pieceStart(e);
}
void TeeSink::bar(const BarEvent& e) {
  for (Sink* s : sinks_) s->bar(e);
}
void TeeSink::note(const NoteEvent& e) {
  for (Sink* s : sinks_) s->note(e);
}
void TeeSink::setting(const SettingEvent& e) {
  for (Sink* s : sinks_) s->setting(e);
}
void TeeSink::key(const KeyEvent& e) {
  for (Sink* s : sinks_) s->key(e);
}
void TeeSink::meter(const MeterEvent& e) {
  for (Sink* s : sinks_) s->meter(e);
}
void TeeSink::tempo(const TempoEvent& e) {
  for (Sink* s : sinks_) s->tempo(e);
}
void TeeSink::chord(const ChordEvent& e) {
  for (Sink* s : sinks_) s->chord(e);
}
void TeeSink::lyric(const LyricEvent& e) {
  for (Sink* s : sinks_) s->lyric(e);
}
void TeeSink::flush(const FlushEvent& e) {
  for (Sink* s : sinks_) s->flush(e);
}
void TeeSink::pieceEnd(const PieceEndEvent& e) {
  for (Sink* s : sinks_) s->pieceEnd(e);
}

}  // namespace kztr
