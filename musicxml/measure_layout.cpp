// Chords, lines and written values of a measure.
#include "musicxml/measure_layout.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

#include "base/kztr.h"

namespace kztr::musicxml {

namespace {

constexpr int kBeat = kQuarterTicks;
constexpr int kQuarterTripletSpan = 2 * kQuarterTicks;  // three triplet quarters
constexpr int kQuarterTripletUnit = 16;
constexpr int kPlain = 0;      // a window of plain values
constexpr int kUnvalued = -1;  // a window whose notes only their durations can tell

// The notes that start and end together as chords, in time order, lowest note first; notes
// are cut at the end of the measure. Their notes go to `chordNotes`.
void chordsOf(std::vector<const NoteEvent*>& notes, EventTick measureStart, int length,
              ChordNotes& chordNotes, std::vector<Event>& chords) {
  std::sort(notes.begin(), notes.end(), [](const NoteEvent* a, const NoteEvent* b) {
    if (a->start != b->start) return a->start < b->start;
    if (a->length != b->length) return a->length > b->length;
    return a->pitch < b->pitch;
  });
  chords.clear();
  for (const NoteEvent* note : notes) {
    EventTick from = note->start - measureStart;
    EventTick noteEnd = from + note->length;
    EventTick to = std::min<EventTick>(noteEnd, length);
    // A note held over the bar line (only `.ties` makes one) is written in each measure it
    // sounds in, tied across.
    const bool tiedIn = from < 0;
    if (tiedIn) from = 0;
    if (to <= from) continue;
    // Within the measure both fit an int.
    int start = static_cast<int>(from);
    int end = static_cast<int>(to);
    bool together = !chords.empty() && chords.back().start == start &&
                    eventEnd(chords.back()) == end && chords.back().tiedIn == tiedIn;
    if (!together) {
      chords.push_back(Event{start, end - start, chordNotes.size(), 1, tiedIn, noteEnd > length});
      chordNotes.push_back(note);
    } else if (chordNotes.back()->pitch != note->pitch) {
      // Two voices on one pitch are one note of the chord on a staff.
      ++chords.back().count;
      chordNotes.push_back(note);
    }
  }
}

// The line with rests where it is silent, from the start of the measure to its end, in
// `filled`.
void withRests(const Line& line, int length, Line& filled) {
  filled.clear();
  int at = 0;
  for (const Event& event : line) {
    if (event.start > at) filled.push_back(Event{at, event.start - at});
    at = eventEnd(event);
    filled.push_back(event);
  }
  if (at < length) filled.push_back(Event{at, length - at});
}

// ---- Note values --------------------------------------------------------------------------

struct NoteValue {
  int ticks = 0;          // its length
  std::string_view type;  // its name
  int dots = 0;           // its dots, 0 or 1
};

constexpr NoteValue kValues[] = {
    {96, "whole", 0},  {72, "half", 1},   {48, "half", 0}, {36, "quarter", 1}, {24, "quarter", 0},
    {18, "eighth", 1}, {12, "eighth", 0}, {9, "16th", 1},  {6, "16th", 0},     {3, "32nd", 0},
};

const NoteValue* valueOf(int ticks) {
  for (const NoteValue& value : kValues) {
    if (value.ticks == ticks) return &value;
  }
  return nullptr;
}

int undotted(const NoteValue& value) {
  return value.dots == 0 ? value.ticks : value.ticks * 2 / 3;
}

// The type of a triplet note: three of them take the time of two of this type.
std::string_view tripletType(int ticks) {
  switch (ticks) {
    case 32:
      return "half";
    case 16:
      return "quarter";
    case 8:
      return "eighth";
    case 4:
      return "16th";
    case 2:
      return "32nd";
    default:
      return "64th";
  }
}

Piece plainPiece(int start, const NoteValue& value) {
  Piece piece;
  piece.start = start;
  piece.length = value.ticks;
  piece.type = value.type;
  piece.dots = value.dots;
  return piece;
}

// Whether one value may stand for a note or rest where it starts. A rest starts on a
// multiple of its plain value. A note may also start on any beat, lie within one beat, or,
// dotted, start on a half of its plain value and end on a beat (an eighth and a dotted
// quarter).
bool fitsWhole(int start, const NoteValue& value, bool rest) {
  int plain = undotted(value);
  if (rest) return start % plain == 0;
  if (start % std::min(kBeat, plain) == 0) return true;
  int end = start + value.ticks;
  if (start / kBeat == (end - 1) / kBeat) return true;
  return value.dots == 1 && start % (plain / 2) == 0 && end % kBeat == 0;
}

// Plain values from `start` for `length` ticks, both multiples of the shortest value.
void plainPieces(int start, int length, bool rest, std::vector<Piece>& out) {
  while (length > 0) {
    const NoteValue* whole = valueOf(length);
    if (whole != nullptr && fitsWhole(start, *whole, rest)) {
      out.push_back(plainPiece(start, *whole));
      return;
    }
    // From a beat, whole beats; inside one, the largest value that reaches no further than
    // the next beat.
    bool onBeat = start % kBeat == 0 && length >= kBeat;
    int room = onBeat ? length : std::min(length, kBeat - start % kBeat);
    const NoteValue* chosen = nullptr;
    for (const NoteValue& value : kValues) {
      if (value.ticks > room || start % undotted(value) != 0) continue;
      if (onBeat && value.ticks % kBeat != 0) continue;
      chosen = &value;
      break;
    }
    if (chosen == nullptr) {
      Piece piece;
      piece.start = start;
      piece.length = length;
      out.push_back(piece);
      return;
    }
    out.push_back(plainPiece(start, *chosen));
    start += chosen->ticks;
    length -= chosen->ticks;
  }
}

bool quarterTriplets(const std::vector<int>& cuts, int at) {
  bool third = false;
  for (int cut : cuts) {
    if (cut <= at || cut >= at + kQuarterTripletSpan) continue;
    if ((cut - at) % kQuarterTripletUnit != 0) return false;
    third = true;
  }
  return third;
}

void windowsOf(const std::vector<int>& cuts, int length, std::vector<Window>& windows) {
  windows.clear();
  for (int at = 0; at < length;) {
    if (at + kQuarterTripletSpan <= length && quarterTriplets(cuts, at)) {
      windows.push_back(Window{at, kQuarterTripletSpan, kQuarterTripletUnit});
      at += kQuarterTripletSpan;
      continue;
    }
    int span = std::min(kBeat, length - at);
    int unit = span;
    for (int cut : cuts) {
      if (cut > at && cut < at + span) unit = std::gcd(unit, cut - at);
    }
    if (unit % 3 == 0) {
      unit = kPlain;
    } else if ((unit != 1 && unit != 2 && unit != 4 && unit != 8) || span % (3 * unit) != 0) {
      unit = kUnvalued;
    }
    // Plain beats in a row are one window, so that a value may reach across them.
    if (unit == kPlain && !windows.empty() && windows.back().unit == kPlain) {
      windows.back().length += span;
    } else {
      windows.push_back(Window{at, span, unit});
    }
    at += span;
  }
}

// The pieces of [start, end) inside one triplet window: cut at the brackets, each one, two or
// three units long; three units fill their bracket and are a plain value.
void tripletPieces(const Window& window, int start, int end, std::vector<Piece>& out) {
  const int bracket = 3 * window.unit;
  while (start < end) {
    int bracketEnd = window.start + ((start - window.start) / bracket + 1) * bracket;
    int stop = std::min(end, bracketEnd);
    int length = stop - start;
    if (length == bracket) {
      out.push_back(plainPiece(start, *valueOf(bracket)));
    } else {
      Piece piece;
      piece.start = start;
      piece.length = length;
      piece.type = tripletType(length);
      piece.triplet = true;
      out.push_back(piece);
    }
    start = stop;
  }
}

// The bracket marks: the first and the last triplet piece of each bracket.
void markBrackets(std::vector<Piece>& pieces, const std::vector<Window>& windows) {
  auto bracketOf = [&](const Piece& piece) {
    for (const Window& window : windows) {
      if (piece.start >= window.start && piece.start < window.start + window.length) {
        return std::make_pair(window.start, (piece.start - window.start) / (3 * window.unit));
      }
    }
    return std::make_pair(-1, -1);
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].triplet) continue;
    auto here = bracketOf(pieces[i]);
    bool first = i == 0 || !pieces[i - 1].triplet || bracketOf(pieces[i - 1]) != here;
    bool last =
        i + 1 == pieces.size() || !pieces[i + 1].triplet || bracketOf(pieces[i + 1]) != here;
    pieces[i].tupletStart = first;
    pieces[i].tupletStop = last;
  }
}

}  // namespace

// Each chord goes to the first line it can follow; a chord that overlaps every line opens a
// new one.
void MeasureLayout::layOut(std::vector<const NoteEvent*>& notes, EventTick measureStart, int length,
                           ChordNotes& chordNotes) {
  length_ = length;
  chordsOf(notes, measureStart, length, chordNotes, chords_);
  // Lines beyond the count keep their room for later measures.
  count_ = 0;
  for (const Event& chord : chords_) {
    std::size_t fit = 0;
    while (fit < count_ && eventEnd(lines_[fit].back()) > chord.start) ++fit;
    if (fit == count_) {
      if (count_ == lines_.size()) lines_.emplace_back();
      lines_[count_++].clear();
    }
    lines_[fit].push_back(chord);
  }
  if (count_ == 0) {
    if (lines_.empty()) lines_.emplace_back();
    lines_[count_++].clear();
  }
  for (std::size_t i = 0; i < count_; ++i) {
    withRests(lines_[i], length, filled_);
    lines_[i].swap(filled_);
  }
}

const std::vector<Piece>& MeasureLayout::piecesOf(std::size_t index) {
  const Line& line = lines_[index];
  const int length = length_;
  cuts_.clear();
  for (const Event& event : line) cuts_.push_back(event.start);
  windowsOf(cuts_, length, windows_);
  std::vector<Piece>& pieces = pieces_;
  pieces.clear();
  if (line.size() == 1 && isSilent(line.front())) {
    Piece rest;
    rest.length = length;
    rest.event = &line.front();
    rest.wholeMeasure = true;
    pieces.push_back(rest);
    return pieces;
  }
  const std::vector<Window>& windows = windows_;
  for (const Event& event : line) {
    std::size_t first = pieces.size();
    for (const Window& window : windows) {
      int start = std::max(event.start, window.start);
      int end = std::min(eventEnd(event), window.start + window.length);
      if (start >= end) continue;
      if (window.unit == kPlain) {
        plainPieces(start, end - start, isSilent(event), pieces);
      } else if (window.unit == kUnvalued) {
        Piece piece;
        piece.start = start;
        piece.length = end - start;
        pieces.push_back(piece);
      } else {
        tripletPieces(window, start, end, pieces);
      }
    }
    for (std::size_t i = first; i < pieces.size(); ++i) {
      pieces[i].event = &event;
      if (isSilent(event)) continue;
      pieces[i].tieStop = i > first || event.tiedIn;
      pieces[i].tieStart = i + 1 < pieces.size() || event.tiedOn;
    }
  }
  markBrackets(pieces, windows);
  return pieces;
}

}  // namespace kztr::musicxml
