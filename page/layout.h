// The printed page as a model: where every glyph of a numbered-notation score stands, in
// points from the page's top left corner. The bars are laid out in systems broken at bar
// lines, each system justified to the page width; the systems fill pages under a head of
// title, key, meter and tempo. Drawing the model is the renderer's; this file decides every
// position and can tell whether any two glyphs overlap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "page/notation.h"

namespace kztr {

// The size of a page and its margins, in points.
struct Paper {
  double width = 595.28;   // A4
  double height = 841.89;  // A4
  double margin = 48;      // on every side
};
inline constexpr Paper kPaperA4{};
inline constexpr Paper kPaperLetter{612, 792, 48};

// How wide a text is in the page's font. The renderer measures with the font it draws
// with; the estimate knows the advance widths of DejaVu Sans.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width in points of `text` (UTF-8) at `size` points; bold for the title.
  virtual double width(std::string_view text, double size, bool bold) const = 0;
};
class EstimatedText : public TextMeasure {
 public:
  double width(std::string_view text, double size, bool bold) const override;
};

// A chord symbol above a bar, at the note where the chord changes.
struct PageChord {
  EventTick tick = 0;  // from the bar's start
  std::string text;    // as printed: "G7", "B♭", "Am"
};

// A syllable under a note.
struct PageLyric {
  EventTick tick = 0;   // from the bar's start
  std::string text;     // the syllable
  char syllabic = 's';  // 's' a word, 'b' a word's first syllable, 'm' a middle one, 'e' the last
  int verse = 1;        // its verse, from 1: a line of its own under the voice
  bool extend = false;  // held over the notes after it: an extender line to the last of them
};

// One printed voice in one bar.
struct PageVoiceBar {
  WrittenBar written;             // its symbols (writeBar)
  std::vector<PageLyric> lyrics;  // in time order
};

// One bar as the page prints it.
struct PageMeasure {
  int number = 1;                    // bar number from 1
  EventTick ticks = 0;               // its length
  std::vector<PageVoiceBar> voices;  // one per printed voice, as many in every bar
  std::vector<PageChord> chords;     // in time order
  std::string change;                // a key or meter change printed above it, "" none
  bool last = false;                 // the piece ends with it: a double bar line
};

// What the head of the first page says.
struct PageHead {
  std::string title;     // centred at the top, "" none
  std::string credit;    // small at the right under it, "" none
  std::string keyMeter;  // at the top left: "1=F  4/4"
  std::string tempo;     // beside it: "♩=96", "" none
  std::string style;     // small at the right, "" none
};

enum class GlyphKind {
  kDigit,            // a note's digit or a rest's 0
  kDash,             // a further beat of a held note
  kOctaveDot,        // above or below a digit
  kAugmentationDot,  // after a digit
  kAccidental,       // before a digit
  kUnderline,        // under the digits of a beat
  kBarLine,          // thin
  kFinalBar,         // thin and thick, at the end
  kTie,              // an arc over tied notes
  kTripletBracket,   // over a triplet
  kTripletNumber,    // the 3 on its bracket
  kChord,            // a chord symbol
  kLyric,            // a syllable
  kHyphen,           // between syllables of a word
  kExtender,         // after a syllable held over several notes
  kTitle,
  kCredit,
  kKeyMeter,  // the key, meter and tempo at the head
  kStyle,
  kChange,     // a key or meter change above a bar
  kBarNumber,  // small, at a system's start
  kPageNumber,
  kBracket,  // joining the voices of a system
};

// One glyph: its box, and for texts their baseline, size and text.
struct Glyph {
  GlyphKind kind = GlyphKind::kDigit;  // what it is
  double x = 0;                        // left edge of its box
  double y = 0;                        // top edge of its box
  double w = 0;                        // width of its box
  double h = 0;                        // height of its box
  double baseline = 0;                 // texts: where they stand; arcs: 1 opens upward
  double size = 0;                     // texts: font size in points; lines: thickness
  std::string text;                    // texts: what is written
  bool bold = false;                   // texts: the title
};

struct LaidPage {
  std::vector<Glyph> glyphs;  // in no particular order
};

// Which bars a system holds and where it stands.
struct LaidSystem {
  std::size_t page = 0;   // index of its page
  std::size_t first = 0;  // index of its first measure
  std::size_t last = 0;   // index of its last measure
  double top = 0;         // its top edge on the page
  double bottom = 0;      // its bottom edge
  double right = 0;       // the x of its last bar line
};

struct PageLayout {
  std::vector<LaidPage> pages;      // in order
  std::vector<LaidSystem> systems;  // in order
  double digitSize = 0;             // the font size of the digits
  std::string title;                // the piece's, for the document's own record
};

// Lays the measures out in systems and pages. A bar is never split; a bar wider than the
// page's width stands alone on its system.
PageLayout layOutScore(const PageHead& head, const std::vector<PageMeasure>& measures,
                       const Paper& paper, const TextMeasure& measure);

// Two glyphs of a page whose boxes share more than a hair's breadth.
struct Overlap {
  std::size_t first = 0;   // index in the page's glyphs
  std::size_t second = 0;  // index in the page's glyphs
};
std::vector<Overlap> overlappingGlyphs(const LaidPage& page);

}  // namespace kztr
