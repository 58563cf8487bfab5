// How the page writes a voice's notes in numbered notation: a pitch as a degree of the key
// with its accidental and octave, and the notes of one bar as digits, dashes and rests with
// their underlines, augmentation dots, triplets and ties, each symbol at its tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/kztr.h"
#include "outputs/sink.h"

namespace kztr {

// A pitch as the page writes it against the key.
struct SpelledDegree {
  char digit = '1';  // '1' to '7'
  int alter = 0;     // -1 flat, 0, +1 sharp
  int octave = 0;    // octave dots: above the digit when positive, below when negative
  bool operator==(const SpelledDegree&) const = default;
};

// The pitch class (0 for C) of the tonic of a key's semitone number (C is 5, A is 2).
int tonicPitchClass(int key);
// The degree of `pitch` in the major key whose tonic has `tonic` as pitch class, the
// tonic of the octave from middle C to the B above it written without dots. A note
// between two degrees is a raised 1, 4 or 5 or a lowered 3 or 7, as tunes use them.
SpelledDegree spellDegree(int pitch, int tonic);

// The ticks that one underline may join: a quarter, and in meters of eighths with a
// number of beats divisible by three (6/8, 9/8, 12/8), a dotted quarter.
int beamGroupTicks(int numerator, int denominator);

enum class Accidental : uint8_t { kNone, kSharp, kFlat, kNatural };
enum class SymbolKind : uint8_t { kNote, kRest, kDash };

// One symbol of a written bar: a digit, a rest or a dash, at its place in time.
struct WrittenSymbol {
  SymbolKind kind = SymbolKind::kNote;        // what is written
  EventTick start = 0;                        // ticks from the bar's start
  EventTick length = 0;                       // ticks it stands for (a dash: a quarter)
  char digit = '0';                           // '1' to '7', '0' for a rest, '-' for a dash
  Accidental accidental = Accidental::kNone;  // the sign before the digit
  int octave = 0;                             // octave dots, above when positive
  int lines = 0;                              // underlines: 1 eighth, 2 sixteenth, 3 32nd
  bool dot = false;                           // augmentation dot after the digit
  bool triplet = false;                       // a note or rest of a triplet
  bool tie = false;                           // an arc from it to the voice's next digit
  bool operator==(const WrittenSymbol&) const = default;
};

// An underline joining symbols first..last of a bar; level 1 is the eighths' line, right
// under the digits, level 2 the sixteenths' line under it.
struct Beam {
  std::size_t first = 0;  // index of the first symbol it runs under
  std::size_t last = 0;   // index of the last one
  int level = 1;          // 1, 2 or 3
  bool operator==(const Beam&) const = default;
};

// The symbols first..last of a bar make one triplet, under one bracket with a 3.
struct TripletGroup {
  std::size_t first = 0;  // index of its first symbol
  std::size_t last = 0;   // index of its last symbol
  bool operator==(const TripletGroup&) const = default;
};

struct WrittenBar {
  std::vector<WrittenSymbol> symbols;  // in time order, covering the whole bar
  std::vector<Beam> beams;             // level by level, in time order within a level
  std::vector<TripletGroup> triplets;  // in time order
};

// A performed note of one voice, in ticks from its bar's start.
struct BarNote {
  EventTick start = 0;     // from the bar's start
  EventTick length = 0;    // ticks
  int pitch = 0;           // MIDI note number
  int tonic = 0;           // pitch class of the tonic of the key in force at the note
  bool tie = false;        // it goes on into the next bar, or the score ties it to the next note
  bool continued = false;  // it began in an earlier bar: dashes, not a digit, where quarters
                           // start
};

// Writes the notes of one voice in a bar of `barTicks`: a rest wherever no note sounds,
// each note as a digit held by dashes, dotted or underlined, split and tied where no single
// symbol writes its length. `beamTicks` is what one underline may join (beamGroupTicks).
// Notes must be in time order; a note that starts before the previous one ends cuts it.
WrittenBar writeBar(const std::vector<BarNote>& notes, EventTick barTicks, int beamTicks);

}  // namespace kztr
