// The names of the modern chord suffixes: every spelling that lead sheets use for a quality
// in letters (the score reader keeps ASCII only, so Δ, ° and ø are written maj7, dim, m7b5),
// matched whole and with case as written (`Cm` is minor, `CM7` major seventh).
#include "accomp/chord_quality.h"

namespace kztr {

namespace {

struct Suffix {
  std::string_view text;  // as written after the root
  uint8_t type;           // the ChordType it names
};

constexpr Suffix kSuffixes[] = {
    {"", kMajor},
    {"M", kMajor},
    {"maj", kMajor},
    {"m", kMinor},
    {"min", kMinor},
    {"-", kMinor},
    {"7", kSeventh},
    {"maj7", kMajorSeventh},
    {"M7", kMajorSeventh},
    {"ma7", kMajorSeventh},
    {"m7", kMinorSeventh},
    {"min7", kMinorSeventh},
    {"-7", kMinorSeventh},
    {"mMaj7", kMinorMajorSeventh},
    {"mM7", kMinorMajorSeventh},
    {"m(maj7)", kMinorMajorSeventh},
    {"dim", kDiminished},
    {"o", kDiminished},
    {"dim7", kDiminishedSeventh},
    {"o7", kDiminishedSeventh},
    {"m7b5", kHalfDiminished},
    {"-7b5", kHalfDiminished},
    {"min7b5", kHalfDiminished},
    {"aug", kAugmented},
    {"+", kAugmented},
    {"7#5", kSeventhSharpFive},
    {"+7", kSeventhSharpFive},
    {"aug7", kSeventhSharpFive},
    {"sus4", kSusFour},
    {"sus", kSusFour},
    {"sus2", kSusTwo},
    {"7sus4", kSeventhSusFour},
    {"7sus", kSeventhSusFour},
    {"6", kSixth},
    {"m6", kMinorSixth},
    {"min6", kMinorSixth},
    {"-6", kMinorSixth},
    {"9", kNinth},
    {"m9", kMinorNinth},
    {"min9", kMinorNinth},
    {"-9", kMinorNinth},
    {"maj9", kMajorNinth},
    {"M9", kMajorNinth},
    {"add9", kAddNine},
    {"add2", kAddNine},
    {"7b9", kSeventhFlatNine},
    {"11", kEleventh},
    {"13", kThirteenth},
};

}  // namespace

uint8_t chordTypeOfSuffix(std::string_view suffix) {
  for (const Suffix& s : kSuffixes) {
    if (s.text == suffix) return s.type;
  }
  return kChordTypeCount;
}

}  // namespace kztr
