// The block walker: routes each line of a block to the output, makes the copies of the
// master line, and sets the bar cursors on the master line and the chord line.
#include "compile/block.h"

#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "compile/lint.h"
#include "compile/melody.h"
#include "score/bars.h"
#include "score/classify.h"

namespace kztr {

namespace {

// Replaces every bracket group, '[' to its ']' inclusive, by as many spaces. A '[' without
// a later ']' leaves the rest of the text as it is.
void blankBracketGroups(std::string& text) {
  std::size_t open = text.find('[');
  while (open != std::string::npos) {
    std::size_t close = text.find(']', open);
    if (close == std::string::npos) return;
    text.replace(open, close - open + 1, close - open + 1, ' ');
    open = text.find('[', close + 1);
  }
}

std::string copyLine(int voice, std::string_view bars) {
  std::string line = "M";
  line += std::to_string(voice);
  line += '|';
  line += bars;
  return line;
}

// Writes the master line's copies for voices copyFirst..copyLast: the first with its
// bracket groups, the others with the groups blanked.
void writeCopies(CompilerState& st, std::string_view masterText) {
  std::string bars(masterText.substr(st.block.masterCursor));
  writeLine(st, copyLine(st.options.copyFirst, bars));
  blankBracketGroups(bars);
  for (int n = st.options.copyFirst + 1; n <= st.options.copyLast; ++n)
    writeLine(st, copyLine(n, bars));
}

void routeLine(CompilerState& st, std::size_t index, LineId id) {
  std::string_view text = st.reader.score.lineText(index);
  const bool lint = st.options.lint != LintMode::kOff;
  if (id == st.block.masterId) {
    if (lint) lintMasterLine(st, index);
    st.block.masterLine = index;
    st.block.masterCursor = firstBarPosition(text);
  }
  const VoiceGroup group = voiceGroup(id);
  if (group == VoiceGroup::kMelody) {
    bool inRange = id >= st.options.copyFirst && id <= st.options.copyLast;
    if (!inRange) writeLine(st, text);
    if (st.options.copyFirst != 0 && st.options.copyLast != 0 && id == st.block.masterId)
      writeCopies(st, text);
    if (lint && !inRange && id != st.block.masterId) lintVoiceLine(st, index, id);
    return;
  }
  if (id == kChordLineId) {
    if (lint) lintChordLine(st, index);
    st.block.chordLine = index;
    st.block.chordCursor = firstBarPosition(text);
    return;
  }
  SourcePlace place = scorePlace(st.reader, index, 0);
  if (group == VoiceGroup::kChord) {
    if (st.options.chordOn) fatalOwnedVoice(st, place, "M6-M9 used with chord on");
  } else if (group == VoiceGroup::kRhythm) {
    if (st.options.rhythmOn) fatalOwnedVoice(st, place, "M10 used with rythm on");
  } else if (st.options.bassOn) {
    fatalOwnedVoice(st, place, "M11/M12 used with bass on");
  }
  writeLine(st, text);
}

// The id of a score line. The id characters of a chord line set the kind of its chords even
// when the rest of the line makes it unknown.
LineId classifyBlockLine(ChordState& chords, std::string_view text) {
  ChordMark mark = ChordMark::kNone;
  LineId id = classifyLine(text, &mark);
  if (mark != ChordMark::kNone) chords.relativeChords = mark == ChordMark::kDegrees;
  return id;
}

}  // namespace

std::size_t walkBlock(CompilerState& st) {
  st.block.masterCursor = kNoLine;
  st.block.chordCursor = kNoLine;
  st.block.barNumber = 0;
  const bool lint = st.options.lint != LintMode::kOff;
  if (lint) startLintBlock(st.lintState);
  std::size_t i = st.reader.currentLine;
  const std::size_t end = st.reader.score.size();
  for (; i < end && !isScoreLine(st.reader.score.lineText(i)); ++i)
    writeLine(st, st.reader.score.lineText(i));
  st.melodyNotes.lyrics.clear();
  for (; i < end && isScoreLine(st.reader.score.lineText(i)); ++i) {
    // Under `.lyrics` the words of the block, copied for the player, which passes them over.
    if (st.options.forms.lyrics && isLyricsLine(st.reader.score.lineText(i))) {
      writeLine(st, st.reader.score.lineText(i));
      st.melodyNotes.lyrics.emplace_back(i, firstBarPosition(st.reader.score.lineText(i)));
      continue;
    }
    LineId id = classifyBlockLine(st.chord, st.reader.score.lineText(i));
    if (id == kUnknownLineId) {
      reportUnknownLine(st, scorePlace(st.reader, i, 0));
      continue;
    }
    if (st.block.masterId == 0) st.block.masterId = id;
    if (lint) lintTrailingSeparator(st, i);
    routeLine(st, i, id);
  }
  if (lint) lintBlockLines(st);
  st.reader.currentLine = i < end ? i : kNoLine;
  return st.reader.currentLine;
}

bool nextBar(BlockCursor& block, const ScoreReader& reader, std::string_view& bar,
             BarSource which) {
  bool master = which == BarSource::kMaster;
  if (master) ++block.barNumber;
  std::size_t& cursor = master ? block.masterCursor : block.chordCursor;
  std::size_t line = master ? block.masterLine : block.chordLine;
  if (cursor == kNoLine || line >= reader.score.size()) return false;
  if (!takeBar(reader.score.lineText(line), cursor, bar)) return false;
  // Where the bar stands, for the places that messages about it name.
  if (master) {
    block.masterBarAt = cursor - bar.size();
  } else {
    block.chordBarLine = line;
    block.chordBarAt = cursor - bar.size();
    block.chordBarNumber = block.barNumber;
  }
  return true;
}

bool nextMasterBar(BlockCursor& block, const ScoreReader& reader, std::size_t& start) {
  ++block.barNumber;
  if (block.masterCursor == kNoLine || block.masterLine >= reader.score.size()) return false;
  if (!findBar(reader.score.lineText(block.masterLine), block.masterCursor)) return false;
  start = block.masterCursor;
  block.masterBarAt = start;
  return true;
}

}  // namespace kztr
