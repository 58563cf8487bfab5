// Ties, pickups and lyrics of the master line. Counting knows durations only; what a tie
// joins and which notes take a syllable is read here from the counted bar, with the last note
// carried from bar to bar and from block to block.
#include "compile/melody.h"

#include "base/diagnostics.h"
#include "base/text.h"
#include "score/bars.h"

namespace kztr {

namespace {

bool isMelodyNote(char c) {
  return std::string_view("01234567WXYwxy").find(c) != std::string_view::npos;
}

void reportNote(CompilerState& st, std::string_view message, char character, std::string_view bar,
                std::size_t position) {
  reportBar(
      st, BarFault{message, character, masterBarPlace(st, bar, position), st.block.barNumber, {}});
}

// A '~' at `position`: it ties the last note to the next one.
void readTie(CompilerState& st, std::string_view bar, std::size_t position) {
  MelodyNotes& m = st.melodyNotes;
  if (m.last == 0) {
    reportNote(st, "musical note missing before", '~', bar, position);
  } else if (m.last == '0') {
    reportNote(st, "tie over a rest", '~', bar, position);
  } else {
    m.tied = true;
    m.moved = false;
  }
}

// The note at `position` that a '~' ties the last note to: it must sound the same. Whether it
// was tied into.
bool readTiedNote(CompilerState& st, std::string_view bar, std::size_t position, char accidental) {
  MelodyNotes& m = st.melodyNotes;
  const char digit = upperAscii(bar[position]);
  m.tied = false;
  if (digit == '0') {
    reportNote(st, "tie over a rest", bar[position], bar, position);
    return false;
  }
  if (m.moved || digit != m.last || accidental != m.lastAccidental) {
    reportNote(st, "tie to a different pitch", bar[position], bar, position);
    return false;
  }
  return true;
}

// The words of one bar of a lyrics line: each word a syllable of one note, `_` a note that
// the syllable before holds, `*` a note without one; a lone `-` joins the words around it.
int syllablesOf(std::string_view bar) {
  int syllables = 0;
  for (std::size_t i = 0; i < bar.size();) {
    std::size_t end = bar.find(' ', i);
    if (end == std::string_view::npos) end = bar.size();
    std::string_view word = bar.substr(i, end - i);
    if (!word.empty() && word != "-") ++syllables;
    i = end + 1;
  }
  return syllables;
}

}  // namespace

int walkMelodyNotes(CompilerState& st, std::string_view bar) {
  MelodyNotes& m = st.melodyNotes;
  int syllables = 0;
  char accidental = 0;
  for (std::size_t i = 0; i < bar.size(); ++i) {
    const char c = bar[i];
    if (c == '[') {
      std::size_t close = bar.find(']', i);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '#' || c == '@') {
      accidental = c;
    } else if (c == '+' || c == '_') {
      m.moved = m.moved || m.tied;
    } else if (c == '~') {
      if (st.options.forms.ties) readTie(st, bar, i);
    } else if (isMelodyNote(c)) {
      const char digit = upperAscii(c);
      const bool tiedInto = m.tied && readTiedNote(st, bar, i, accidental);
      if (digit >= '1' && digit <= '7' && !tiedInto) ++syllables;
      m.last = digit;
      m.lastAccidental = accidental;
      m.noteSeen = true;
      accidental = 0;
    }
  }
  return syllables;
}

void startMelodyBlock(MelodyNotes& notes) {
  notes.pickupOpen = true;
}

bool pickupExcuses(CompilerState& st, const BarCount& bar) {
  MelodyNotes& m = st.melodyNotes;
  if (bar.ticks <= 0) return false;
  if (m.pickupOpen) {
    m.pickupOpen = false;
    if (bar.ticks < st.bar.barTicks) {
      m.pickupTicks = bar.ticks;
      return true;
    }
  }
  if (m.pickupTicks == 0 || bar.ticks + m.pickupTicks != st.bar.barTicks) return false;
  // The last bar of the block: no bar follows it in the master line.
  std::size_t probe = bar.end;
  return !findBar(st.reader.score.lineText(st.block.masterLine), probe);
}

void fitLyrics(CompilerState& st, int notes) {
  for (auto& [line, cursor] : st.melodyNotes.lyrics) {
    std::string_view text = st.reader.score.lineText(line);
    std::string_view words;
    if (!takeBar(text, cursor, words)) continue;
    int syllables = syllablesOf(words);
    // A bar of no words is a bar without them.
    if (syllables == 0 || syllables == notes) continue;
    std::size_t at = barStart(text, cursor - words.size());
    warnLyrics(st, scorePlace(st.reader, line, at), st.block.barNumber, syllables, notes);
  }
}

}  // namespace kztr
