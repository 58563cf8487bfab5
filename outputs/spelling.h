// Pitch names for notation: the letter, alteration and octave of a MIDI note in a major key,
// and the letters a key signature alters. Keys are given as key signatures in fifths (sharps
// above 0, flats below).
#pragma once

namespace kztr {

// A written pitch: a letter with its alteration in semitones and its octave (4 holds
// middle C, MIDI 60).
struct SpelledPitch {
  char step = 'C';  // 'A' to 'G'
  int alter = 0;    // -2 to 2
  int octave = 4;
  bool operator==(const SpelledPitch&) const = default;
};

// The pitch class of a natural letter: C 0, D 2, ... B 11.
int naturalPitchClass(char step);
// A letter `steps` letters above `step` (A after G).
char stepAbove(char step, int steps);
// The alteration that makes `step` sound as `pitchClass`, -6 to 5 (within 2 when the two are
// near).
int alterTo(char step, int pitchClass);
// The tonic of the major key with this signature: its letter and alteration (fifths -3 is E@).
SpelledPitch keyTonic(int fifths);
// The alteration that the key signature gives a letter: 1 for a sharp, -1 for a flat, else 0.
int signatureAlter(int fifths, char step);
// The MIDI note spelled in the key. Notes of the scale take the scale's letters. A note
// between two degrees takes the letter of the one it needs the smaller alteration from (in D,
// C rather than B#); where both need one, the degree below raised in sharp keys, the degree
// above lowered in flat keys, and in C the usual C#, E@, F#, G# and B@.
SpelledPitch spellNote(int note, int fifths);
// The same in the minor key of that signature (its 6 the tonic): the raised seventh, a
// semitone below the tonic, is the seventh letter raised (D sharp in E minor, C sharp in D
// minor), as the harmonic minor scale spells it.
SpelledPitch spellNote(int note, int fifths, bool minor);

}  // namespace kztr
