// Writing one measure of a part: its notes read from the voices' records, laid out in lines
// and written note by note, spelled in their voices' keys with the accidentals they need;
// the attributes that change at the measure, and the marks above it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"
#include "musicxml/measure_layout.h"
#include "musicxml/parts.h"
#include "musicxml/records.h"
#include "musicxml/xml.h"
#include "outputs/sink.h"
#include "outputs/spelling.h"

namespace kztr::musicxml {

// A voice of a part as it is read: its notes a measure at a time, with the ones before the
// measure that may still sound in it, and its words.
struct VoiceReading {
  int voice = 0;                   // the voice's number
  Ahead<NoteEvent> notes;          // its notes from the cursor on
  std::deque<NoteEvent> behind{};  // notes before the cursor that may sound on past a bar line
  Ahead<Lyric> lyrics;             // its words from the cursor on
  std::deque<Lyric> words{};       // the words of the measure, in order of ticks
  VoiceReading(int v, const MusicXmlRecords& noteRecords, const MusicXmlRecords& lyricRecords)
      : voice(v), notes(noteRecords), lyrics(lyricRecords) {}
};

// The keys of every voice from the earliest tick the next measures need: by voice, the key in
// force then and the ones after it, in order of ticks.
using KeyWindow = std::array<std::vector<KeyEvent>, kMaxVoiceId + 1>;

// An alteration in force for a letter in an octave.
struct Alteration {
  char step = 'C';  // the letter
  int octave = 0;   // its octave
  int alter = 0;    // the alteration in force
};

// Texts written before, by a key that holds everything they are made from: most notes and
// measures of a part look like ones written before, and their text is copied rather than
// made anew. A key has two slots to be kept in; a text longer than `longest`, or one that
// would take the texts kept past `most` bytes, is made each time, so that what is kept
// stays small.
class KeptTexts {
 public:
  KeptTexts(int slotBits, std::size_t longest, std::size_t most)
      : slotBits_(slotBits), longest_(longest), most_(most) {}
  // The text kept for the key, nullptr when none is.
  const std::string* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t at = slotOf(key);
    if (slots_[at].key == key) return &slots_[at].text;
    const Slot& other = slots_[partnerOf(at)];
    return other.key == key ? &other.text : nullptr;
  }
  void keep(std::string_view key, std::string_view text);

 private:
  std::size_t slotOf(std::string_view key) const;
  // The other slot a key may be kept in.
  std::size_t partnerOf(std::size_t at) const { return slotBits_ == 0 ? at : at ^ 1; }
  struct Slot {
    std::string key;   // what its text was made from, "" for none
    std::string text;  // the text
  };
  int slotBits_;             // the slots are 2 to this power
  std::size_t longest_;      // the longest text kept
  std::size_t most_;         // the most bytes of texts kept at once
  std::size_t kept_ = 0;     // the bytes of the texts kept
  std::vector<Slot> slots_;  // empty until the first text is kept
};

// What the writer keeps while it writes one part.
struct PartWriting {
  const Part& part;                                    // the part written
  std::deque<VoiceReading> voices{};                   // one for each voice of the part
  KeyWindow keys{};                                    // the voices' keys
  int fifths = 0;                                      // key signature of the measure
  bool minor = false;                                  // its mode is minor
  MeterEvent meter{};                                  // time signature of the measure
  std::vector<Alteration> alters{};                    // the alterations in force in the measure
  std::vector<std::optional<SpelledPitch>> spelled{};  // notes spelled so far, by key and note
  std::vector<const NoteEvent*> sounding{};      // the notes of the measure, kept for its room
  ChordNotes chordNotes{};                       // the notes of its chords
  MeasureLayout layout{};                        // its layout
  std::vector<std::string> drumIds{};            // the ids of the drums, by note, as they come
  std::string otherId{};                         // the id of a drum outside them
  KeptTexts noteTexts{12, 1 << 10, 1 << 20};     // notes up to their words, by their look
  KeptTexts measureTexts{12, 1 << 14, 1 << 23};  // the lines of measures, by notes and marks
  std::string measureKey{};                      // the key of the measure being written
};

// What stands above a measure's first voice at a tick: a tempo mark, an instrument change
// or a chord symbol.
struct Mark {
  int offset = 0;                         // ticks from the start of the measure
  const TempoEvent* tempo = nullptr;      // a tempo mark, or ...
  const SettingEvent* program = nullptr;  // ... an instrument change, or ...
  const Chord* chord = nullptr;           // ... a chord symbol
};

struct Measure {
  int number = 1;           // from 1, or 0 for a pickup
  bool first = false;       // the first measure of the piece
  bool implicit = false;    // a pickup, which counts as no measure
  EventTick start = 0;      // tick of its start
  int length = 0;           // ticks
  bool last = false;        // the end of the piece
  MeterEvent meter;         // the time signature in force at its start
  std::vector<Mark> marks;  // of the part, in order of ticks
};

// Writes the measure of the part: the voices' notes that start in it are read, with the ones
// from before that sound on into it. Of the notes before, a voice keeps only those that a
// later measure can still reach.
void writeMeasure(XmlWriter& xml, PartWriting& w, const Measure& measure, const Clef& clef);

}  // namespace kztr::musicxml
