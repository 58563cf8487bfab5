// The outputs of a run wired behind the performance: the player's events go through the
// arrangement in front of the outputs to every file the run asks for.
#pragma once

#include <string>

#include "audio/audio.h"
#include "base/kztr.h"
#include "page/printer.h"

namespace kztr {

// The files that the player writes from a THM: a MIDI file, a MusicXML file, audio files.
struct PlayOutputs {
  std::string midi;      // the MIDI file, "" for none
  std::string musicXml;  // the MusicXML file, "" for none
  // The file whose chord lines give the MusicXML file its chord symbols: the score that
  // was compiled into the THM (the compiler writes no chord line), or "" for the THM itself.
  std::string chordsFrom;
  // Where the THM's bytes are read when they do not stand under its name yet (a THM that
  // waits in its output set for the files played from it), "" for its name.
  std::string thmFrom = {};
  PageRequest page = {};    // the printed score, no formats for none
  AudioRequest audio = {};  // the audio files, none when its list is empty
};

// Plays the THM file `thmName` into the files of `outputs` and prints what it wrote.
// Warnings name THM lines and bars and never stop a file from being written. Returns the
// exit status: 0 when the files were written, 1 when the THM could not be read or a file
// could not be written (no partial file is left).
int playThm(CompilerState& st, const std::string& thmName, const PlayOutputs& outputs);
// The same with a MIDI file only.
int playThm(CompilerState& st, const std::string& thmName, const std::string& midiName);

}  // namespace kztr
