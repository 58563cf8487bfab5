// Lint checks: mistakes that a compile passes in silence (a block that lost its master line,
// a chord line that is never read, chords and bars that do not fit their master bars, a
// style that plays nothing, an empty last bar, a chord that no chord voice strikes), warned
// about when --lint is on. Without it, in the plain layout, the mistakes that lose music are
// counted (LintMode::kCount), and the end of the run names them on standard error.
#pragma once

#include <cstddef>

#include "base/kztr.h"

namespace kztr {

// The block walker's checks, in the order it meets them.
void startLintBlock(LintState& lint);
// A line whose last separator is followed by spaces alone, which make an empty last bar.
void lintTrailingSeparator(CompilerState& st, std::size_t line);
// Called before `line` becomes the master line of the block: one that it replaces is never
// compiled.
void lintMasterLine(CompilerState& st, std::size_t line);
// Called before `line` becomes the chord line of the block: one that it replaces is never read.
void lintChordLine(CompilerState& st, std::size_t line);
// A melody line of the block besides its master line, whose bars are checked with the master's.
void lintVoiceLine(CompilerState& st, std::size_t line, LineId id);
// After the block's lines: a chord line in a block without a master line is never read.
void lintBlockLines(CompilerState& st);

// The compile loop's checks: after each master bar is counted (`count` its ticks) and its
// chord bar taken, and after the last master bar of the block.
void lintBar(CompilerState& st, int count, bool chordTaken);
void lintBlockBars(CompilerState& st);

// The checks that warn, beside those that also run to be counted: under --lint alone.
inline bool lintWarns(const RunOptions& options) {
  return options.lint == LintMode::kWarn || options.lint == LintMode::kError;
}

// After the generators have made a master bar of `count` ticks: `inForce` the chord in force
// before it, `chordFrom` where the bar starts on M6. A chord symbol that the chord voices
// only hold a chord of other tones over, striking no note while it is in force, is warned
// about once the next symbol of other tones (or the end of the score) comes.
void lintChordStrikes(CompilerState& st, int count, const BeatChord& inForce,
                      std::size_t chordFrom);
void lintScoreEnd(CompilerState& st);

}  // namespace kztr
