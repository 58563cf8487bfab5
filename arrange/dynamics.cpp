// The dynamics tables. The steps between places are large enough to be heard (a downbeat
// about 10 above the other beats, off-beats 6 to 10 under them) and small enough that no
// part jumps out of the band.
#include "arrange/dynamics.h"

#include <algorithm>
#include <charconv>

namespace kztr {

namespace {

constexpr int kTicksPerQuarter = 24;

//                          down strong beat back  off between
constexpr DynamicsTable kEven = {{
    {112, 107, 105, 105, 100, 97},  // melody
    {88, 80, 76, 76, 68, 64},       // chord
    {98, 88, 84, 84, 76, 72},       // bass
    {112, 102, 96, 96, 84, 78},     // drum
    {74, 68, 64, 64, 56, 52},       // soft drum
}};
constexpr DynamicsTable kBackbeat = {{
    {112, 107, 105, 105, 100, 97},  // melody
    {88, 78, 74, 82, 66, 62},       // chord
    {98, 86, 82, 84, 74, 70},       // bass
    {112, 98, 94, 110, 82, 76},     // drum
    {74, 66, 62, 72, 54, 50},       // soft drum
}};

bool compound(int numerator, int denominator) {
  return denominator == 8 && numerator % 3 == 0 && numerator > 3;
}

}  // namespace

const DynamicsTable& dynamicsOf(Feel feel) {
  return feel == Feel::kBackbeat ? kBackbeat : kEven;
}

DynamicsShift readDynamicsShift(std::string_view text) {
  constexpr int kMostShift = 64;
  struct Name {
    std::string_view name;      // as the line writes it
    int DynamicsShift::*field;  // what it sets
  };
  constexpr Name kNames[] = {{"downbeat", &DynamicsShift::downbeat},
                             {"backbeat", &DynamicsShift::backbeat},
                             {"offbeat", &DynamicsShift::offbeat},
                             {"melody", &DynamicsShift::melody}};
  DynamicsShift shift;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view number = word.substr(equals + 1);
    bool plus = !number.empty() && number[0] == '+';
    if (plus) number.remove_prefix(1);
    if (plus && !number.empty() && number[0] == '-') continue;
    int value = 0;
    auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || last != number.data() + number.size() || number.empty()) continue;
    if (value > kMostShift || value < -kMostShift) continue;
    for (const Name& n : kNames) {
      if (word.substr(0, equals) == n.name) shift.*n.field = value;
    }
  }
  return shift;
}

DynamicsTable shiftedDynamics(const DynamicsTable& table, const DynamicsShift& shift) {
  DynamicsTable shifted = table;
  for (auto& row : shifted) {
    row[static_cast<int>(Position::kDownbeat)] += shift.downbeat;
    row[static_cast<int>(Position::kBackbeat)] += shift.backbeat;
    row[static_cast<int>(Position::kOffbeat)] += shift.offbeat;
  }
  for (int& v : shifted[static_cast<int>(Role::kMelody)]) v += shift.melody;
  return shifted;
}

int beatTicks(int numerator, int denominator) {
  if (compound(numerator, denominator)) return kTicksPerQuarter * 3 / 2;
  return denominator > 0 ? kTicksPerQuarter * 4 / denominator : kTicksPerQuarter;
}

Position metricPosition(int offset, int numerator, int denominator, Feel feel) {
  if (offset == 0) return Position::kDownbeat;
  int beat = beatTicks(numerator, denominator);
  if (beat <= 0 || offset < 0) return Position::kBetween;
  if (offset % beat != 0) {
    // Off-beats: the half of a simple beat, the eighths inside a compound one.
    int eighth = kTicksPerQuarter / 2;
    bool offbeat = compound(numerator, denominator) ? offset % eighth == 0
                                                    : beat % 2 == 0 && offset % (beat / 2) == 0;
    return offbeat ? Position::kOffbeat : Position::kBetween;
  }
  int index = offset / beat;  // beats from 0
  int beats = compound(numerator, denominator) ? numerator / 3 : numerator;
  if (beats == 4 && index == 2) return Position::kStrongBeat;
  if (compound(numerator, denominator) && beats % 2 == 0 && index == beats / 2) {
    return Position::kStrongBeat;
  }
  bool backbeat = (beats == 4 || beats == 2) && index % 2 == 1 && !compound(numerator, denominator);
  if (backbeat && feel == Feel::kBackbeat) return Position::kBackbeat;
  return Position::kBeat;
}

int phraseSwell(int bar) {
  constexpr int kPhraseBars = 8;
  constexpr int kSwell[kPhraseBars] = {0, 4, 8, 12, 14, 10, 4, -8};
  return kSwell[((bar % kPhraseBars) + kPhraseBars) % kPhraseBars];
}

int accompanimentVolume(int volume, int melody) {
  // Of the style's own volume, set against a tune at 100: 72 in 100 (10000 = 100 x 100), so
  // that the tune stands 3 dB or more over the whole band however the soundfont's
  // instruments differ in strength.
  constexpr int kUnder = 72;
  constexpr int kWhole = 10000;
  // And no voice under 36 in 100 of the tune's volume, however softly its style sets it (a
  // string pad at V=16 would sound 40 dB under the tune and be lost); a style's 0 still
  // silences its voice.
  constexpr int kFloor = 36;
  if (volume <= 0) return 0;
  int scaled = (volume * melody * kUnder + kWhole / 2) / kWhole;
  int floor = (melody * kFloor + 50) / 100;
  return std::clamp(std::max(scaled, floor), 0, 127);
}

}  // namespace kztr
