// Pitch names for notation. A note is named by its distance from the tonic of the key: the
// seven notes of the major scale by the scale's own letters, the five between them by the
// letter of a neighbouring degree, the one that needs the smaller alteration, or, where both
// need a sharp or a flat, as the key signature leans.
#include "outputs/spelling.h"

#include <cstdlib>
#include <string_view>

namespace kztr {

namespace {

constexpr std::string_view kSteps = "CDEFGAB";
constexpr std::string_view kSharpOrder = "FCGDAEB";
constexpr std::string_view kFlatOrder = "BEADGCF";

// Semitones above the tonic to the letters above the tonic's letter, by semitone: the
// scale's degrees, and the five others named from the degree below (sharps), from the
// degree above (flats), or in C as C#, E@, F#, G# and B@.
constexpr int kSharpSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int kFlatSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr int kNaturalSteps[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};

int modulo(int value, int divisor) {
  int rest = value % divisor;
  return rest < 0 ? rest + divisor : rest;
}

int stepIndex(char step) {
  std::size_t index = kSteps.find(step);
  return index == std::string_view::npos ? 0 : static_cast<int>(index);
}

}  // namespace

int naturalPitchClass(char step) {
  constexpr int kClasses[7] = {0, 2, 4, 5, 7, 9, 11};
  return kClasses[stepIndex(step)];
}

char stepAbove(char step, int steps) {
  return kSteps[static_cast<std::size_t>(modulo(stepIndex(step) + steps, 7))];
}

int alterTo(char step, int pitchClass) {
  return modulo(pitchClass - naturalPitchClass(step) + 6, 12) - 6;
}

SpelledPitch keyTonic(int fifths) {
  // Each fifth up is four letters and seven semitones up.
  SpelledPitch tonic;
  tonic.step = stepAbove('C', 4 * fifths);
  tonic.alter = alterTo(tonic.step, modulo(7 * fifths, 12));
  return tonic;
}

int signatureAlter(int fifths, char step) {
  if (fifths > 0) return static_cast<int>(kSharpOrder.find(step)) < fifths ? 1 : 0;
  if (fifths < 0) return static_cast<int>(kFlatOrder.find(step)) < -fifths ? -1 : 0;
  return 0;
}

SpelledPitch spellNote(int note, int fifths) {
  SpelledPitch tonic = keyTonic(fifths);
  int tonicClass = modulo(naturalPitchClass(tonic.step) + tonic.alter, 12);
  int above = modulo(note - tonicClass, 12);
  auto named = [&](const int* steps) {
    SpelledPitch pitch;
    pitch.step = stepAbove(tonic.step, steps[above]);
    pitch.alter = alterTo(pitch.step, modulo(note, 12));
    return pitch;
  };
  // The degree below raised, or the degree above lowered: the smaller alteration wins, and
  // where both need one the key's leaning decides.
  SpelledPitch raised = named(kSharpSteps);
  SpelledPitch lowered = named(kFlatSteps);
  SpelledPitch pitch;
  if (std::abs(raised.alter) != std::abs(lowered.alter)) {
    pitch = std::abs(raised.alter) < std::abs(lowered.alter) ? raised : lowered;
  } else {
    pitch = fifths > 0 ? raised : fifths < 0 ? lowered : named(kNaturalSteps);
  }
  // The octave is the letter's: B#3 sounds as C4, C@4 as B3.
  int natural = note - pitch.alter;
  pitch.octave = (natural >= 0 ? natural / 12 : (natural - 11) / 12) - 1;
  return pitch;
}

SpelledPitch spellNote(int note, int fifths, bool minor) {
  SpelledPitch tonic = keyTonic(fifths);
  int tonicClass = modulo(naturalPitchClass(tonic.step) + tonic.alter, 12);
  // The relative major's 5 raised: 8 semitones above its tonic.
  if (!minor || modulo(note - tonicClass, 12) != 8) return spellNote(note, fifths);
  SpelledPitch pitch;
  pitch.step = stepAbove(tonic.step, 4);
  pitch.alter = alterTo(pitch.step, modulo(note, 12));
  int natural = note - pitch.alter;
  pitch.octave = (natural >= 0 ? natural / 12 : (natural - 11) / 12) - 1;
  return pitch;
}

}  // namespace kztr
