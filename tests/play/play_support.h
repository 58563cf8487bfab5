// Helpers of the player's tests: a THM played in memory, step by step as the player does.
#pragma once

#include <string>
#include <vector>

#include "base/files.h"
#include "midi/midi_sink.h"
#include "musicxml/musicxml_sink.h"
#include "play/harmony.h"
#include "play/player.h"
#include "play/reader.h"
#include "play/replay.h"
#include "play/timing.h"
#include "tests/support/memory_run.h"

namespace kztr::test {

inline std::string thmText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A THM read, placed and played, with what the player printed.
struct Played {
  PlayScore score;
  Performance perf;
  std::string printed;
};

inline Played playLines(const std::vector<std::string>& lines) {
  MemoryRun run;
  Played played;
  readThm(thmText(lines), played.score);
  placeBars(played.score);
  played.perf = performScore(played.score);
  std::vector<PlayWarning> warnings = played.score.warnings;
  warnings.insert(warnings.end(), played.perf.warnings.begin(), played.perf.warnings.end());
  printWarnings(run.st, warnings);
  played.printed = run.printed();
  return played;
}

// A whole performance as a Standard MIDI File in memory, as the MIDI output writes it; ""
// when a track is too long for a MIDI file to hold (summary.fits is then false).
inline std::string midiFile(const Performance& perf, MidiSummary& summary) {
  MidiSink sink;
  replayPerformance(perf, {}, {}, sink);
  summary = sink.summary();
  StringOutput out;
  if (!summary.fits || !sink.writeTo(out)) return "";
  return std::move(out.bytes);
}

// A whole performance as a MusicXML score in memory, as the MusicXML output writes it: a
// measure for each slot, the chord changes above the melody.
inline std::string musicXmlFile(const PlayScore& score, const Performance& perf,
                                const std::vector<ChordChange>& chords, MusicXmlSummary& summary) {
  MusicXmlSink sink;
  replayPerformance(perf, score.slots, chords, sink);
  summary = sink.summary();
  return sink.bytes();
}

}  // namespace kztr::test
