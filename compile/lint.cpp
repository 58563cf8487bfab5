// Lint checks over the blocks and bars of a compile. None of them changes what is compiled:
// each only warns (or, after --lint=error, reports an error) at the line, bar and column of
// the mistake.
#include "compile/lint.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accomp/chord_quality.h"
#include "accomp/chord_symbol.h"
#include "bar/count.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "score/bars.h"

namespace kztr {

namespace {

// The place of the first bar of a line.
SourcePlace firstBarPlace(const ScoreReader& reader, std::size_t line) {
  std::string_view text = reader.score.lineText(line);
  return scorePlace(reader, line, barStart(text, firstBarPosition(text)));
}

// The bars of a line from `cursor` on.
uint32_t barsFrom(std::string_view text, std::size_t cursor) {
  uint32_t bars = 0;
  for (std::string_view bar; takeBar(text, cursor, bar);) ++bars;
  return bars;
}

// The chord line of the block stands in for its master line (a chord line met before any
// voice of the run), so it is read as that.
bool chordLineIsMaster(const BlockCursor& block) {
  return block.chordCursor != kNoLine && block.masterCursor != kNoLine &&
         block.chordLine == block.masterLine;
}

// A mistake that loses music: counted for the end of the run, or warned about.
void warnLost(CompilerState& st, LostMusic kind, const SourcePlace& place, uint32_t bar,
              std::string_view text, std::string_view note = {}) {
  ++st.lintState.lost[kind];
  warnLint(st, place, bar, text, note);
}

// Only the mistakes that lose music are looked for while the checks count.
bool counting(const RunOptions& options) {
  return options.lint == LintMode::kCount;
}

std::string lengthNote(int counted, int expected) {
  return "counted " + quarterNotes(counted) + format(" (%d ticks), expected ", counted) +
         quarterNotes(expected) + format(" (%d ticks)", expected);
}

// Chord symbols past the beats of the bar are never read by the generators.
void lintChordSymbols(CompilerState& st, int count) {
  const std::string_view bar = st.block.chordBar;
  const int beats = (count + kQuarterTicks - 1) / kQuarterTicks;
  // The beats' symbols as the generators read them, read once for both; where they end.
  chordBeats(st, static_cast<std::size_t>(beats));
  const std::size_t position = st.chord.chordPos;
  std::size_t extra = bar.find_first_not_of(' ', position);
  if (extra == std::string_view::npos) return;
  int symbols = beats;
  for (std::size_t p = extra; p != std::string_view::npos; p = bar.find_first_not_of(' ', p)) {
    p = skipChordSymbol(bar, p, st.chord.relativeChords, st.options.forms.modernChords);
    ++symbols;
  }
  warnLost(st, kChordNeverHeard,
           scorePlace(st.reader, st.block.chordBarLine, st.block.chordBarAt + extra),
           st.block.chordBarNumber,
           format("chord bar holds %d chord symbols, its bar %d beats: the symbols from here "
                  "on are never heard",
                  symbols, beats),
           "one chord symbol sounds on each beat, and the last one on the beats after it");
}

// The next bar of another melody voice that plays in a slot (one that counts above 0) is
// held against the time signature of the master bar it plays with.
void lintVoiceBar(CompilerState& st, LintVoice& voice) {
  std::string_view text = st.reader.score.lineText(voice.line);
  std::string counted;
  for (std::string_view bar; takeBar(text, voice.cursor, bar);) {
    ++voice.bars;
    counted.assign(bar);
    PlayCount play;
    play.letterNotes = st.options.letterNotes;
    int ticks = countPlayBar(counted, play);
    if (ticks == 0) continue;
    if (ticks == st.bar.barTicks || counted.find('%') != std::string::npos) return;
    std::size_t at = barStart(text, voice.cursor - bar.size());
    warnLint(st, scorePlace(st.reader, voice.line, at), voice.bars,
             format("bar of M%d counts %d ticks, the time signature %d", voice.id, ticks,
                    st.bar.barTicks),
             lengthNote(ticks, st.bar.barTicks));
    return;
  }
}

// The pitch classes that the chord voices sound of a beat's chord, a bit for each (bit 0 C):
// the root placed as the chord voices place it, against the key after an `AR` line.
uint16_t chordTones(const CompilerState& st, const BeatChord& chord) {
  const int root =
      st.chord.relativeChords ? chord.root - 2 + st.bar.key - kKeyOfC : chord.root - kKeyOfC;
  uint16_t tones = 0;
  for (int tone : chordVoicing(chord.type, st.options.bassOn).tones) {
    tones = static_cast<uint16_t>(tones | 1U << (((root + tone) % 12 + 12) % 12));
  }
  return tones;
}

// A note of the chord voices as the player sounds it, in ticks from the start of its bar.
struct ChordNote {
  int start = 0;  // -1 for a note held on from the bar before
  int end = 0;    // where it stops sounding, at most the bar's end
  int beat = 0;   // the beat whose chord it sounds; -1 for the note held on
};

// The notes of the chord voices in one bar.
struct StruckBar {
  std::vector<ChordNote> notes;      // those struck in the bar, in order
  std::optional<ChordNote> carried;  // the one held on from the bar before, under `.ties`
  uint16_t carriedTones = 0;         // the pitch classes of its chord
};

// The notes that the chord voices strike in a bar of `count` ticks, `bar` their bar on M6
// (the four voices share its rhythm): a '-' holds the note before it, a rest or a letter
// that sounds nothing ends it, and what stands past the bar's ticks is not heard. The note
// that sounds at its end under `.ties` is left in st.lintState.sounding for the next bar.
StruckBar chordNotes(CompilerState& st, std::string_view bar, int count) {
  std::string text(bar);
  PlayCount play;
  play.ties = st.options.forms.ties;
  countPlayBar(text, play);
  StruckBar struck;
  struck.carriedTones = st.lintState.sounding;
  if (struck.carriedTones != 0) struck.carried = ChordNote{-1, 0, -1};
  std::vector<ChordNote>& notes = struck.notes;
  auto sounding = [&]() -> ChordNote& { return notes.empty() ? *struck.carried : notes.back(); };
  bool holds = struck.carried.has_value();  // a '-' holds the note that `sounding` gives
  for (const CountedNote& n : play.notes) {
    const int end = std::min(n.start + n.length, count);
    if (n.hold) {
      if (holds) sounding().end = std::max(sounding().end, end);
      continue;
    }
    holds = false;
    const char c = text[n.position];
    if (c < '1' || c > '7' || end <= n.start) continue;
    notes.push_back(ChordNote{n.start, end, n.start / kQuarterTicks});
    holds = true;
  }
  if (!st.options.forms.ties || !holds) {
    st.lintState.sounding = 0;
  } else if (sounding().beat >= 0) {
    st.lintState.sounding = chordTones(st, st.chord.beatChords[sounding().beat]);
  }
  return struck;
}

// The pitch classes of the note sounding over `tick`, the last one struck before the note
// `next` (or the one held on from the bar before); 0 when none sounds there.
uint16_t heldTones(const CompilerState& st, const StruckBar& bar, std::size_t next, int tick) {
  const ChordNote* held = next > 0 ? &bar.notes[next - 1] : bar.carried ? &*bar.carried : nullptr;
  if (held == nullptr || held->end <= tick) return 0;
  return held->beat < 0 ? bar.carriedTones : chordTones(st, st.chord.beatChords[held->beat]);
}

// A beat that changes the chord: to another root or quality.
bool changesChord(const BeatChord& before, const BeatChord& chord) {
  return chord.root != before.root || chord.type != before.type;
}

// The symbol of a beat of the chord bar: where it starts, and its text.
std::pair<std::size_t, std::string_view> beatSymbol(const CompilerState& st, std::size_t beat) {
  const std::string_view bar = st.block.chordBar;
  const bool degrees = st.chord.relativeChords;
  std::size_t from = 0;
  for (std::size_t b = 0; b < beat; ++b) {
    from = skipChordSymbol(bar, from, degrees, st.options.forms.modernChords);
  }
  const std::size_t end = skipChordSymbol(bar, from, degrees, st.options.forms.modernChords);
  const std::size_t at = std::min(bar.find_first_not_of(' ', from), end);
  std::string_view symbol = bar.substr(at, end - at);
  return {at, symbol.substr(0, symbol.find(' '))};
}

void warnHeldOver(CompilerState& st) {
  LintHeldOver& held = st.lintState.heldOver;
  const std::string symbol(held.symbol);
  warnLint(st, scorePlace(st.reader, held.line, held.at), held.bar,
           "chord " + symbol + " is struck by no chord voice: M6 to M9 hold the chord before it",
           "the style's chord pattern holds a note over its beats; a chord note struck on one "
           "of them sounds it");
  held.line = kNoLine;
}

}  // namespace

void startLintBlock(LintState& lint) {
  lint.voices.clear();
  lint.chordBars = 0;
}

void lintTrailingSeparator(CompilerState& st, std::size_t line) {
  if (counting(st.options)) return;
  std::string_view text = st.reader.score.lineText(line);
  std::size_t last = text.find_last_of("|:");
  if (last == std::string_view::npos || last + 1 == text.size()) return;
  if (text.find_first_not_of(' ', last + 1) != std::string_view::npos) return;
  warnLint(st, scorePlace(st.reader, line, last), barsFrom(text, firstBarPosition(text)),
           "trailing separator makes an empty last bar",
           "the spaces after the last separator are a bar of their own; remove them");
}

void lintMasterLine(CompilerState& st, std::size_t line) {
  if (st.block.masterCursor == kNoLine || chordLineIsMaster(st.block)) return;
  uint32_t later = ScoreList::lineNumber(line);
  warnLost(st, kBlockWithoutBlankLine, firstBarPlace(st.reader, st.block.masterLine), 1,
           format("master line never compiled: line %u, a later master line, replaces it in "
                  "this block",
                  later),
           format("a blank line in front of line %u makes it a block of its own", later));
}

void lintChordLine(CompilerState& st, std::size_t line) {
  if (st.block.chordCursor == kNoLine || chordLineIsMaster(st.block)) return;
  warnLost(st, kChordLineNeverRead, firstBarPlace(st.reader, st.block.chordLine), 1,
           format("chord line never read: line %u, a later chord line, replaces it in this "
                  "block",
                  ScoreList::lineNumber(line)));
}

void lintVoiceLine(CompilerState& st, std::size_t line, LineId id) {
  if (counting(st.options)) return;
  st.lintState.voices.push_back(
      LintVoice{line, id, firstBarPosition(st.reader.score.lineText(line)), 0});
}

void lintBlockLines(CompilerState& st) {
  if (st.block.chordCursor == kNoLine || st.block.masterCursor != kNoLine) return;
  warnLost(st, kChordLineNeverRead, firstBarPlace(st.reader, st.block.chordLine), 1,
           format("chord line never read: its block has no M%d line", st.block.masterId),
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
  if (st.block.chordCursor == kNoLine || chordLineIsMaster(st.block)) return;
  std::string_view text = st.reader.score.lineText(st.block.chordLine);
  const uint32_t masterBars = st.block.barNumber - 1;
  const uint32_t chordBars = st.lintState.chordBars;
  std::size_t cursor = st.block.chordCursor;
  std::string_view extra;
  if (takeBar(text, cursor, extra)) {
    uint32_t total = chordBars + 1 + barsFrom(text, cursor);
    std::size_t at = barStart(text, cursor - extra.size());
    warnLost(st, kChordNeverHeard, scorePlace(st.reader, st.block.chordLine, at), chordBars + 1,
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
  warnLint(st, scorePlace(st.reader, st.block.chordLine, text.size()), chordBars + 1,
           format("chord line has %u bars, its master line %u: ", chordBars, masterBars) + replay);
}

void lintChordStrikes(CompilerState& st, int count, const BeatChord& inForce,
                      std::size_t chordFrom) {
  const std::size_t beats = static_cast<std::size_t>(count + kQuarterTicks - 1) / kQuarterTicks;
  // The chords are read by the generator that reaches them; a bar that neither the chord
  // voices nor the bass fill from a style reads none and strikes nothing.
  if (st.chord.beatChords.size() < beats || st.block.chordBarLine == kNoLine) {
    st.lintState.sounding = 0;
    return;
  }
  const BeatChord* chords = st.chord.beatChords.data();
  LintHeldOver& waiting = st.lintState.heldOver;
  // Without `.ties` nothing is held over the bar line: a bar that changes its chord on its
  // first beat alone, with no chord waiting, has nothing to look at.
  bool inside = false;
  for (std::size_t beat = 1; beat < beats && !inside; ++beat) {
    inside = changesChord(chords[beat - 1], chords[beat]);
  }
  if (!inside && waiting.line == kNoLine && !st.options.forms.ties) return;
  std::string_view bar = st.voices[kM6].text().substr(chordFrom);
  if (!bar.empty() && bar.back() == '|') bar.remove_suffix(1);
  const StruckBar struck = chordNotes(st, bar, count);
  std::size_t next = 0;  // the first note not passed yet; a note passed strikes the chord
                         // that waits, since it starts at or after its change
  auto passNotesBefore = [&](int tick) {
    for (; next < struck.notes.size() && struck.notes[next].start < tick; ++next) {
      waiting.line = kNoLine;
    }
  };
  for (std::size_t beat = 0; beat < beats; ++beat) {
    const int tick = static_cast<int>(beat) * kQuarterTicks;
    passNotesBefore(tick);
    if (!changesChord(beat == 0 ? inForce : chords[beat - 1], chords[beat])) continue;
    if (waiting.line != kNoLine) warnHeldOver(st);
    const uint16_t held = heldTones(st, struck, next, tick);
    if (held == 0 || held == chordTones(st, chords[beat])) continue;
    const auto [at, symbol] = beatSymbol(st, beat);
    waiting =
        LintHeldOver{st.block.chordBarLine, st.block.chordBarAt + at, st.block.barNumber, symbol};
  }
  passNotesBefore(count);
}

void lintScoreEnd(CompilerState& st) {
  if (st.lintState.heldOver.line != kNoLine) warnHeldOver(st);
}

}  // namespace kztr
