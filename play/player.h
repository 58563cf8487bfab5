// The player: a THM file in, a Standard MIDI File and a MusicXML score out.
#pragma once

#include <string>
#include <vector>

#include "base/kztr.h"
#include "play/reader.h"

namespace kztr {

// The files that the player writes from a THM: a MIDI file, a MusicXML file or both.
struct PlayOutputs {
  std::string midi;      // the MIDI file, "" for none
  std::string musicXml;  // the MusicXML file, "" for none
  // The file whose chord lines give the MusicXML file its chord symbols: the score that
  // was compiled into the THM (the compiler writes no chord line), or "" for the THM itself.
  std::string chordsFrom;
  // Where the THM's bytes are read when they do not stand under its name yet (a THM that
  // waits in its output set for the files played from it), "" for its name.
  std::string thmFrom = {};
};

// Plays the THM file `thmName` into the files of `outputs` and prints what it wrote.
// Warnings name THM lines and bars and never stop a file from being written. Returns the
// exit status: 0 when the files were written, 1 when the THM could not be read or a file
// could not be written (no partial file is left).
int playThm(CompilerState& st, const std::string& thmName, const PlayOutputs& outputs);
// The same with a MIDI file only.
int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName);
// Prints the warnings in file order, by line and then by bar. In the GNU layout each names
// its place in `thmText`, the THM file read from `thmPath`.
void printWarnings(CompilerState& st, std::vector<PlayWarning> warnings,
                   std::string_view thmText = {}, std::string_view thmPath = {});
// The MIDI file beside a THM file: its name with ".MID" in place of ".THM".
std::string midiNameFor(const std::string& thmName);

}  // namespace kztr
