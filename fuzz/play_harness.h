// One whole run of the player (`kztr --play`) in memory on an input of the fuzzer, and the
// properties every such run must keep whatever the THM holds: the libFuzzer target and the
// regression tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kztr::fuzz {

// An input is a flags byte, a fault byte, then the THM file.
// Flags: bits 0 and 1 choose a fault; bit 2 gives a MIDI name on the command line; bits 3
// and 4 choose a size: the THM as given, or repeated until it has more than 65,535 lines
// (kManyLines), or until it holds kLongThmBytes, enough for a piece of more than 2^28
// pulses, where deltas need bridges (kLongPiece). Big runs take seconds under the
// sanitizers, so the fuzz target plays every input as given (it clears kPlaySizeMask) and
// the test suite replays the big seeds.
enum PlayFault : int {
  kPlayNoFault = 0,
  kPlayDiskFull = 1,
  kPlayFullAtClose = 2,
  kPlayCannotCreate = 3
};
enum PlaySize : int { kAsGiven = 0, kManyLines = 1, kLongPiece = 2 };

inline constexpr uint8_t kPlaySizeMask = 0x18;
inline constexpr std::size_t kManyLinesCount = 65600;
inline constexpr std::size_t kLongThmBytes = std::size_t{3} << 20;

struct PlayInput {
  std::string thm;  // T.THM
  PlayFault fault = kPlayNoFault;
  long fullAfter = 0;  // for kPlayDiskFull: bytes the MIDI file takes before the disk is full
  bool midiNamed = false;
  PlaySize size = kAsGiven;
};

PlayInput splitPlayInput(const uint8_t* data, std::size_t size);
// The inverse of splitPlayInput (the THM before any repetition), for seeds and regressions.
std::string joinPlayInput(const PlayInput& input);

// The most a MIDI file may hold, given the bytes of its THM. Each byte of a note character
// gives at most one note, a note on and a note off of at most 7 bytes each (a four-byte
// delta and three bytes): 14 bytes. Every other event stands for an item of at least 3 bytes
// and takes at most 11 bytes (a time signature), 10 (a tempo), 9 (a key signature) or 7 (a
// voice setting); the title is a line of the THM with 7 bytes around it. A bridge of 7 bytes
// stands for 2^28 - 1 pulses of a track, and a piece has at most 96 pulses per THM byte
// (24 ticks per character of a master bar), so 13 tracks add less than 1 byte per 10,000.
// Fixed: the header (14), the first track's chunk, defaults and end (52), and 45 for each
// of at most 12 voice tracks (chunk, name, three settings at 0, end): 606 bytes. So a file
// holds at most 14 bytes per THM byte and 606 more, within 15 x (THM bytes + 64).
inline constexpr std::size_t kMidiPerThmByte = 15;
std::size_t midiBound(std::size_t thmBytes);

struct PlayOutcome {
  int status = -1;
  std::string standardOut;
  std::string midi;  // the MIDI file after the run, "" when there is none
  bool midiExists = false;
};

// Plays the input's THM in memory. Returns "" when every property holds, else what broke.
std::string checkPlay(const uint8_t* data, std::size_t size, PlayOutcome* outcome = nullptr);
// The properties of a MIDI file alone: well formed, format 1 at 96 pulses a quarter, every
// delta of four bytes at most, every track ending with the piece, no key struck while it
// sounds and none left sounding, `tracks` tracks and `notes` notes. "" when all hold.
std::string checkMidi(const std::string& bytes, int tracks, int notes);

}  // namespace kztr::fuzz
