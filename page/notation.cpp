// Writing a voice's bar in numbered notation. Each note is cut into the symbols that write
// its length: on a quarter's start a digit with a dash for each further quarter, else the
// longest of the dotted and underlined values that fits, the pieces tied; the time between
// notes is written as rests a quarter at most, never across a quarter's end. Then the
// underlines of each beat are joined, the triplets bracketed and the accidentals set as a
// bar keeps them: a sign holds for its degree and octave to the end of the bar.
#include "page/notation.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace kztr {

namespace {

constexpr int kOctave = 12;
constexpr int kMiddleC = 60;

// A semitone above the tonic as a digit and alteration.
struct Step {
  char digit;
  int alter;
};
constexpr std::array<Step, kOctave> kSteps = {{
    {'1', 0},
    {'1', 1},
    {'2', 0},
    {'3', -1},
    {'3', 0},
    {'4', 0},
    {'4', 1},
    {'5', 0},
    {'5', 1},
    {'6', 0},
    {'7', -1},
    {'7', 0},
}};

int floorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A length that one symbol writes: its underlines and whether it is dotted.
struct Value {
  EventTick ticks;
  int lines;
  bool dot;
};
// The values of plain notes and of triplets, longest first.
constexpr std::array<Value, 7> kPlainValues = {{
    {36, 0, true},
    {24, 0, false},
    {18, 1, true},
    {12, 1, false},
    {9, 2, true},
    {6, 2, false},
    {3, 3, false},
}};
constexpr std::array<Value, 4> kTripletValues = {{
    {16, 0, false},
    {8, 1, false},
    {4, 2, false},
    {2, 3, false},
}};

// A length or start off the grid of plain values belongs to a triplet.
bool isTriplet(EventTick at, EventTick ticks) {
  return at % 3 != 0 || ticks % 3 != 0;
}

template <std::size_t N>
const Value* longestFitting(const std::array<Value, N>& values, EventTick ticks) {
  for (const Value& v : values) {
    if (v.ticks <= ticks) return &v;
  }
  return nullptr;
}

// Appends the dashes that go on with a note begun in an earlier bar, one for each whole
// quarter from `from`; returns where they end.
EventTick continueNote(WrittenBar& bar, EventTick from, EventTick to) {
  EventTick at = from;
  if (at % kQuarterTicks != 0) return at;
  for (; at + kQuarterTicks <= to; at += kQuarterTicks) {
    bar.symbols.push_back(WrittenSymbol{SymbolKind::kDash, at, kQuarterTicks, '-'});
  }
  if (at > from) bar.symbols.back().tie = at < to;
  return at;
}

// Appends the symbols of a note from `from` to `to`, each piece (a digit and its dashes)
// tied to the next by its last symbol; returns where they end.
EventTick writeNote(WrittenBar& bar, EventTick from, EventTick to, const SpelledDegree& degree,
                    bool tieAfter) {
  EventTick at = from;
  while (at < to) {
    EventTick left = to - at;
    WrittenSymbol s{SymbolKind::kNote, at, 0, degree.digit, Accidental::kNone, degree.octave};
    bool triplet = isTriplet(at, left);
    const Value* value = nullptr;
    if (!triplet && at % kQuarterTicks == 0 && left >= kQuarterTicks &&
        (left % kQuarterTicks == 0 || left > 36)) {
      s.length = left - left % kQuarterTicks;
    } else {
      value = triplet ? longestFitting(kTripletValues, left) : longestFitting(kPlainValues, left);
      if (value == nullptr) break;  // shorter than any written value: too short to print
      s.length = value->ticks;
      s.lines = value->lines;
      s.dot = value->dot;
      s.triplet = triplet;
    }
    bar.symbols.push_back(s);
    for (EventTick dash = at + kQuarterTicks; value == nullptr && dash < at + s.length;
         dash += kQuarterTicks) {
      bar.symbols.push_back(WrittenSymbol{SymbolKind::kDash, dash, kQuarterTicks, '-'});
    }
    at += s.length;
    bar.symbols.back().tie = at < to || tieAfter;
  }
  return at;
}

// Appends rests from `from` to `to`, none across the end of a quarter.
void writeRest(WrittenBar& bar, EventTick from, EventTick to) {
  EventTick at = from;
  while (at < to) {
    EventTick quarterEnd = (at / kQuarterTicks + 1) * kQuarterTicks;
    EventTick left = std::min(to, quarterEnd) - at;
    bool triplet = isTriplet(at, left);
    const Value* value = triplet ? longestFitting(kTripletValues, left)
                                 : longestFitting(kPlainValues, std::min<EventTick>(left, 12));
    if (left == kQuarterTicks && !triplet) value = &kPlainValues[1];
    if (value == nullptr) return;
    WrittenSymbol s{SymbolKind::kRest, at, value->ticks, '0'};
    s.lines = value->lines;
    s.dot = value->dot;
    s.triplet = triplet;
    bar.symbols.push_back(s);
    at += value->ticks;
  }
}

// Joins the underlines of neighbouring symbols within one beat, level by level.
void joinBeams(WrittenBar& bar, int beamTicks) {
  for (int level = 1; level <= 3; ++level) {
    std::size_t i = 0;
    while (i < bar.symbols.size()) {
      const WrittenSymbol& s = bar.symbols[i];
      if (s.lines < level) {
        ++i;
        continue;
      }
      EventTick group = s.start / beamTicks;
      std::size_t last = i;
      while (last + 1 < bar.symbols.size() && bar.symbols[last + 1].lines >= level &&
             bar.symbols[last + 1].start / beamTicks == group) {
        ++last;
      }
      bar.beams.push_back(Beam{i, last, level});
      i = last + 1;
    }
  }
}

// Brackets each run of triplet symbols, three of its longest value to a bracket.
void groupTriplets(WrittenBar& bar) {
  std::size_t i = 0;
  while (i < bar.symbols.size()) {
    if (!bar.symbols[i].triplet) {
      ++i;
      continue;
    }
    EventTick total = 0;
    EventTick longest = 0;
    std::size_t last = i;
    for (std::size_t j = i; j < bar.symbols.size() && bar.symbols[j].triplet; ++j) {
      total += bar.symbols[j].length;
      longest = std::max(longest, bar.symbols[j].length);
      last = j;
      if (total % (3 * longest) == 0) break;
    }
    bar.triplets.push_back(TripletGroup{i, last});
    i = last + 1;
  }
}

// The signs of the bar: a note's alteration is written where it differs from what its
// degree and octave last had in the bar.
void setAccidentals(WrittenBar& bar, const std::vector<int>& alters) {
  std::map<std::pair<char, int>, int> held;
  std::size_t note = 0;
  bool tied = false;  // the symbol before is tied to the next
  for (WrittenSymbol& s : bar.symbols) {
    if (s.kind == SymbolKind::kNote) {
      int alter = alters[note++];
      auto [it, fresh] = held.try_emplace({s.digit, s.octave}, 0);
      if (!tied && alter != it->second) {
        s.accidental = alter > 0   ? Accidental::kSharp
                       : alter < 0 ? Accidental::kFlat
                                   : Accidental::kNatural;
      }
      it->second = alter;
    }
    tied = s.tie;
  }
}

}  // namespace

int tonicPitchClass(int key) {
  return ((key + 7) % kOctave + kOctave) % kOctave;
}

SpelledDegree spellDegree(int pitch, int tonic) {
  int above = pitch - (kMiddleC + tonic);
  int octave = floorDiv(above, kOctave);
  const Step& step = kSteps[static_cast<std::size_t>(above - octave * kOctave)];
  return SpelledDegree{step.digit, step.alter, octave};
}

int beamGroupTicks(int numerator, int denominator) {
  if (denominator == 8 && numerator % 3 == 0 && numerator > 3) return 36;
  if (denominator == 16) return 12;
  return kQuarterTicks;
}

WrittenBar writeBar(const std::vector<BarNote>& notes, EventTick barTicks, int beamTicks) {
  WrittenBar bar;
  std::vector<int> alters;  // the alteration of each note symbol, in order
  EventTick at = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const BarNote& n = notes[i];
    if (n.start < at || n.start >= barTicks) continue;
    EventTick end = std::min(n.start + n.length, barTicks);
    if (i + 1 < notes.size()) end = std::min(end, std::max(notes[i + 1].start, n.start + 1));
    writeRest(bar, at, n.start);
    SpelledDegree degree = spellDegree(n.pitch, n.tonic);
    std::size_t before = bar.symbols.size();
    EventTick from = n.continued ? continueNote(bar, n.start, end) : n.start;
    at = from < end ? writeNote(bar, from, end, degree, n.tie) : from;
    if (from >= end && n.tie && !bar.symbols.empty()) bar.symbols.back().tie = true;
    for (std::size_t j = before; j < bar.symbols.size(); ++j) {
      if (bar.symbols[j].kind == SymbolKind::kNote) alters.push_back(degree.alter);
    }
  }
  writeRest(bar, at, barTicks);
  setAccidentals(bar, alters);
  joinBeams(bar, std::max(1, beamTicks));
  groupTriplets(bar);
  return bar;
}

}  // namespace kztr
