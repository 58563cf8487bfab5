// Beat counting of bars: the compiler's counting of master-line bars, and the same counting
// for the player, which learns where each note stands and when it sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bar/params.h"
#include "base/diagnostics.h"
#include "base/kztr.h"

namespace kztr {

// One note character or '-' of a counted bar, in the order the music runs.
struct CountedNote {
  std::size_t position = 0;  // where it stands in the normalised bar text
  int start = 0;             // ticks from the start of the bar
  int length = 0;            // ticks it lasts; a dotted note with its dot
  bool hold = false;         // a '-': the note before it sounds one quarter longer
};

// A notation fault that the player's counting found, in the words of the compiler's report.
struct CountFault {
  std::string_view message;
  char character = 0;        // the offending character, 0 for none
  std::size_t position = 0;  // where it stands in the normalised bar text
};

// The player's counting: how it converts letter-name notes, and what counting found.
struct PlayCount {
  bool letterNotes = false;        // letter-name notes are converted; set by the caller
  char keyLetter = 'c';            // key letter of that conversion; kept up by countPlayBar
  bool ties = false;               // `.ties`: a '-' may start a bar; set by the caller
  std::vector<CountedNote> notes;  // emptied and filled by countPlayBar
  std::vector<CountFault> faults;  // emptied and filled by countPlayBar, for the caller to warn
};

// What counting a master bar found.
struct BarCount {
  int ticks = 0;            // the bar's length
  bool lengthFree = false;  // its normalised text holds a '%': its length is not checked
  std::size_t end = 0;      // where it ends in the line: at its closing separator or the end
  std::string_view text;    // its normalised text, valid until the next count
};

// Counts the master bar that starts at `start` in `line` and runs to the next '|' or ':' or
// the end of the line, in one scan: applies its parameter groups and reports its notation
// faults against the block's master line. The normalised text has the spaces in front of
// '.', '-' and '=' deleted, no leading and trailing spaces, letter-name notes converted, and
// ends at the first '-', '/' or 'T' that was refused. Each style that the bar selects goes to
// `styles` at its place in the scan.
BarCount countBar(CompilerState& st, std::string_view line, std::size_t start,
                  StyleSelector& styles);
// The longest bar the player plays, 2^24 ticks (some 700,000 quarter notes), far past any
// music and well inside a MIDI file's delta times; a longer one is the fault "bar too long
// to play", and counts 0 with its text emptied.
constexpr int64_t kMaxPlayBarTicks = int64_t{1} << 24;
inline constexpr std::string_view kBarTooLongToPlay = "bar too long to play";
// Counts `bar` as countBar does, normalising it in place, and records its notes in `play`,
// but carries out no parameter group and reports nothing: notation faults are recorded in
// play.faults, and letter-name notes use play.keyLetter. Its total does not wrap at 16 bits
// as the compiler's does.
int countPlayBar(std::string& bar, PlayCount& play);
// Where a character of a counted master bar stands in the master line: `position` in `bar`,
// the bar as countBar left it. Counting takes only spaces out of a bar and keeps the order of
// the rest, so the n-th character that is no space is the n-th one of the bar as written.
SourcePlace masterBarPlace(const CompilerState& st, std::string_view bar, std::size_t position);
// Where the character at `offset` in the parameter list of the group being applied stands:
// the group's '[' is at st.bar.groupAt in st.bar.masterBar, and the list drops only its spaces.
SourcePlace parameterPlace(const CompilerState& st, std::size_t offset);
// Turns letter-name notes into degree digits in place; may set barState.keyLetter.
void convertLetterNotes(BarState& barState, std::string& bar);
// The same, from and to the given key letter.
void convertLetterNotes(char& keyLetter, std::string& bar);

}  // namespace kztr
