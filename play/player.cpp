// The player: reads a THM file through the file layer, places its bars in the slots of the
// master voice, times its notes, places the accompaniment under the melody and hands the
// performance to the outputs.
#include "play/player.h"

#include <algorithm>
#include <optional>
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

namespace {

// The compiler copies a line with its control characters blanked; the newlines stay.
void blankWithinLines(std::string& text) {
  for (char& c : text) {
    if (c != '\n' && isControlByte(c)) c = ' ';
  }
}

}  // namespace

CopyFinder::CopyFinder(std::string_view path, std::string score) {
  blankWithinLines(score);
  copied_.text = std::move(score);
  copied_.path = path;
  // THM line 0 is none.
  copied_.lines.push_back(0);
  copied_.at.push_back(0);
  scoreLines_ = linesOf(copied_.text);
  for (std::size_t i = scoreLines_.size(); i-- > 0;) {
    byText_[scoreLines_[i]].push_back(static_cast<uint32_t>(i + 1));
  }
}

void CopyFinder::take(std::string_view thmLine) {
  line_.assign(thmLine);
  blankWithinLines(line_);
  uint32_t copy = 0;
  std::size_t at = 0;
  auto found = byText_.find(line_);
  if (found != byText_.end()) {
    std::vector<uint32_t>& numbers = found->second;
    while (!numbers.empty() && numbers.back() <= last_) numbers.pop_back();
    if (!numbers.empty()) {
      copy = last_ = numbers.back();
      numbers.pop_back();
      at = static_cast<std::size_t>(scoreLines_[copy - 1].data() - copied_.text.data());
    }
  }
  copied_.lines.push_back(copy);
  copied_.at.push_back(at);
}

void CopyFinder::forgetBefore(uint32_t line) {
  if (line <= copied_.base) return;
  const auto gone =
      static_cast<std::ptrdiff_t>(std::min<std::size_t>(line - copied_.base, copied_.lines.size()));
  copied_.lines.erase(copied_.lines.begin(), copied_.lines.begin() + gone);
  copied_.at.erase(copied_.at.begin(), copied_.at.begin() + gone);
  copied_.base += static_cast<uint32_t>(gone);
}

CopiedLines copiedLines(std::string_view thm, std::string score) {
  CopyFinder finder({}, std::move(score));
  for (std::string_view line : linesOf(thm)) finder.take(line);
  return finder.copies();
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
  // as the THM's lines are read; a score that cannot be read names none.
  std::optional<CopyFinder> copies;
  std::string scorePath;
  if (st.options.diagnostics == DiagnosticForm::kGnu && !request.chordsFrom.empty()) {
    std::string scoreText;
    if (st.files->readFile(request.chordsFrom, scoreText) == ReadStatus::kOk) {
      dropByteOrderMark(scoreText);
      dosTextMode(scoreText);
      scorePath = st.files->foundPath(request.chordsFrom);
      copies.emplace(scorePath, std::move(scoreText));
    }
  }
  try {
    BlockStream stream(st, st.files->foundPath(thmName), openOutputs(), request.chordSymbols,
                       chordFile.get(), copies ? &*copies : nullptr);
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
    copies.reset();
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
    const std::size_t k = w.line - (copied != nullptr ? copied->base : 0);
    if (copied != nullptr && w.line >= copied->base && k < copied->lines.size() &&
        copied->lines[k] != 0) {
      // The copy's text is the score line's: the column is the same.
      std::string_view rest = std::string_view(copied->text).substr(copied->at[k]);
      place.file = copied->path;
      place.line = copied->lines[k];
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
