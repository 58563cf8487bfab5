// The parts of the score, their drums and their clefs.
#include "musicxml/parts.h"

namespace kztr::musicxml {

namespace {

std::string partName(int voice) {
  switch (voiceGroup(voice)) {
    case VoiceGroup::kMelody:
      return voice == kFirstMelodyVoice ? "Melody" : "Voice " + std::to_string(voice);
    case VoiceGroup::kChord:
      return "Chords";
    case VoiceGroup::kRhythm:
      return "Drums";
    default:
      return voice == kFirstBassVoice ? "Bass" : "Bass 2";
  }
}

// Closed and open hi-hat (42 and 46) share the position G5, so only the notehead tells them apart.
constexpr DrumLook kDrums[] = {
    {36, "Bass Drum 1", 'F', 4, ""},    {38, "Acoustic Snare", 'C', 5, ""},
    {39, "Hand Clap", 'B', 4, "x"},     {41, "Low Floor Tom", 'A', 4, ""},
    {42, "Closed Hi-Hat", 'G', 5, "x"}, {46, "Open Hi-Hat", 'G', 5, "circle-x"},
    {48, "Hi-Mid Tom", 'E', 5, ""},     {49, "Crash Cymbal 1", 'A', 5, "x"},
    {51, "Ride Cymbal 1", 'F', 5, "x"},
};

}  // namespace

std::vector<Part> partsOf(const MusicXmlVoicesSeen& seen) {
  std::vector<Part> parts;
  for (int voice = 1; voice <= kMaxVoiceId; ++voice) {
    const MusicXmlVoiceSeen& played = seen[static_cast<std::size_t>(voice)];
    if (played.notes == 0) continue;
    VoiceGroup group = voiceGroup(voice);
    // Only the last part is looked at, so chord voices join when no other voice with notes lies
    // between them. The joined part keeps the program, volume and pan of its first chord voice
    // with notes.
    if (group == VoiceGroup::kChord && !parts.empty() && parts.back().group == group) {
      parts.back().voices.push_back(voice);
      continue;
    }
    Part part;
    // Counted from the parts already made, so silent and joined voices leave no gap: after two
    // parts comes "P3".
    part.id = "P" + std::to_string(parts.size() + 1);
    part.name = partName(voice);
    part.group = group;
    part.voices = {voice};
    // The sink keeps the drums sorted and without duplicates, so each one struck gives one
    // instrument.
    part.instruments = group == VoiceGroup::kRhythm ? played.drums : std::vector<int>{0};
    // The value a voice's setting has at tick 0: the last one given there.
    part.program = played.atStart[0].value_or(defaultProgram(voice));
    // The indexes of atStart follow the letters "IVP" in the sink's setting(); without a value the
    // default of Part stays, 100 here.
    part.volume = played.atStart[1].value_or(part.volume);
    part.pan = played.atStart[2].value_or(part.pan);
    parts.push_back(std::move(part));
  }
  // A score needs a part: a piece without notes is an empty melody.
  if (parts.empty()) parts.push_back(Part{"P1", "Melody", VoiceGroup::kMelody, {1}, {0}});
  return parts;
}

DrumLook drumLook(int note) {
  for (const DrumLook& drum : kDrums) {
    if (drum.note == note) return drum;
  }
  // A drum outside the table keeps its own note number, so its instrument id still differs from
  // the others.
  return DrumLook{note, "Drum", 'E', 4, ""};
}

std::string instrumentId(const Part& part, int note) {
  if (!isDrums(part)) return part.id + "-I1";
  // Drum 36 in part "P3" gives "P3-I37".
  return part.id + "-I" + std::to_string(note + 1);
}

Clef clefOf(const MusicXmlVoicesSeen& seen, const Part& part) {
  if (isDrums(part)) return Clef{"percussion", 0, 0};
  long sum = 0;
  long count = 0;
  for (int voice : part.voices) {
    sum += static_cast<long>(seen[static_cast<std::size_t>(voice)].pitchSum);
    count += static_cast<long>(seen[static_cast<std::size_t>(voice)].notes);
  }
  // The division drops the fraction: a sum of 164 over 3 notes gives 54, which takes the F clef.
  // The empty melody has no notes to divide by, and 60 gives it the G clef.
  long average = count > 0 ? sum / count : 60;
  if (average >= 55) return Clef{"G", 2, 0};
  if (average >= 36) return Clef{"F", 4, 0};
  return Clef{"F", 4, -1};
}

}  // namespace kztr::musicxml
