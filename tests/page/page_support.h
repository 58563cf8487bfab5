// Helpers of the page's tests: a THM performed as the player performs it, its events handed
// to a sink, and the songbook tunes with their golden THM files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "outputs/sink.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/timing.h"
#include "tests/support/process.h"

namespace kztr::test {

// Plays `thm` and hands its events to `sink`: the piece's keys, meters and tempi, a bar for
// each slot, every note, and the chord changes of the chord lines of `chordsFrom` (the score
// compiled into the THM; "" for the THM's own).
inline void performInto(std::string thm, std::string chordsFrom, Sink& sink) {
  dosTextMode(thm);
  PlayScore score;
  readThm(thm, score);
  placeBars(score);
  Performance perf = performScore(score);
  PlayScore source;
  if (!chordsFrom.empty()) {
    dosTextMode(chordsFrom);
    readThm(chordsFrom, source);
    placeBars(source);
  }
  std::vector<ChordChange> chords = chordChanges(chordsFrom.empty() ? score : source);
  sink.pieceStart(PieceStartEvent{perf.title, score.masterVoice});
  for (const MeterChange& m : perf.meters)
    sink.meter(MeterEvent{m.tick, m.numerator, m.denominator});
  for (const TempoChange& t : perf.tempos) sink.tempo(TempoEvent{t.tick, t.quartersPerMinute});
  const std::vector<SpelledKey>& spelled =
      perf.voices[static_cast<std::size_t>(std::max(1, score.masterVoice))].keys;
  for (const KeySignature& k : perf.keys) {
    int fifths = 0;
    for (const SpelledKey& s : spelled) {
      if (s.tick <= k.tick) fifths = s.fifths;
    }
    sink.key(KeyEvent{0, k.tick, k.key, fifths, false});
  }
  for (std::size_t i = 0; i < score.slots.size(); ++i) {
    sink.bar(BarEvent{static_cast<int>(i), score.slots[i].start, score.slots[i].length});
  }
  for (std::size_t v = 1; v < perf.voices.size(); ++v) {
    for (const TimedNote& n : perf.voices[v].notes) {
      sink.note(NoteEvent{static_cast<int>(v), n.channel, n.start, n.length, n.note, n.velocity});
    }
  }
  for (const ChordChange& c : chords) {
    if (c.slot < 0 || static_cast<std::size_t>(c.slot) >= score.slots.size()) continue;
    EventTick tick = score.slots[static_cast<std::size_t>(c.slot)].start + c.offset;
    sink.chord(ChordEvent{c.slot, tick, "", 0, c.root.alter, c.root.step, c.type});
  }
  sink.pieceEnd(PieceEndEvent{perf.endTick});
}

// The songbook's tunes: each score and its golden THM.
struct Tune {
  std::string name;   // as the examples folder spells it
  std::string score;  // the score's text
  std::string thm;    // its golden THM
};
inline std::vector<Tune> songbook() {
  namespace fs = std::filesystem;
  const fs::path source = KZTR_SOURCE_DIR;
  std::vector<Tune> tunes;
  for (const auto& entry : fs::directory_iterator(source / "examples")) {
    std::string name = entry.path().stem().string();
    fs::path thm = source / "tests" / "e2e" / "songbook" / (name + ".THM");
    if (!fs::exists(thm)) continue;
    tunes.push_back(Tune{name, slurp(entry.path()), slurp(thm)});
  }
  std::sort(tunes.begin(), tunes.end(),
            [](const Tune& a, const Tune& b) { return a.name < b.name; });
  return tunes;
}

}  // namespace kztr::test
