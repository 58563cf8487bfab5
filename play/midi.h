// A whole performance as a Standard MIDI File in memory, as the MIDI output writes it.
#pragma once

#include <cstdint>
#include <string>

#include "midi/midi_sink.h"
#include "play/timing.h"

namespace kztr {

// The bytes of the file: a first track with the title, the tempo map, the time signatures
// and the key signatures, then one track per voice that has notes. "" when a track is too
// long for a MIDI file to hold (summary.fits is then false).
std::string midiFile(const Performance& perf, MidiSummary& summary);
// The length of the piece in microseconds, by its tempo map.
int64_t performanceMicroseconds(const Performance& perf);

}  // namespace kztr
