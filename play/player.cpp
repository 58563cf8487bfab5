// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and hands the
// performance to the outputs.
#include "play/player.h"

#include <algorithm>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/replay.h"
#include "play/timing.h"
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

// Reads a THM, or a score, as the player reads it: its text (DOS text mode undone), its
// lines, bars and slots.
bool readPlaced(CompilerState& st, const std::string& name, std::string& text, PlayScore& score) {
  if (st.files->readFile(name, text) != ReadStatus::kOk) return false;
  dosTextMode(text);
  readThm(text, score);
  placeBars(score);
  return true;
}

}  // namespace

int performThm(CompilerState& st, const std::string& thmName, const PerformRequest& request,
               Sink& out) {
  std::string text;
  PlayScore score;
  if (!readPlaced(st, request.thmFrom.empty() ? thmName : request.thmFrom, text, score)) {
    reportOpenError(st, thmName);
    return 1;
  }
  Performance perf = performScore(score);
  std::vector<PlayWarning> warnings = score.warnings;
  warnings.insert(warnings.end(), perf.warnings.begin(), perf.warnings.end());
  printWarnings(st, std::move(warnings), text, st.files->foundPath(thmName));
  std::vector<ChordChange> chords;
  if (request.chordSymbols) {
    std::string sourceText;
    PlayScore source;
    if (request.chordsFrom.empty()) {
      chords = chordChanges(score);
    } else if (readPlaced(st, request.chordsFrom, sourceText, source)) {
      chords = chordChanges(source);
    }
  }
  try {
    replayPerformance(perf, score.slots, chords, out);
  } catch (const FatalError&) {
    return 1;
  }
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
