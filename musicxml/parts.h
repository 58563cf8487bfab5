// The parts of a MusicXML score, made from what the sink saw of each voice: a part for every
// voice that has notes (the four chord voices make one part), its name, instruments and
// settings at the start, and the clef its notes call for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"
#include "musicxml/records.h"

namespace kztr {

// What the sink knows of one voice while the piece plays.
struct MusicXmlVoiceSeen {
  uint64_t notes = 0;                         // notes played
  int64_t pitchSum = 0;                       // the sum of their note numbers, for the clef
  std::vector<int> drums;                     // a drum voice: the note numbers struck, in order
  std::array<std::optional<int>, 3> atStart;  // the last 'I', 'V' and 'P' given at tick 0
  MusicXmlRecords noteRecords;                // its notes, in the order they start ...
  NoteEvent lastNote;                         // ... the last of them, {} before the first
  MusicXmlRecords lyricRecords;               // its words, in order of ticks
  MusicXmlRecords keyRecords;                 // its keys, in order of ticks
  MusicXmlRecords settingRecords;             // its settings, in order of ticks
};

// Every voice, by voice number; 0 is unused.
using MusicXmlVoicesSeen = std::array<MusicXmlVoiceSeen, kMaxVoiceId + 1>;

namespace musicxml {

struct Part {
  std::string id;                        // "P1", "P2", ... in score order
  std::string name;                      // the part as a musician names it
  VoiceGroup group = VoiceGroup::kNone;  // the group of its voices
  std::vector<int> voices;               // the player's voices it holds: one, or the chord voices
  std::vector<int> instruments;  // a drum part: the drums it strikes; else {0}, one instrument
  int program = 1;               // General MIDI program at the start, 1 to 128
  int volume = 100;              // channel volume at the start, 0 to 127
  int pan = 64;                  // pan at the start, 0 to 127
};

// The parts in score order; a piece without notes has one, an empty melody.
std::vector<Part> partsOf(const MusicXmlVoicesSeen& seen);

inline bool isDrums(const Part& part) {
  return part.group == VoiceGroup::kRhythm;
}

// Where a General MIDI drum of the rhythm line stands on the percussion staff.
struct DrumLook {
  int note = 0;               // the General MIDI note
  std::string_view name;      // the instrument's name
  char step = 'C';            // the staff position: letter ...
  int octave = 5;             // ... and octave
  std::string_view notehead;  // "" for the normal head
};

DrumLook drumLook(int note);

// The id of a part's instrument: of the drum `note` in a drum part, else its only one.
std::string instrumentId(const Part& part, int note);

struct Clef {
  std::string_view sign = "G";  // "G", "F" or "percussion"
  int line = 2;                 // the staff line it stands on, 0 for none
  int octaveChange = 0;         // octaves the notes sound from where they stand
};

// The clef that holds most of a part's notes on the staff, by their average pitch.
Clef clefOf(const MusicXmlVoicesSeen& seen, const Part& part);

}  // namespace musicxml

}  // namespace kztr
