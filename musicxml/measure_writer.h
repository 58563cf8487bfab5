// Writing one measure of a part: its notes read from the voices' records, laid out in lines
// and written note by note, spelled in their voices' keys with the accidentals they need;
// the attributes that change at the measure, and the marks above it.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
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
  std::vector<const NoteEvent*> sounding{};  // the notes of the measure, kept for its room
  ChordNotes chordNotes{};                   // the notes of its chords
  MeasureLayout layout{};                    // its layout
  std::vector<std::string> drumIds{};        // the ids of the drums, by note, as they come
  std::string otherId{};                     // the id of a drum outside them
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
