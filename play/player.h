// The player: a THM file in, the events of its performance out to a sink (the outputs,
// or a filter in front of them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
  std::vector<uint32_t> lines;  // by THM line from 1: the score's line, 0 for a generated one
  std::vector<std::size_t> at;  // by THM line: where that score line starts in `text`
};
// The copies in `thm` of the lines of `score` (both as read, DOS text mode undone).
CopiedLines copiedLines(std::string_view thm, std::string score);

// Prints the warnings in file order, by line and then by bar. In the GNU layout each names
// its place in `thmText`, the THM file read from `thmPath` from its line `firstLine` on, or,
// for a line that `copied` finds in the score, its place there.
void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings,
                   std::string_view thmText = {}, std::string_view thmPath = {},
                   uint32_t firstLine = 1, const CopiedLines* copied = nullptr);
// The MIDI file beside a THM file: its name with ".MID" in place of ".THM".
std::string midiNameFor(const std::string& thmName);

}  // namespace kztr
