// The MusicXML sink: each event becomes a record in the spool of its kind, with a few figures
// of each voice (its notes, the drums struck, its settings at the start); at the end of the
// piece the score is written from them.
#include "musicxml/musicxml_sink.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"

namespace kztr {

void MusicXmlSink::pieceStart(const PieceStartEvent& e) {
  title_ = e.title;
}

void MusicXmlSink::bar(const BarEvent& e) {
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  bars_.add(makeSpool_, record);
  recentBars_.push_back(e);
  ++barCount_;
}

void MusicXmlSink::note(const NoteEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  MusicXmlVoiceSeen& seen = voices_[static_cast<std::size_t>(e.voice)];
  ++seen.notes;
  seen.pitchSum += e.pitch;
  if (voiceGroup(e.voice) == VoiceGroup::kRhythm) {
    auto at = std::lower_bound(seen.drums.begin(), seen.drums.end(), e.pitch);
    if (at == seen.drums.end() || *at != e.pitch) seen.drums.insert(at, e.pitch);
  }
  // Notes are most of the records: each is put straight at the end of those that wait.
  musicxml::putRecord(seen.noteRecords.waitingEnd(), e, seen.lastNote);
  seen.lastNote = e;
  seen.noteRecords.added(makeSpool_);
}

void MusicXmlSink::setting(const SettingEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  MusicXmlVoiceSeen& seen = voices_[static_cast<std::size_t>(e.voice)];
  std::size_t letter = std::string_view("IVP").find(e.letter);
  if (e.tick == 0 && letter != std::string_view::npos) seen.atStart[letter] = e.value;
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  seen.settingRecords.add(makeSpool_, record);
}

void MusicXmlSink::key(const KeyEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  voices_[static_cast<std::size_t>(e.voice)].keyRecords.add(makeSpool_, record);
}

void MusicXmlSink::meter(const MeterEvent& e) {
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  meters_.add(makeSpool_, record);
}

void MusicXmlSink::tempo(const TempoEvent& e) {
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  tempos_.add(makeSpool_, record);
}

// A chord symbol stands in the measure it names, from its tick there; one past the measure's
// end is not written. Chords come in the order of their measures, so the measures before the
// last one named are let go.
void MusicXmlSink::chord(const ChordEvent& e) {
  if (e.bar < firstRecentBar_ || e.bar >= barCount_) return;
  while (firstRecentBar_ < e.bar) {
    recentBars_.pop_front();
    ++firstRecentBar_;
  }
  const BarEvent& bar = recentBars_.front();
  // As the measure's offset the tick fits an int.
  const int offset = static_cast<int>(e.tick - bar.start);
  if (offset >= bar.length) return;
  std::string& record = newRecord();
  musicxml::putRecord(record, EventTick{bar.start + offset}, e);
  chords_.add(makeSpool_, record);
}

void MusicXmlSink::lyric(const LyricEvent& e) {
  if (e.voice <= 0 || e.voice > kMaxVoiceId) return;
  std::string& record = newRecord();
  musicxml::putRecord(record, e);
  voices_[static_cast<std::size_t>(e.voice)].lyricRecords.add(makeSpool_, record);
}

// A chord names a measure no earlier than the one that holds the flush: those before it are
// let go.
void MusicXmlSink::flush(const FlushEvent& e) {
  while (recentBars_.size() > 1 &&
         recentBars_.front().start + recentBars_.front().length <= e.upTo) {
    recentBars_.pop_front();
    ++firstRecentBar_;
  }
}

void MusicXmlSink::endPiece(const PieceEndEvent& e) {
  if (!e.title.empty()) title_ = e.title;
}

bool MusicXmlSink::writeTo(OutputFile& out) {
  const musicxml::ScoreSources from{title_, bars_, barCount_, meters_, tempos_, chords_, voices_};
  return musicxml::writeScore(from, out, summary_);
}

void MusicXmlSink::pieceEnd(const PieceEndEvent& e) {
  endPiece(e);
  StringOutput score;
  writeTo(score);
  bytes_ = std::move(score.bytes);
}

MusicXmlFileSink::MusicXmlFileSink(CompilerState& st, std::string name)
    : MusicXmlSink([&st] { return scratchSpool(*st.files); }), st_(st), name_(std::move(name)) {}

void MusicXmlFileSink::pieceEnd(const PieceEndEvent& e) {
  endPiece(e);
  RunOutput file(st_, name_);
  file.end(writeTo(file.file()));
  const MusicXmlSummary& done = summary();
  announce(st_, format("    MusicXML file %s: %d parts, %d measures, %d chord symbols\n",
                       name_.c_str(), done.parts, done.measures, done.chords));
}

}  // namespace kztr
