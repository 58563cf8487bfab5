// The printed page as an output of the performance: a sink that gathers the melody voices
// (M1 to M5), the bars, keys, meters, tempo, chord symbols and syllables, writes each bar of
// each voice in numbered notation and, when the piece ends, lays the score out in pages and
// hands them to a printer. The accompaniment is not printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"
#include "page/layout.h"

namespace kztr {

// What the pages are handed to: the renderer, or a test.
class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  virtual void print(const PageLayout& layout, const Paper& paper) = 0;
};

// A key's tonic as the head of a page names it, from its semitone number and signature:
// "F", "B♭", "F♯".
std::string tonicName(int key, int fifths);
// A key as the head of a page writes it: "1=F", and a minor key by its tonic, the 6 of the
// relative major whose digits the notes are written in, as the score writes it: "6=E".
std::string keyText(int key, int fifths, bool minor);
// A chord symbol as the page prints it: the root as spelled with ♭ or ♯ and the quality as
// songbooks write it ("Am", "G7", "B♭", "Cmaj7", "G/B"), or from a chord line of degrees
// whose text the event carries, the degree in Roman numerals ("V7", "vi").
std::string chordText(const ChordEvent& chord);

class PageSink : public Sink {
 public:
  PageSink(const Paper& paper, const TextMeasure& measure, PagePrinter& printer)
      : paper_(paper), measure_(measure), printer_(printer) {}
  void pieceStart(const PieceStartEvent& e) override;
  void bar(const BarEvent& e) override;
  void note(const NoteEvent& e) override;
  void key(const KeyEvent& e) override;
  void meter(const MeterEvent& e) override;
  void tempo(const TempoEvent& e) override;
  void chord(const ChordEvent& e) override;
  void lyric(const LyricEvent& e) override;
  void pieceEnd(const PieceEndEvent& e) override;

  // The bars as written, after pieceEnd: what the printer was handed.
  const std::vector<PageMeasure>& measures() const { return measures_; }
  const PageHead& head() const { return head_; }

 private:
  struct Note {
    int voice;  // 1 to 5
    EventTick start;
    EventTick length;
    int pitch;
  };
  struct Key {
    int voice;  // 0 for the piece
    EventTick tick;
    int key;
    int fifths;
    bool minor;  // the relative minor of that signature
  };
  struct Syllable {
    int voice;
    EventTick tick;
    std::string text;
    char syllabic;
    int verse;
    bool extend;
  };
  struct Chord {
    EventTick tick;
    std::string text;  // as printed
  };
  // What is in force as the bars are written one after another.
  struct Running {
    MeterEvent meter;                  // the meter
    Key key{0, 0, kKeyOfC, 0, false};  // the piece's key
    int tempo = 120;                   // quarters per minute
    std::size_t nextMeter = 0;         // the next of meters_ to take
    std::size_t nextKey = 0;           // the next of keys_
    std::size_t nextTempo = 0;         // the next of tempos_
  };
  std::vector<int> printedVoices() const;
  std::vector<std::vector<std::vector<BarNote>>> notesByBar(const std::vector<int>& voices) const;
  std::string changesBefore(EventTick end, Running& now) const;
  // The tonic's pitch class for `voice` at `tick`.
  std::size_t barAt(EventTick tick) const;
  void writeMeasures();
  void writeHead();

  const Paper paper_;                  // the paper printed on
  const TextMeasure& measure_;         // the font's widths
  PagePrinter& printer_;               // who prints the pages
  std::string title_;                  // pieceStart
  std::vector<BarEvent> bars_;         // in time order; bar
  bool pickup_ = false;                // the first bar is a pickup, numbered 0; bar
  std::vector<Note> notes_;            // of the melody voices, in the order given; note
  std::vector<Key> keys_;              // in the order given; key
  std::vector<MeterEvent> meters_;     // in the order given; meter
  std::vector<TempoEvent> tempos_;     // in the order given; tempo
  std::vector<Chord> chords_;          // in the order given; chord
  std::vector<Syllable> syllables_;    // of the melody voices; lyric
  PageHead head_;                      // the head of the first page; pieceEnd
  std::vector<PageMeasure> measures_;  // the bars as written; pieceEnd
};

}  // namespace kztr
