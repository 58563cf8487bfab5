// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and writes the
// notes as a Standard MIDI File.
#include "play/player.h"

#include <algorithm>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "play/midi.h"
#include "play/reader.h"
#include "play/timing.h"
#include "play/voicing.h"

namespace kztr {

int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName) {
  std::string text;
  if (st.files->readFile(thmName, text) != ReadStatus::kOk) {
    reportOpenError(st, thmName);
    return 1;
  }
  dosTextMode(text);
  PlayScore score;
  readThm(text, score);
  placeBars(score);
  Performance perf = performScore(score);
  placeAccompanimentUnderMelody(score, perf);
  std::vector<PlayWarning> warnings = std::move(score.warnings);
  warnings.insert(warnings.end(), perf.warnings.begin(), perf.warnings.end());
  printWarnings(st, std::move(warnings));
  MidiSummary summary;
  std::string bytes = midiFile(perf, summary);
  try {
    if (!summary.fits) fatal(st, kPieceTooLong);
    writeMidiFile(st, midiName, bytes);
  } catch (const FatalError&) {
    return 1;
  }
  print(st, format("    MIDI file %s: %d tracks, %d notes, %lld:%02d\n", midiName.c_str(),
                   summary.tracks, summary.notes, static_cast<long long>(summary.seconds / 60),
                   static_cast<int>(summary.seconds % 60)));
  return 0;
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
