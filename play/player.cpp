// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and writes the
// notes as a Standard MIDI File, a MusicXML score, or both.
#include "play/player.h"

#include <algorithm>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "play/harmony.h"
#include "play/midi.h"
#include "play/musicxml.h"
#include "play/reader.h"
#include "play/timing.h"
#include "play/voicing.h"

namespace kztr {

namespace {

// Reads a THM, or a score, as the player reads it: lines, bars and slots.
bool readPlaced(CompilerState& st, const std::string& name, PlayScore& score) {
  std::string text;
  if (st.files->readFile(name, text) != ReadStatus::kOk) return false;
  dosTextMode(text);
  readThm(text, score);
  placeBars(score);
  return true;
}

void writeMidi(CompilerState& st, const Performance& perf, const std::string& name) {
  MidiSummary summary;
  std::string bytes = midiFile(perf, summary);
  writeMidiFile(st, name, bytes);
  print(st, format("    MIDI file %s: %d tracks, %d notes, %d:%02d\n", name.c_str(), summary.tracks,
                   summary.notes, summary.seconds / 60, summary.seconds % 60));
}

void writeMusicXml(CompilerState& st, const PlayScore& score, const Performance& perf,
                   const PlayOutputs& outputs) {
  std::vector<ChordChange> chords;
  PlayScore source;
  if (outputs.chordsFrom.empty()) {
    chords = chordChanges(score);
  } else if (readPlaced(st, outputs.chordsFrom, source)) {
    chords = chordChanges(source);
  }
  MusicXmlSummary summary;
  std::string bytes = musicXmlFile(score, perf, chords, summary);
  writeWholeFile(st, outputs.musicXml, bytes);
  print(st, format("    MusicXML file %s: %d parts, %d measures, %d chord symbols\n",
                   outputs.musicXml.c_str(), summary.parts, summary.measures, summary.chords));
}

}  // namespace

int playThm(CompilerState& st, const std::string& thmName, const PlayOutputs& outputs) {
  PlayScore score;
  if (!readPlaced(st, thmName, score)) {
    reportOpenError(st, thmName);
    return 1;
  }
  Performance perf = performScore(score);
  placeAccompanimentUnderMelody(score, perf);
  std::vector<PlayWarning> warnings = score.warnings;
  warnings.insert(warnings.end(), perf.warnings.begin(), perf.warnings.end());
  printWarnings(st, std::move(warnings));
  try {
    if (!outputs.midi.empty()) writeMidi(st, perf, outputs.midi);
    if (!outputs.musicXml.empty()) writeMusicXml(st, score, perf, outputs);
  } catch (const FatalError&) {
    return 1;
  }
  return 0;
}

int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName) {
  return playThm(st, thmName, PlayOutputs{midiName, "", ""});
}

void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings) {
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const PlayWarning& a, const PlayWarning& b) {
                     return a.line != b.line ? a.line < b.line : a.bar < b.bar;
                   });
  for (const PlayWarning& w : warnings) reportWarning(st, w.line, w.bar, w.message, w.character);
}

std::string midiNameFor(const std::string& thmName) {
  std::size_t dot = thmName.rfind('.');
  return thmName.substr(0, dot) + ".MID";
}

}  // namespace kztr
