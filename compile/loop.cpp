// The compile loop: block by block, bar by bar along the master line. For each block its
// own lines come first, then its generated lines.
#include "compile/loop.h"

#include "accomp/chord_symbol.h"
#include "accomp/fill.h"
#include "accomp/patterns.h"
#include "accomp/style.h"
#include "accomp/voices.h"
#include "bar/count.h"
#include "base/diagnostics.h"
#include "compile/block.h"
#include "compile/lint.h"
#include "compile/melody.h"
#include "score/bars.h"

namespace kztr {

namespace {

void warnWrongBeatCount(CompilerState& st, int count) {
  std::size_t at = barStart(st.reader.score.lineText(st.block.masterLine), st.block.masterBarAt);
  warnBeatCount(st, scorePlace(st.reader, st.block.masterLine, at), st.block.barNumber, count,
                st.bar.barTicks);
}

// The generators that are on, in the order their bars are made. The bass and the chord
// voices read the same chord bar.
void generateBar(CompilerState& st, int count) {
  const BeatChord inForce{st.chord.chordRoot, st.chord.chordType, st.chord.chordBass, 0, 0};
  const std::size_t chordFrom = st.voices[kM6].size;
  for (PatternKind kind : {kBass, kChord, kRhythm}) {
    if (generatorOn(st.options, kind)) fillBar(st, kind, count);
  }
  if (lintWarns(st.options) && generatorOn(st.options, kChord))
    lintChordStrikes(st, count, inForce, chordFrom);
  checkVoiceLengths(st);
}

// The styles that the master bars select, each loaded as counting reaches its item.
struct StyleLoader final : StyleSelector {
  explicit StyleLoader(CompilerState& run) : st(run) {}
  void select(std::string_view value, const SourcePlace& place) override {
    selectStyle(st, value, place);
    selected = place;
    chose = true;
  }
  CompilerState& st;     // the run whose lists the style fills
  SourcePlace selected;  // where the bar counted last selected a style ...
  bool chose = false;    // ... when it did
};

// Each master bar is cut and counted in one scan of the line.
void compileBars(CompilerState& st) {
  const bool lint = st.options.lint != LintMode::kOff;
  StyleLoader styles(st);
  const ScoreForms& forms = st.options.forms;
  startMelodyBlock(st.melodyNotes);
  for (std::size_t start = 0; nextMasterBar(st.block, st.reader, start);) {
    BarCount bar = countBar(st, st.reader.score.lineText(st.block.masterLine), start, styles);
    st.block.masterCursor = bar.end;
    if (lint && styles.chose) lintStyleMeter(st, styles.selected);
    styles.chose = false;
    bool excused = forms.pickup && pickupExcuses(st, bar);
    if (bar.ticks != st.bar.barTicks && !bar.lengthFree && !excused) {
      warnWrongBeatCount(st, bar.ticks);
    }
    if (forms.ties || forms.lyrics) {
      int notes = walkMelodyNotes(st, bar.text);
      if (forms.lyrics) fitLyrics(st, notes);
    }
    bool chordTaken = nextBar(st.block, st.reader, st.block.chordBar, BarSource::kChord);
    // The chord bar is read from its start, by the checks and the generators alike.
    newChordBar(st.chord);
    if (lint) lintBar(st, bar.ticks, chordTaken);
    if (bar.ticks == 0) continue;
    generateBar(st, bar.ticks);
  }
  if (lint) lintBlockBars(st);
}

}  // namespace

void compileScore(CompilerState& st) {
  if (st.options.bassOn) newPatternList(st.style, kBass);
  if (st.options.chordOn) newPatternList(st.style, kChord);
  if (st.options.rhythmOn) newPatternList(st.style, kRhythm);
  while (st.reader.currentLine != kNoLine) {
    st.reader.score.letGoBefore(st.reader.currentLine, st.block.chordBarLine,
                                st.lintState.heldOver.line);
    std::size_t next = walkBlock(st);
    flushVoices(st);
    if (st.block.masterCursor != kNoLine) compileBars(st);
    flushVoices(st);
    st.reader.currentLine = next;
  }
  if (lintWarns(st.options)) lintScoreEnd(st);
  for (int kind = 0; kind < kKindCount; ++kind)
    freePatternList(st.style, static_cast<PatternKind>(kind));
  // The arrangement plays the compiled piece with the dynamics of the style left in force.
  auto inForce = st.style.styles.find(st.style.styleInLists);
  st.style.dynamicsAtEnd =
      st.style.styleLoaded && inForce != st.style.styles.end() ? inForce->second.dynamics : "";
  releaseStyles(st.style);
}

}  // namespace kztr
