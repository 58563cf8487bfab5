// The player: a THM file in, the events of its performance out to a sink (the outputs,
// or a filter in front of them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
#include "play/reader.h"

namespace kztr {

// What the performance reads besides the THM.
struct PerformRequest {
  bool chordSymbols = false;  // the outputs want the chord symbols of the chord lines
  // The file whose chord lines give the chord symbols: the score that was compiled into
  // the THM (the compiler writes no chord line), or "" for the THM itself.
  std::string chordsFrom;
  // Where the THM's bytes are read when they do not stand under its name yet (a THM that
  // waits in its output set for the files played from it), "" for its name.
  std::string thmFrom = {};
};

// Plays the THM file `thmName` a block at a time into the sink that `openOutputs` makes: the
// piece's start, its events block by block, its end. The warnings name THM lines and bars,
// are printed block by block in file order, and never stop the outputs. A THM whose lines
// play in the slots of an earlier block is played whole: the outputs are made again and the
// warnings not yet printed follow. Returns the exit status: 0 when the outputs finished, 1
// when the THM could not be read (reported) or an output failed (it reported why and left
// no partial file).
int performThm(CompilerState& st, const std::string& thmName, const PerformRequest& request,
               const std::function<Sink&()>& openOutputs);
// The lines of a THM that the compiler copied from its score, found in order by their text.
struct CopiedLines {
  std::string_view path;        // the score's path, as messages name it
  std::string text;             // the score's text, control characters blanked
  uint32_t base = 0;            // the THM line of lines[0] and at[0]
  std::vector<uint32_t> lines;  // by THM line from `base`: the score's line, 0 for a generated one
  std::vector<std::size_t> at;  // by THM line from `base`: where that score line starts in `text`
};
// The copies in `thm` of the lines of `score` (both as read, DOS text mode undone), from THM
// line 0 (none) on.
CopiedLines copiedLines(std::string_view thm, std::string score);

// Finds the copies of a score's lines in a THM as its lines are read, as copiedLines finds
// them in the whole THM: each THM line is the copy of the first score line with its text
// after the last copy found. It keeps the score's text, and the copies of the lines taken
// since those forgotten.
class CopyFinder {
 public:
  // `score` as read, DOS text mode undone; `path` names it in messages.
  CopyFinder(std::string_view path, std::string score);
  // The next line of the THM, as read, DOS text mode undone.
  void take(std::string_view thmLine);
  // The copies of the THM lines before `line` are no longer asked for.
  void forgetBefore(uint32_t line);
  // The copies of the lines taken and not forgotten.
  const CopiedLines& copies() const { return copied_; }

 private:
  CopiedLines copied_;                        // from the first line not forgotten
  std::vector<std::string_view> scoreLines_;  // the lines of copied_.text
  // Each text's score lines after the last copy found, the latest first.
  std::unordered_map<std::string_view, std::vector<uint32_t>> byText_;
  uint32_t last_ = 0;  // the score line of the last copy found
  std::string line_;   // the THM line taken, control characters blanked
};

// Prints the warnings in file order, by line and then by bar. In the GNU layout each names
// its place in `thmText`, the THM file read from `thmPath` from its line `firstLine` on, or,
// for a line that `copied` finds in the score, its place there (`copied` holds the lines of
// `thmText`, or more).
void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings,
                   std::string_view thmText = {}, std::string_view thmPath = {},
                   uint32_t firstLine = 1, const CopiedLines* copied = nullptr);
// The MIDI file beside a THM file: its name with ".MID" in place of ".THM".
std::string midiNameFor(const std::string& thmName);

}  // namespace kztr
