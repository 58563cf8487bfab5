// Lint checks over the blocks and bars of a compile. None of them changes what is compiled:
// each only warns (or, after --lint=error, reports an error) at the line, bar and column of
// the mistake.
#include "compile/lint.h"

#include <string>
#include <string_view>

#include "accomp/chord_symbol.h"
#include "bar/count.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "score/bars.h"

namespace kztr {

namespace {

uint32_t lineNumber(const CompilerState& st, std::size_t line) {
  return st.score.lines[line].number;
}

// The place of the first bar of a line.
SourcePlace firstBarPlace(const CompilerState& st, std::size_t line) {
  std::string_view text = st.score.lineText(line);
  return scorePlace(st, line, barStart(text, firstBarPosition(text)));
}

// The bars of a line from `cursor` on.
uint32_t barsFrom(std::string_view text, std::size_t cursor) {
  uint32_t bars = 0;
  for (std::string_view bar; takeBar(text, cursor, bar);) ++bars;
  return bars;
}

// The chord line of the block stands in for its master line (a chord line met before any
// voice of the run), so it is read as that.
bool chordLineIsMaster(const CompilerState& st) {
  return st.chordCursor != kNoLine && st.masterCursor != kNoLine && st.chordLine == st.masterLine;
}

// A mistake that loses music: counted for the end of the run, or warned about.
void warnLost(CompilerState& st, LostMusic kind, const SourcePlace& place, uint32_t bar,
              std::string_view text, std::string_view note = {}) {
  ++st.lintState.lost[kind];
  warnLint(st, place, bar, text, note);
}

// Only the mistakes that lose music are looked for while the checks count.
bool counting(const CompilerState& st) {
  return st.lint == LintMode::kCount;
}

std::string lengthNote(int counted, int expected) {
  return "counted " + quarterNotes(counted) + format(" (%d ticks), expected ", counted) +
         quarterNotes(expected) + format(" (%d ticks)", expected);
}

// Chord symbols past the beats of the bar are never read by the generators.
void lintChordSymbols(CompilerState& st, int count) {
  const std::string_view bar = st.chordBar;
  const int beats = (count + kQuarterTicks - 1) / kQuarterTicks;
  std::size_t position = 0;
  for (int beat = 0; beat < beats; ++beat) {
    position = skipChordSymbol(bar, position, st.chord.relativeChords, st.forms.modernChords);
  }
  std::size_t extra = bar.find_first_not_of(' ', position);
  if (extra == std::string_view::npos) return;
  int symbols = beats;
  for (std::size_t p = extra; p != std::string_view::npos; p = bar.find_first_not_of(' ', p)) {
    p = skipChordSymbol(bar, p, st.chord.relativeChords, st.forms.modernChords);
    ++symbols;
  }
  warnLost(st, kChordNeverHeard, scorePlace(st, st.chordBarLine, st.chordBarAt + extra),
           st.chordBarNumber,
           format("chord bar holds %d chord symbols, its bar %d beats: the symbols from here "
                  "on are never heard",
                  symbols, beats),
           "one chord symbol sounds on each beat, and the last one on the beats after it");
}

// The next bar of another melody voice that plays in a slot (one that counts above 0) is
// held against the time signature of the master bar it plays with.
void lintVoiceBar(CompilerState& st, LintVoice& voice) {
  std::string_view text = st.score.lineText(voice.line);
  std::string counted;
  for (std::string_view bar; takeBar(text, voice.cursor, bar);) {
    ++voice.bars;
    counted.assign(bar);
    PlayCount play;
    play.letterNotes = st.letterNotes;
    int ticks = countPlayBar(counted, play);
    if (ticks == 0) continue;
    if (ticks == st.barTicks || counted.find('%') != std::string::npos) return;
    std::size_t at = barStart(text, voice.cursor - bar.size());
    warnLint(
        st, scorePlace(st, voice.line, at), voice.bars,
        format("bar of M%d counts %d ticks, the time signature %d", voice.id, ticks, st.barTicks),
        lengthNote(ticks, st.barTicks));
    return;
  }
}

}  // namespace

void startLintBlock(CompilerState& st) {
  st.lintState.voices.clear();
  st.lintState.chordBars = 0;
}

void lintTrailingSeparator(CompilerState& st, std::size_t line) {
  if (counting(st)) return;
  std::string_view text = st.score.lineText(line);
  std::size_t last = text.find_last_of("|:");
  if (last == std::string_view::npos || last + 1 == text.size()) return;
  if (text.find_first_not_of(' ', last + 1) != std::string_view::npos) return;
  warnLint(st, scorePlace(st, line, last), barsFrom(text, firstBarPosition(text)),
           "trailing separator makes an empty last bar",
           "the spaces after the last separator are a bar of their own; remove them");
}

void lintMasterLine(CompilerState& st, std::size_t line) {
  if (st.masterCursor == kNoLine || chordLineIsMaster(st)) return;
  uint32_t later = lineNumber(st, line);
  warnLost(st, kBlockWithoutBlankLine, firstBarPlace(st, st.masterLine), 1,
           format("master line never compiled: line %u, a later master line, replaces it in "
                  "this block",
                  later),
           format("a blank line in front of line %u makes it a block of its own", later));
}

void lintChordLine(CompilerState& st, std::size_t line) {
  if (st.chordCursor == kNoLine || chordLineIsMaster(st)) return;
  warnLost(st, kChordLineNeverRead, firstBarPlace(st, st.chordLine), 1,
           format("chord line never read: line %u, a later chord line, replaces it in this "
                  "block",
                  lineNumber(st, line)));
}

void lintVoiceLine(CompilerState& st, std::size_t line, LineId id) {
  if (counting(st)) return;
  st.lintState.voices.push_back(LintVoice{line, id, firstBarPosition(st.score.lineText(line)), 0});
}

void lintBlockLines(CompilerState& st) {
  if (st.chordCursor == kNoLine || st.masterCursor != kNoLine) return;
  warnLost(st, kChordLineNeverRead, firstBarPlace(st, st.chordLine), 1,
           format("chord line never read: its block has no M%d line", st.masterId),
           "a blank or comment line in front of it ends the block above");
}

void lintBar(CompilerState& st, int count, bool chordTaken) {
  if (chordTaken) {
    ++st.lintState.chordBars;
    if (count > 0) lintChordSymbols(st, count);
  }
  if (count == 0) return;
  for (LintVoice& voice : st.lintState.voices) lintVoiceBar(st, voice);
}

void lintBlockBars(CompilerState& st) {
  if (st.chordCursor == kNoLine || chordLineIsMaster(st)) return;
  std::string_view text = st.score.lineText(st.chordLine);
  const uint32_t masterBars = st.barNumber - 1;
  const uint32_t chordBars = st.lintState.chordBars;
  std::size_t cursor = st.chordCursor;
  std::string_view extra;
  if (takeBar(text, cursor, extra)) {
    uint32_t total = chordBars + 1 + barsFrom(text, cursor);
    std::size_t at = barStart(text, cursor - extra.size());
    warnLost(st, kChordNeverHeard, scorePlace(st, st.chordLine, at), chordBars + 1,
             format("chord line has %u bars, its master line %u: the chord bars from here on "
                    "are never heard",
                    total, masterBars));
    return;
  }
  if (chordBars >= masterBars) return;
  std::string replay =
      chordBars == 0 ? std::string("its master bars keep the chord in force")
      : chordBars + 1 == masterBars
          ? format("master bar %u plays the chords of bar %u again", masterBars, chordBars)
          : format("master bars %u to %u play the chords of bar %u again", chordBars + 1,
                   masterBars, chordBars);
  warnLint(st, scorePlace(st, st.chordLine, text.size()), chordBars + 1,
           format("chord line has %u bars, its master line %u: ", chordBars, masterBars) + replay);
}

}  // namespace kztr
