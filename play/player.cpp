// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and writes the
// notes as a Standard MIDI File.
#include "play/player.h"

#include <algorithm>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "play/midi.h"
#include "play/reader.h"
#include "play/timing.h"
#include "play/voicing.h"
#include "score/bars.h"

namespace kztr {

namespace {

// Where the offending character of a warning stands in its line: the bar as written, from
// its start, holds the character after `mark` characters that are no spaces.
std::size_t markColumn(std::string_view line, const PlayWarning& w) {
  std::size_t i = std::min(w.barAt, line.size());
  if (w.mark == kNoMark) return barStart(line, i);
  for (std::size_t left = w.mark; i < line.size() && !isSeparator(line[i]); ++i) {
    if (line[i] == ' ') continue;
    if (left == 0) break;
    --left;
  }
  return i;
}

}  // namespace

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
  printWarnings(st, std::move(warnings), text, st.files->foundPath(thmName));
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

void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings, std::string_view thmText,
                   std::string_view thmPath) {
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const PlayWarning& a, const PlayWarning& b) {
                     return a.line != b.line ? a.line < b.line : a.bar < b.bar;
                   });
  if (st.diagnostics != DiagnosticForm::kGnu) {
    for (const PlayWarning& w : warnings) reportWarning(st, w.line, w.bar, w.message, w.character);
    return;
  }
  // The warnings are in file order, so one walk through the text finds their lines.
  std::size_t lineStart = 0;
  uint32_t lineNumber = 1;
  std::string line;
  for (const PlayWarning& w : warnings) {
    for (; lineNumber < w.line && lineStart < thmText.size(); ++lineNumber) {
      lineStart = std::min(thmText.find('\n', lineStart), thmText.size()) + 1;
    }
    std::string_view rest = thmText.substr(std::min(lineStart, thmText.size()));
    line.assign(rest.substr(0, rest.find('\n')));
    blankControls(line);
    SourcePlace place{thmPath, w.line, static_cast<uint32_t>(markColumn(line, w) + 1), line};
    reportWarning(st, w.line, w.bar, w.message, w.character, place);
  }
}

std::string midiNameFor(const std::string& thmName) {
  std::size_t dot = thmName.rfind('.');
  return thmName.substr(0, dot) + ".MID";
}

}  // namespace kztr
