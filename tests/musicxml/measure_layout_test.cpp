// The layout of a 4/4 measure: notes to chords and lines, and lines to written values, with
// rests, ties across beats and over the bar line, and triplets with their brackets. Each line
// is shown as its pieces: "r" for a rest, the value's type and dots, "3" for a triplet, "["
// and "]" for a bracket's first and last, "~" for a tie to the next piece and "^" for one
// from the last.
#include "musicxml/measure_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kztr::musicxml {
namespace {

constexpr int kMeasure = 96;

std::string shown(MeasureLayout& layout, std::size_t line) {
  std::string out;
  for (const Piece& piece : layout.piecesOf(line)) {
    if (!out.empty()) out += ' ';
    if (isRest(piece)) out += piece.wholeMeasure ? "R" : "r";
    if (piece.tieStop) out += '^';
    if (piece.triplet) out += '3';
    if (piece.tupletStart) out += '[';
    out += piece.type.empty() ? std::to_string(piece.length) : std::string(piece.type);
    out += std::string(static_cast<std::size_t>(piece.dots), '.');
    if (piece.tupletStop) out += ']';
    if (piece.tieStart) out += '~';
  }
  return out;
}

// The lines of a measure that starts at tick 96, each as shown(), laid out in `layout` after
// the measures it laid out before.
std::vector<std::string> laidOut(MeasureLayout& layout, const std::vector<NoteEvent>& notes) {
  std::vector<const NoteEvent*> pointers;
  for (const NoteEvent& note : notes) pointers.push_back(&note);
  ChordNotes chordNotes;
  layout.layOut(pointers, kMeasure, kMeasure, chordNotes);
  std::vector<std::string> out;
  for (std::size_t line = 0; line < layout.lineCount(); ++line) out.push_back(shown(layout, line));
  return out;
}

std::vector<std::string> laidOut(const std::vector<NoteEvent>& notes) {
  MeasureLayout layout;
  return laidOut(layout, notes);
}

NoteEvent note(EventTick start, EventTick length, int pitch = 60) {
  return NoteEvent{1, 1, kMeasure + start, length, pitch, 90};
}

TEST(MeasureLayout, OneLineCutIntoTheValuesNotationHas) {
  struct Case {
    const char* what;
    std::vector<NoteEvent> notes;
    std::string line;
  };
  const Case cases[] = {
      {"an empty measure is one rest that fills it", {}, "R96"},
      {"a rest before a dotted half on the beat", {note(24, 72)}, "rquarter half."},
      {"a syncopated quarter is two eighths tied at the beat",
       {note(12, 24)},
       "reighth eighth~ ^eighth reighth rhalf"},
      {"an eighth and a dotted quarter that ends on the beat",
       {note(0, 12), note(12, 36), note(48, 48)},
       "eighth quarter. half"},
      {"five quarters from the bar before: tied in, and tied on past the measure",
       {note(-24, 48), note(24, 96)},
       "^quarter half.~"},
      {"three triplet eighths in a beat",
       {note(0, 8), note(8, 8), note(16, 8)},
       "3[eighth 3eighth 3eighth] rquarter rhalf"},
      {"a triplet quarter and a triplet half over two beats",
       {note(0, 16), note(16, 32), note(48, 48)},
       "3[quarter 3half] half"},
  };
  // Each measure alone, and one after another in one layout, which keeps the room of the
  // measures before it.
  MeasureLayout layout;
  laidOut(layout, {note(0, 96, 48), note(0, 48, 64), note(0, 24, 67), note(48, 8, 62)});
  for (const Case& c : cases) {
    EXPECT_EQ(laidOut(c.notes), std::vector<std::string>{c.line}) << c.what;
    EXPECT_EQ(laidOut(layout, c.notes), std::vector<std::string>{c.line}) << c.what;
  }
}

TEST(MeasureLayout, ChordsAndTheLinesOfOverlappingNotes) {
  // A whole note under two halves: two lines, the second filled by the halves.
  EXPECT_EQ(laidOut({note(0, 96, 48), note(0, 48, 64), note(48, 48, 62)}),
            (std::vector<std::string>{"whole", "half half"}));
  // Notes that start and end together are one chord, lowest first; two voices on one pitch
  // are one note of it.
  std::vector<NoteEvent> notes = {note(0, 96, 67), note(0, 96, 60), note(0, 96, 64),
                                  note(0, 96, 64)};
  std::vector<const NoteEvent*> pointers;
  for (const NoteEvent& n : notes) pointers.push_back(&n);
  ChordNotes chordNotes;
  MeasureLayout layout;
  layout.layOut(pointers, kMeasure, kMeasure, chordNotes);
  ASSERT_EQ(layout.lineCount(), 1U);
  const Line& line = layout.line(0);
  ASSERT_EQ(line.size(), 1U);
  ASSERT_EQ(line[0].count, 3U);
  std::vector<int> pitches;
  for (std::size_t i = 0; i < 3; ++i) pitches.push_back(chordNotes[line[0].first + i]->pitch);
  EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67}));
}

}  // namespace
}  // namespace kztr::musicxml
