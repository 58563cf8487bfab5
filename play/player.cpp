// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and hands the
// performance to the outputs.
#include "play/player.h"

#include <algorithm>
#include <unordered_map>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "play/harmony.h"
#include "play/reader.h"
#include "play/replay.h"
#include "play/stream.h"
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
bool readPlaced(FileSystem& files, const std::string& name, std::string& text, PlayScore& score) {
  if (files.readFile(name, text) != ReadStatus::kOk) return false;
  dosTextMode(text);
  readThm(text, score);
  placeBars(score);
  return true;
}

// The lines of a text, each without its newline.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

CopiedLines copiedLines(std::string_view thm, std::string score) {
  CopiedLines copied;
  // The compiler copies a line with its control characters blanked; the newlines stay.
  auto blankWithinLines = [](std::string& text) {
    for (char& c : text) {
      if (c != '\n' && isControlByte(c)) c = ' ';
    }
  };
  blankWithinLines(score);
  copied.text = std::move(score);
  std::string thmText(thm);
  blankWithinLines(thmText);
  const std::vector<std::string_view> scoreLines = linesOf(copied.text);
  // Each text's score lines in file order, taken from the front as the copies are found.
  std::unordered_map<std::string_view, std::vector<uint32_t>> byText;
  for (std::size_t i = scoreLines.size(); i-- > 0;) {
    byText[scoreLines[i]].push_back(static_cast<uint32_t>(i + 1));
  }
  const std::vector<std::string_view> thmLines = linesOf(thmText);
  copied.lines.assign(thmLines.size() + 1, 0);
  copied.at.assign(thmLines.size() + 1, 0);
  uint32_t last = 0;  // the score line of the last copy found
  for (std::size_t i = 0; i < thmLines.size(); ++i) {
    auto found = byText.find(thmLines[i]);
    if (found == byText.end()) continue;
    std::vector<uint32_t>& numbers = found->second;
    while (!numbers.empty() && numbers.back() <= last) numbers.pop_back();
    if (numbers.empty()) continue;
    last = numbers.back();
    numbers.pop_back();
    copied.lines[i + 1] = last;
    copied.at[i + 1] = static_cast<std::size_t>(scoreLines[last - 1].data() - copied.text.data());
  }
  return copied;
}

namespace {

// The whole THM read, placed and played at once, for a THM that cannot be played a block at a
// time; the warnings of lines before `fromLine` were printed already.
int performWhole(CompilerState& st, const std::string& thmName, const PerformRequest& request,
                 Sink& out, uint32_t fromLine) {
  std::string text;
  PlayScore score;
  if (!readPlaced(*st.files, request.thmFrom.empty() ? thmName : request.thmFrom, text, score)) {
    reportOpenError(st, thmName);
    return 1;
  }
  Performance perf = performScore(score);
  std::vector<PlayWarning> warnings;
  for (const std::vector<PlayWarning>* found : {&score.warnings, &perf.warnings}) {
    for (const PlayWarning& w : *found) {
      if (w.line >= fromLine) warnings.push_back(w);
    }
  }
  // Under --diagnostics=gnu a warning of a line copied from the score names the score's
  // line, where the musician wrote it.
  CopiedLines copied;
  std::string scoreText;
  const bool fromScore = st.options.diagnostics == DiagnosticForm::kGnu && !warnings.empty() &&
                         !request.chordsFrom.empty() &&
                         st.files->readFile(request.chordsFrom, scoreText) == ReadStatus::kOk;
  std::string scorePath;
  if (fromScore) {
    dropByteOrderMark(scoreText);
    dosTextMode(scoreText);
    copied = copiedLines(text, std::move(scoreText));
    scorePath = st.files->foundPath(request.chordsFrom);
    copied.path = scorePath;
  }
  printWarnings(st, std::move(warnings), text, st.files->foundPath(thmName), 1,
                fromScore ? &copied : nullptr);
  std::vector<ChordChange> chords;
  if (request.chordSymbols) {
    std::string sourceText;
    PlayScore source;
    if (request.chordsFrom.empty()) {
      chords = chordChanges(score);
    } else if (readPlaced(*st.files, request.chordsFrom, sourceText, source)) {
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

}  // namespace

int performThm(CompilerState& st, const std::string& thmName, const PerformRequest& request,
               const std::function<Sink&()>& openOutputs) {
  ReadStatus status = ReadStatus::kOk;
  std::unique_ptr<InputFile> file =
      st.files->openFile(request.thmFrom.empty() ? thmName : request.thmFrom, status);
  if (!file) {
    reportOpenError(st, thmName);
    return 1;
  }
  std::unique_ptr<ChordFile> chordFile;
  if (request.chordSymbols && !request.chordsFrom.empty()) {
    // A score that cannot be read gives no chord symbols.
    std::unique_ptr<InputFile> score = st.files->openFile(request.chordsFrom, status);
    if (score) chordFile = std::make_unique<ChordFile>(std::move(score));
  }
  uint32_t fromLine = 1;
  // In the GNU layout a warning of a line the compiler copied names the score's line, found
  // by matching the whole THM against the whole score: such a run is played whole.
  if (st.options.diagnostics == DiagnosticForm::kGnu && !request.chordsFrom.empty()) {
    try {
      return performWhole(st, thmName, request, openOutputs(), 1);
    } catch (const FatalError&) {
      return 1;
    }
  }
  try {
    BlockStream stream(st, st.files->foundPath(thmName), openOutputs(), request.chordSymbols,
                       chordFile.get());
    LineSource lines(std::move(file));
    try {
      for (std::string line; lines.next(line);) stream.line(line);
      if (lines.failed()) {
        reportOpenError(st, thmName);
        return 1;
      }
      stream.end();
      return 0;
    } catch (const NotStreamable&) {
      fromLine = stream.printedTo();
    }
  } catch (const FatalError&) {
    return 1;
  }
  return performWhole(st, thmName, request, openOutputs(), fromLine);
}

void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings, std::string_view thmText,
                   std::string_view thmPath, uint32_t firstLine, const CopiedLines* copied) {
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const PlayWarning& a, const PlayWarning& b) {
                     return a.line != b.line ? a.line < b.line : a.bar < b.bar;
                   });
  if (st.options.diagnostics != DiagnosticForm::kGnu) {
    for (const PlayWarning& w : warnings) reportWarning(st, w.line, w.bar, w.message, w.character);
    return;
  }
  // The warnings are in file order, so one walk through the text finds their lines.
  std::size_t lineStart = 0;
  uint32_t lineNumber = firstLine;
  std::string line;
  for (const PlayWarning& w : warnings) {
    for (; lineNumber < w.line && lineStart < thmText.size(); ++lineNumber) {
      lineStart = std::min(thmText.find('\n', lineStart), thmText.size()) + 1;
    }
    std::string_view rest = thmText.substr(std::min(lineStart, thmText.size()));
    line.assign(rest.substr(0, rest.find('\n')));
    blankControls(line);
    SourcePlace place{thmPath, w.line, static_cast<uint32_t>(markColumn(line, w) + 1), line};
    if (copied != nullptr && w.line < copied->lines.size() && copied->lines[w.line] != 0) {
      // The copy's text is the score line's: the column is the same.
      std::string_view rest = std::string_view(copied->text).substr(copied->at[w.line]);
      place.file = copied->path;
      place.line = copied->lines[w.line];
      place.text = rest.substr(0, rest.find('\n'));
    }
    reportWarning(st, w.line, w.bar, w.message, w.character, place);
  }
}

std::string midiNameFor(const std::string& thmName) {
  std::size_t dot = thmName.rfind('.');
  return thmName.substr(0, dot) + ".MID";
}

}  // namespace kztr
