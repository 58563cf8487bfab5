// The names of the files a run reads and writes, all derived here from its command line: the
// score, the THM, and each output beside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/options.h"
#include "page/printer.h"

namespace kztr {

// The files of one run. An output that a run may write gets its name here, from `stem`.
struct RunNames {
  std::string score;         // the score compiled, NAME.KZT upper-cased; "" for --play
  std::string thm;           // the THM the compile writes, or the one --play reads
  std::string stem;          // the outputs' name before its extension: OUTPUT, else NAME
  std::string midi;          // the MIDI file written, "" for none
  std::string musicXml;      // the MusicXML score written, "" for none
  std::string_view tooLong;  // the message for a name that is too long; then the rest is ""
  PageRequest page = {};     // the printed score: STEM.pdf, STEM.svg, STEM.png; no formats for none
  std::vector<AudioFile> audio = {};  // the audio files written, STEM.wav and the others
};

// The argument up to the first '.' of its last path component, which drops any extension
// the user gave. DOS names had one dot and folders none; here folders such as `..` or
// `my.dir` keep their dots.
std::string nameStem(std::string_view argument);

// The names of a run of `line`, which names at least one file. The compile reads NAME.KZT
// upper-cased and writes OUTPUT.THM (NAME.THM without an OUTPUT), and with --midi or
// --musicxml STEM.MID or STEM.musicxml beside it. --play reads NAME.THM upper-cased and
// writes OUTPUT.MID (NAME.MID) and with --musicxml OUTPUT.musicxml. The printed score goes
// beside them as STEM.pdf, STEM.svg and STEM.png (STEM-2.png ...), the audio files as
// STEM.wav, STEM.flac, STEM.ogg. A name longer than
// kMaxNameChars before its extension is refused: the compile checks OUTPUT first.
RunNames runNames(const CommandLine& line);

}  // namespace kztr
