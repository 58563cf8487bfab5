// The Standard MIDI File writer: a performance as a format 1 file, and its writing through
// the file layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/kztr.h"
#include "play/timing.h"

namespace kztr {

constexpr int kPulsesPerQuarter = 96;
constexpr int kPulsesPerTick = kPulsesPerQuarter / kQuarterTicks;

// A track of more than 4 GiB: the length field of its chunk cannot hold it.
inline constexpr std::string_view kPieceTooLong =
    "KZTR fatal error: piece too long for a MIDI file.\n";

// What a MIDI file holds, for the line that tells the user what was written.
struct MidiSummary {
  int tracks = 0;
  int notes = 0;        // notes as written, after overlapping ones of one pitch were parted
  int64_t seconds = 0;  // the length of the piece, rounded to the second
  bool fits = true;     // every track is short enough for a MIDI file
};

// The bytes of the file: a first track with the title, the tempo map, the time signatures
// and the key signatures, then one track per voice that has notes. "" when a track is too
// long for a MIDI file to hold (summary.fits is then false).
std::string midiFile(const Performance& perf, MidiSummary& summary);
// The length of the piece in microseconds, by its tempo map.
int64_t performanceMicroseconds(const Performance& perf);
// Writes the bytes to a new file. A file that cannot be created or written is fatal, and
// a partial file is removed before the end.
void writeMidiFile(CompilerState& st, const std::string& name, const std::string& bytes);

}  // namespace kztr
