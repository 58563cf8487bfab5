// The player: a THM file in, a Standard MIDI File out.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"
#include "play/reader.h"

namespace kztr {

// Plays the THM file `thmName` into the MIDI file `midiName` and prints what it wrote.
// Warnings name THM lines and bars and never stop the file from being written. Returns
// the exit status: 0 when the file was written, 1 when the THM could not be read or the
// MIDI file could not be written (no partial file is left).
int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName);
// Prints the warnings in file order, by line and then by bar. In the GNU layout each names
// its place in `thmText`, the THM file read from `thmPath`.
void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings,
                   std::string_view thmText = {}, std::string_view thmPath = {});
// The MIDI file beside a THM file: its name with ".MID" in place of ".THM".
std::string midiNameFor(const std::string& thmName);

}  // namespace kztr
