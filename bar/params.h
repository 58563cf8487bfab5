// Bar parameters: the items of a `[..]` group, read one way for the compiler and the player,
// the time signatures that exist, and the compiler's key, time signature and style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/kztr.h"

namespace kztr {

// One item `L=value` of a parameter group, as read. `fault` names what is wrong with it, or
// is empty for an item whose letter is known; `character` is the offending character.
struct ParameterItem {
  char letter = 0;         // the item's first character, upper-cased
  std::string_view value;  // the text after '='
  std::string_view fault;  // the report for the item, or empty
  char character = 0;      // the character the report names, 0 for none
};

ParameterItem readParameterItem(std::string_view text);
// The text between '[' and ']' as a parameter list: spaces dropped, ',' after it.
std::string parameterList(std::string_view group);
// The items of a parameter list, each up to its ','; empty items included.
std::vector<std::string_view> parameterItems(std::string_view list);

// A time signature that exists, n/d with its bar length.
struct Meter {
  int numerator = 4;
  int denominator = 4;
  int ticks = kStartBarTicks;
};
enum class MeterRead { kKnown, kSlashMissing, kUnknown };
// Reads a `T=` value: its first character the numerator, its third the denominator.
MeterRead readMeter(std::string_view value, Meter& meter);

// Where the `R=` items of a master bar go. Counting a bar loads no style: it hands each
// selection to the one who counts the bar, as it comes, so that what loading the style
// prints stands in its place among the bar's other messages.
class StyleSelector {
 public:
  // `value` is the item's text after `R=`; `place` is where it stands in the master line.
  virtual void select(std::string_view value, const SourcePlace& place) = 0;

 protected:
  StyleSelector() = default;
  StyleSelector(const StyleSelector&) = default;
  StyleSelector& operator=(const StyleSelector&) = default;
  ~StyleSelector() = default;
};

// Carries out the items of one parameter list (group text without spaces, then ','); a
// style selection goes to `styles`.
void applyBarParameters(CompilerState& st, std::string& list, StyleSelector& styles);
// In the plain layout, a group (at `place`) whose items are separated by spaces, as in
// [T=3/4 1=G], says on standard error that they are separated by commas, once, even when
// none of its items is a fault; standard output stays as it is.
void noteCommas(CompilerState& st, const SourcePlace& place);
void setKey(CompilerState& st, std::string_view value);
// The key that a `1=` value sets, starting from `key`: the first letter A to G with its
// first '#' or '@', up to a '>'. The place in `value` of every other character is appended
// to `refused`.
int8_t readKey(std::string_view value, int8_t key, std::vector<std::size_t>& refused);
// The key signature of the major key that a `1=` value names, read as readKey reads it, in
// fifths (sharps above 0, flats below); a key of more than seven sharps or flats is written
// as the key it sounds as (G# as A@). `fifths` when the value names no letter.
int8_t keyFifths(std::string_view value, int8_t fifths);
void setTimeSignature(CompilerState& st, std::string_view value);
// Under `.minor`, an item `6=` names a minor key by its tonic, written as `1=` writes a key
// (`6=E`, `6=F#`, `6=B@`): the melody is written in its relative major, whose 6 is the tonic,
// so `6=E` sets the key of `1=G`.
bool isMinorKeyItem(std::string_view text);
void setMinorKey(CompilerState& st, std::string_view value);
// The key whose 6 is `tonic`, in the numbering of `key`.
int8_t relativeMajor(int8_t tonic);
// The key signature of the minor key that a `6=` value names, in fifths: that of its
// relative major.
int8_t minorKeyFifths(std::string_view value, int8_t fifths);

}  // namespace kztr
