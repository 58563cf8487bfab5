// The layout of one part's measure: the notes that start and end together are one chord,
// chords that overlap go to voices of their own, each a line of chords and rests across the
// measure, and each line is cut into the values that notation has.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "outputs/sink.h"

namespace kztr::musicxml {

// The notes of the chords of a measure, each chord's one after another.
using ChordNotes = std::vector<const NoteEvent*>;

// Notes that sound together, or a rest, in ticks from the start of the measure.
struct Event {
  int start = 0;          // its first tick
  int length = 0;         // its ticks
  std::size_t first = 0;  // its notes in the measure's ChordNotes, lowest first ...
  std::size_t count = 0;  // ... and how many; none for a rest
  bool tiedIn = false;    // its notes sound on from the measure before (`.ties`)
  bool tiedOn = false;    // its notes sound on into the measure after
};

inline bool isSilent(const Event& event) {
  return event.count == 0;
}

inline int eventEnd(const Event& event) {
  return event.start + event.length;
}

// One voice of a part in one measure: events in time order, with rests between them, from
// the start of the measure to its end.
using Line = std::vector<Event>;

// One written note or rest: an event, or the part of one between two ties.
struct Piece {
  int start = 0;                 // its first tick in the measure
  int length = 0;                // its ticks
  const Event* event = nullptr;  // the event it writes
  std::string_view type;         // "" when no value fits: the duration alone tells it
  int dots = 0;                  // the dots of its value
  bool triplet = false;          // three in the time of two
  bool tupletStart = false;      // the first of a triplet bracket
  bool tupletStop = false;       // its last
  bool tieStart = false;         // tied to the next piece
  bool tieStop = false;          // tied from the one before
  bool wholeMeasure = false;     // a rest that fills its measure
};

inline bool isRest(const Piece& piece) {
  return isSilent(*piece.event);
}

// A stretch of a measure written one way: plain values, triplets of one unit (each bracket
// three units long), or durations alone.
struct Window {
  int start = 0;   // its first tick
  int length = 0;  // its ticks
  int unit = 0;    // 0 for plain values, a triplet unit (16, 8, 4, 2, 1 ticks), or -1
};

// The layout of one measure after another. The room of each measure is kept for the next, so
// that laying out takes no memory once it has grown.
class MeasureLayout {
 public:
  // Lays out the notes of a measure that starts at `measureStart` and is `length` ticks long:
  // each chord goes to the first line it can follow, and a chord that overlaps every line
  // opens a new one; a measure without notes has one line, a rest. The notes are sorted, and
  // those of the chords go to `chordNotes`.
  void layOut(std::vector<const NoteEvent*>& notes, EventTick measureStart, int length,
              ChordNotes& chordNotes);
  // The lines of the measure laid out.
  std::size_t lineCount() const { return count_; }
  const Line& line(std::size_t index) const { return lines_[index]; }
  // The written pieces of a line, until the next call. The measure is read beat by beat (24
  // ticks): a beat whose notes start only on thirds of a triplet unit, or two beats whose
  // notes start only on thirds of both, are triplets; every other beat holds plain values. A
  // note or rest that fits one value where it stands is written as that value, and a longer
  // one is cut at the beat and tied.
  const std::vector<Piece>& piecesOf(std::size_t index);

 private:
  int length_ = 0;               // the measure's ticks
  std::vector<Event> chords_;    // its chords in time order
  std::vector<Line> lines_;      // its lines, of which the first count_ are in use
  std::size_t count_ = 0;        // lines in use
  Line filled_;                  // a line with its rests, as it is made
  std::vector<int> cuts_;        // where the events of a line start
  std::vector<Window> windows_;  // how the stretches of a line are written
  std::vector<Piece> pieces_;    // the pieces of a line
};

}  // namespace kztr::musicxml
