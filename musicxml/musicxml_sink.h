// The MusicXML output: the events of a performance as a MusicXML 4.0 partwise score, which
// notation programs open to show, print and edit the arrangement: a part for every voice
// that has notes (the four chord voices make one part), a measure for each bar, the voices'
// key signatures, the piece's time signatures and tempo, note values with dots, ties and
// triplets, rests, and the chord symbols above the melody.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
#include "outputs/spelling.h"

namespace kztr {

// What a MusicXML file holds, for the line that tells the user what was written.
struct MusicXmlSummary {
  int parts = 0;
  int measures = 0;
  int chords = 0;  // chord symbols written
};

// A chord symbol as the score writes it above a measure.
struct MusicXmlChord {
  int slot = 0;          // the measure, from 0
  int offset = 0;        // ticks from the start of the measure
  SpelledPitch root;     // its root, spelled as the chord line writes it (octave unused)
  uint8_t type = 0;      // the chord's quality, as the chord symbol parser numbers it
  std::string kind;      // its MusicXML kind, "" for the one of its quality letter
  std::string kindText;  // the kind as written after the root, "" for the usual
  int degree = 0;        // a degree added to the kind, 0 for none ...
  int degreeAlter = 0;   // ... and its alteration
  bool hasBass = false;  // a slash chord ...
  SpelledPitch bass;     // ... and its bass note (octave unused)
};

// A syllable under a note of a voice, at the note's tick.
struct MusicXmlLyric {
  EventTick tick = 0;
  std::string text;
  char syllabic = 's';  // 's' single, 'b' begin, 'm' middle, 'e' end
  int verse = 1;
  bool extend = false;  // held over the notes after it
};

// What one voice played.
struct MusicXmlVoice {
  std::vector<NoteEvent> notes;        // in the order they start
  std::vector<SettingEvent> settings;  // in order of ticks
  std::vector<KeyEvent> keys;          // its key signatures, in order of ticks
  std::vector<MusicXmlLyric> lyrics;   // its words, in order of ticks
};

// The piece as the score is written from it.
struct MusicXmlPiece {
  std::string title;                                  // "" for none
  std::vector<BarEvent> bars;                         // the measures in order
  std::array<MusicXmlVoice, kMaxVoiceId + 1> voices;  // by voice number; 0 is unused
  std::vector<TempoEvent> tempos;                     // in order of ticks
  std::vector<MeterEvent> meters;                     // in order of ticks
  std::vector<MusicXmlChord> chords;                  // in order
};

class MusicXmlSink : public Sink {
 public:
  void pieceStart(const PieceStartEvent& e) override;
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void setting(const SettingEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void chord(const ChordEvent& e) override;
  void lyric(const LyricEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

  // After pieceEnd: the score and what it holds.
  const std::string& bytes() const { return bytes_; }
  const MusicXmlSummary& summary() const { return summary_; }

 private:
  MusicXmlPiece piece_;  // what was played
  std::string bytes_;    // the score, at the end
  MusicXmlSummary summary_;
};

// The MusicXML file of a run: at the end of the piece the file is written through the file
// layer and a line tells what it holds. A file that cannot be created or written is fatal,
// and no partial file is left.
class MusicXmlFileSink : public MusicXmlSink {
 public:
  MusicXmlFileSink(CompilerState& st, std::string name) : st_(st), name_(std::move(name)) {}
  void pieceEnd(const PieceEndEvent& e) override;

 private:
  CompilerState& st_;
  std::string name_;  // the file to write
};

}  // namespace kztr
