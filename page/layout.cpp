// Laying out a numbered-notation score. Each bar is planned as columns, one for every tick
// where a symbol, a chord symbol or a syllable begins; a column is as wide as its time asks
// (a quarter takes one unit) and at least as wide as its glyphs need, and the texts above
// and below widen the columns they stand over. The bars then go into systems, broken where
// the systems come out most even, and each system is stretched to the width by giving every
// tick the same share of what is left. A system's rows are stacked from the glyphs they
// hold: the changes, the chord symbols, then for each voice its digits with what stands
// above and below them, and its syllables.
#include "page/layout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kztr {

namespace {

constexpr double kDigitSize = 14;  // points
// Fractions of a text's size above and below its baseline, for its box.
constexpr double kAscent = 0.76;
constexpr double kDescent = 0.24;
constexpr double kDigitHeight = 0.73;  // of the digit size: the digits' ink

// The sizes the layout works with, from the digit size and the font.
struct Metrics {
  double d = kDigitSize;  // digit size
  double digitW = 0;      // advance of a digit
  double capH = 0;        // height of a digit's ink
  double unit = 0;        // the room of a quarter note
  double gap = 0;         // least room between two digits
  double accidentalSize = 0;
  double accidentalW = 0;  // widest of ♯ ♭ ♮
  double dotR = 0;         // octave and augmentation dots
  double line = 0;         // thickness of underlines, dashes, bar lines
  double lineStep = 0;     // from one underline to the next
  double chordSize = 0;
  double lyricSize = 0;
  double smallSize = 0;  // bar and page numbers, credits
  double leftPad = 0;    // from a bar line to the first digit
  double rightPad = 0;   // from the last glyph to the bar line
  double indent = 0;     // left of every system, for bar numbers and brackets
};

Metrics metricsFor(const TextMeasure& measure) {
  Metrics m;
  m.digitW = measure.width("0", m.d, false);
  m.capH = kDigitHeight * m.d;
  m.unit = 2.6 * m.digitW;
  m.gap = 0.32 * m.d;
  m.accidentalSize = 0.72 * m.d;
  for (std::string_view sign : {"\u266f", "\u266d", "\u266e"}) {
    m.accidentalW = std::max(m.accidentalW, measure.width(sign, m.accidentalSize, false));
  }
  m.dotR = 0.075 * m.d;
  m.line = 0.065 * m.d;
  m.lineStep = 0.17 * m.d;
  m.chordSize = 0.86 * m.d;
  m.lyricSize = 0.8 * m.d;
  m.smallSize = 0.62 * m.d;
  m.leftPad = 0.6 * m.d;
  m.rightPad = 0.6 * m.d;
  m.indent = 1.6 * m.d;
  return m;
}

Glyph textGlyph(GlyphKind kind, std::string text, double x, double baseline, double size,
                double width, bool bold = false) {
  return Glyph{kind,     x,    baseline - kAscent * size, width, (kAscent + kDescent) * size,
               baseline, size, std::move(text),           bold};
}

Glyph dotGlyph(GlyphKind kind, double cx, double cy, double r) {
  return Glyph{kind, cx - r, cy - r, 2 * r, 2 * r, 0, r, {}};
}

Glyph lineGlyph(GlyphKind kind, double x, double y, double w, double h) {
  return Glyph{kind, x, y, w, h, 0, std::min(w, h), {}};
}

// ---- Planning a bar ------------------------------------------------------------------------

struct Column {
  EventTick tick = 0;   // from the bar's start
  EventTick ticks = 0;  // until the next column or the bar's end
  double width = 0;     // from its digit's left edge to the next column's
};

struct BarPlan {
  std::vector<Column> columns;  // in time order
  double width = 0;             // from the bar line before it to its own
};

std::size_t columnOf(const BarPlan& plan, EventTick tick) {
  auto it = std::lower_bound(plan.columns.begin(), plan.columns.end(), tick,
                             [](const Column& c, EventTick t) { return c.tick < t; });
  return static_cast<std::size_t>(it - plan.columns.begin());
}

// Widens the columns from `from` to before `to` (to the bar line when `to` is the column
// count) until they span `need`; the room goes to the last of them.
void ensureSpan(BarPlan& plan, std::size_t from, std::size_t to, double need) {
  if (from >= to) return;
  double span = 0;
  for (std::size_t c = from; c < to; ++c) span += plan.columns[c].width;
  if (span < need) plan.columns[to - 1].width += need - span;
}

double symbolRight(const WrittenSymbol& s, const Metrics& m) {
  return m.digitW + (s.dot ? 0.36 * m.d : 0);
}

double symbolLeft(const WrittenSymbol& s, const Metrics& m) {
  return s.accidental != Accidental::kNone ? m.accidentalW + 0.05 * m.d : 0;
}

// A row of texts over a bar: each must end before the next begins, the last before the
// bar line. `centred` texts stand centred under their digit, the others start at it.
struct RowText {
  EventTick tick;
  double width;
  double after;  // room wanted after it (a hyphen's)
};
void fitRow(BarPlan& plan, const std::vector<RowText>& row, bool centred, const Metrics& m) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    std::size_t from = columnOf(plan, row[i].tick);
    double half = centred ? (row[i].width - m.digitW) / 2 : 0;
    if (i + 1 < row.size()) {
      double nextHalf = centred ? (row[i + 1].width - m.digitW) / 2 : 0;
      double need = row[i].width - half + std::max(0.0, nextHalf) + row[i].after + 0.3 * m.d;
      ensureSpan(plan, from, columnOf(plan, row[i + 1].tick), need);
    } else {
      ensureSpan(plan, from, plan.columns.size(), row[i].width - half + 0.15 * m.d);
    }
  }
}

// A column for every tick where a symbol, a chord symbol or a syllable begins.
BarPlan columnsOf(const PageMeasure& bar) {
  BarPlan plan;
  std::vector<EventTick> ticks = {0};
  for (const PageVoiceBar& v : bar.voices) {
    for (const WrittenSymbol& s : v.written.symbols) ticks.push_back(s.start);
    for (const PageLyric& l : v.lyrics) ticks.push_back(l.tick);
  }
  for (const PageChord& c : bar.chords) ticks.push_back(c.tick);
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  while (ticks.size() > 1 && ticks.back() >= bar.ticks) ticks.pop_back();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EventTick end = i + 1 < ticks.size() ? ticks[i + 1] : std::max(bar.ticks, ticks[i] + 1);
    plan.columns.push_back(Column{ticks[i], end - ticks[i], 0});
  }
  return plan;
}

// Each column as wide as its time asks and its glyphs and those of the next need.
void sizeColumns(BarPlan& plan, const PageMeasure& bar, const Metrics& m) {
  std::vector<double> left(plan.columns.size(), 0);
  std::vector<double> right(plan.columns.size(), 0);
  for (const PageVoiceBar& v : bar.voices) {
    for (const WrittenSymbol& s : v.written.symbols) {
      std::size_t c = columnOf(plan, s.start);
      if (c >= plan.columns.size()) continue;
      left[c] = std::max(left[c], symbolLeft(s, m));
      right[c] = std::max(right[c], symbolRight(s, m));
    }
  }
  for (std::size_t c = 0; c < plan.columns.size(); ++c) {
    double glyphs =
        c + 1 < plan.columns.size() ? right[c] + m.gap + left[c + 1] : right[c] + m.rightPad;
    double time = m.unit * static_cast<double>(plan.columns[c].ticks) / kQuarterTicks;
    plan.columns[c].width = std::max(glyphs, time);
  }
}

double leadOf(const PageMeasure& bar, const Metrics& m) {
  double lead = 0;
  for (const PageVoiceBar& v : bar.voices) {
    for (const WrittenSymbol& s : v.written.symbols) {
      if (s.start == 0) lead = std::max(lead, symbolLeft(s, m));
    }
  }
  return m.leftPad + lead;
}

BarPlan planBar(const PageMeasure& bar, const Metrics& m, const TextMeasure& measure) {
  BarPlan plan = columnsOf(bar);
  sizeColumns(plan, bar, m);
  std::vector<RowText> chords;
  for (const PageChord& c : bar.chords) {
    chords.push_back(RowText{c.tick, measure.width(c.text, m.chordSize, false), 0});
  }
  fitRow(plan, chords, false, m);
  for (const PageVoiceBar& v : bar.voices) {
    int verses = 0;
    for (const PageLyric& l : v.lyrics) verses = std::max(verses, l.verse);
    for (int verse = 1; verse <= verses; ++verse) {
      std::vector<RowText> syllables;
      for (const PageLyric& l : v.lyrics) {
        if (l.verse != verse) continue;
        double hyphen = l.syllabic == 'b' || l.syllabic == 'm' ? 0.6 * m.d : 0;
        syllables.push_back(RowText{l.tick, measure.width(l.text, m.lyricSize, false), hyphen});
      }
      fitRow(plan, syllables, true, m);
    }
  }
  plan.width = leadOf(bar, m);
  for (const Column& c : plan.columns) plan.width += c.width;
  if (!bar.change.empty()) {
    double need = measure.width(bar.change, m.chordSize, false) + 0.5 * m.d;
    if (plan.width < need && !plan.columns.empty()) {
      plan.columns.back().width += need - plan.width;
      plan.width = need;
    }
  }
  return plan;
}

// ---- Breaking into systems -------------------------------------------------------------------

// The first bar of each system: the breaks that make the systems' unused widths, squared
// and summed, least. Every system but a lone bar fits the width.
std::vector<std::size_t> breakSystems(const std::vector<double>& widths, double room) {
  const std::size_t n = widths.size();
  const double kNever = std::numeric_limits<double>::infinity();
  std::vector<double> cost(n + 1, kNever);
  std::vector<std::size_t> from(n + 1, 0);
  cost[0] = 0;
  for (std::size_t end = 1; end <= n; ++end) {
    double width = 0;
    for (std::size_t start = end; start-- > 0;) {
      width += widths[start];
      if (width > room && start + 1 < end) break;
      double slack = std::max(0.0, room - width);
      double c = cost[start] + slack * slack;
      if (c < cost[end]) {
        cost[end] = c;
        from[end] = start;
      }
    }
  }
  std::vector<std::size_t> starts;
  for (std::size_t end = n; end > 0; end = from[end]) starts.push_back(from[end]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

// ---- Drawing a system ----------------------------------------------------------------------

// Glyphs with their extent from the row's baseline.
struct Row {
  std::vector<Glyph> glyphs;                                 // y relative to the baseline
  double top = std::numeric_limits<double>::infinity();      // least y of its glyphs
  double bottom = -std::numeric_limits<double>::infinity();  // greatest y + h
  void add(Glyph g) {
    top = std::min(top, g.y);
    bottom = std::max(bottom, g.y + g.h);
    glyphs.push_back(std::move(g));
  }
  bool empty() const { return glyphs.empty(); }
};

// Where the columns of the system's bars stand.
struct PlacedBar {
  const PageMeasure* bar = nullptr;  // the bar
  BarPlan plan;                      // its columns, stretched
  double x = 0;                      // its left bar line
  double firstX = 0;                 // its first column's left edge
  double end = 0;                    // its right bar line
  double columnX(std::size_t c) const {
    double x = firstX;
    for (std::size_t i = 0; i < c && i < plan.columns.size(); ++i) x += plan.columns[i].width;
    return x;
  }
};

// A tie waiting for its next digit, from one bar or system to the next.
struct OpenTie {
  double x = 0;    // where the arc starts
  int octave = 0;  // the dots above the first digit
  bool open = false;
};

void addArc(Row& row, double x1, double x2, int dotsAbove, const Metrics& m) {
  double bottom = -m.capH - 0.14 * m.d - 0.22 * m.d * std::max(0, dotsAbove);
  double height = std::min(0.3 * m.d, 0.12 * m.d + 0.05 * (x2 - x1));
  if (x2 - x1 < 0.2 * m.d) return;
  row.add(Glyph{GlyphKind::kTie, x1, bottom - height, x2 - x1, height, 1, m.line * 0.8, {}});
}

const char* signOf(Accidental accidental) {
  switch (accidental) {
    case Accidental::kSharp:
      return "\u266f";
    case Accidental::kFlat:
      return "\u266d";
    default:
      return "\u266e";
  }
}

// A digit or rest with its accidental, augmentation dot and octave dots.
void addDigit(Row& row, const WrittenSymbol& s, double x, const Metrics& m) {
  Glyph digit = textGlyph(GlyphKind::kDigit, std::string(1, s.digit), x, 0, m.d, m.digitW);
  digit.y = -m.capH;
  digit.h = m.capH;
  row.add(digit);
  if (s.accidental != Accidental::kNone) {
    // Raised a little, as a sign before the digit is printed.
    double baseline = -0.32 * m.d;
    Glyph g = textGlyph(GlyphKind::kAccidental, signOf(s.accidental),
                        x - m.accidentalW - 0.05 * m.d, baseline, m.accidentalSize, m.accidentalW);
    g.y = baseline - 0.8 * m.accidentalSize;
    g.h = 0.95 * m.accidentalSize;
    row.add(g);
  }
  if (s.dot) {
    row.add(dotGlyph(GlyphKind::kAugmentationDot, x + m.digitW + 0.18 * m.d, -m.capH / 2,
                     m.dotR * 0.9));
  }
  double cx = x + m.digitW / 2;
  for (int k = 0; k < s.octave; ++k) {
    row.add(dotGlyph(GlyphKind::kOctaveDot, cx, -m.capH - 0.2 * m.d - k * 0.22 * m.d, m.dotR));
  }
  // Dots below go under the digit's underlines.
  double below = 0.12 * m.d + std::max(0, s.lines) * m.lineStep + 0.08 * m.d;
  for (int k = 0; k < -s.octave; ++k) {
    row.add(dotGlyph(GlyphKind::kOctaveDot, cx, below + m.dotR + k * 0.22 * m.d, m.dotR));
  }
}

void addBeams(Row& row, const WrittenBar& wb, const std::vector<double>& xs, const Metrics& m) {
  for (const Beam& b : wb.beams) {
    if (b.last >= xs.size()) continue;
    double y = 0.12 * m.d + (b.level - 1) * m.lineStep;
    double x1 = xs[b.first];
    double x2 = xs[b.last] + m.digitW;
    row.add(lineGlyph(GlyphKind::kUnderline, x1, y, x2 - x1, m.line));
  }
}

// A bracket over each triplet, above its dots and ties, with a 3 over its middle.
void addTriplets(Row& row, const WrittenBar& wb, const std::vector<double>& xs, const Metrics& m) {
  for (const TripletGroup& t : wb.triplets) {
    if (t.last >= xs.size()) continue;
    int dots = 0;
    bool tied = false;
    for (std::size_t i = t.first; i <= t.last; ++i) {
      dots = std::max(dots, wb.symbols[i].octave);
      tied = tied || wb.symbols[i].tie;
    }
    double y = -m.capH - 0.16 * m.d - 0.22 * m.d * dots - (tied ? 0.36 * m.d : 0);
    double x1 = xs[t.first];
    double x2 = xs[t.last] + m.digitW;
    double hook = 0.14 * m.d;
    row.add(lineGlyph(GlyphKind::kTripletBracket, x1, y - hook, x2 - x1, hook));
    double size = 0.58 * m.d;
    double w = m.digitW * size / m.d;
    Glyph three = textGlyph(GlyphKind::kTripletNumber, "3", (x1 + x2 - w) / 2,
                            y - hook - 0.06 * m.d, size, w);
    three.y = three.baseline - kDigitHeight * size;
    three.h = kDigitHeight * size;
    row.add(three);
  }
}

// The glyphs of one voice in a system, its baseline at 0.
Row voiceRow(const std::vector<PlacedBar>& bars, std::size_t voice, OpenTie& tie, double systemLeft,
             double systemRight, const Metrics& m) {
  Row row;
  for (const PlacedBar& pb : bars) {
    const WrittenBar& wb = pb.bar->voices[voice].written;
    std::vector<double> xs;
    for (const WrittenSymbol& s : wb.symbols) {
      double x = pb.columnX(columnOf(pb.plan, s.start));
      xs.push_back(x);
      bool dash = s.kind == SymbolKind::kDash;
      if (dash) {
        row.add(lineGlyph(GlyphKind::kDash, x + 0.12 * m.digitW, -m.capH / 2 - m.line / 2,
                          0.76 * m.digitW, m.line * 1.2));
      } else {
        addDigit(row, s, x, m);
      }
      // An arc from a tied symbol to the next one of the voice, digit or dash.
      int octave = dash ? 0 : s.octave;
      if (tie.open) {
        addArc(row, tie.x, x + 0.35 * m.digitW, std::max(tie.octave, octave), m);
        tie.open = false;
      }
      if (s.tie) tie = OpenTie{x + 0.65 * m.digitW, std::max(0, octave), true};
    }
    addBeams(row, wb, xs, m);
    addTriplets(row, wb, xs, m);
  }
  if (tie.open) {
    // The tie goes on over the end of the system: an arc to its edge, and on the next
    // system one from its start.
    addArc(row, tie.x, systemRight + 0.3 * m.d, tie.octave, m);
    tie.x = systemLeft - 0.3 * m.d;
  }
  return row;
}

// The right edge of the last note a syllable at `from` is sung to, before `to`; 0 when it is
// sung to one note only.
double heldUntil(const PlacedBar& pb, const WrittenBar& wb, EventTick from, EventTick to,
                 const Metrics& m) {
  double lastEnd = 0;
  int notes = 0;
  for (const WrittenSymbol& s : wb.symbols) {
    if (s.start < from || s.start >= to || s.kind == SymbolKind::kRest) continue;
    ++notes;
    lastEnd = pb.columnX(columnOf(pb.plan, s.start)) + m.digitW;
  }
  return notes > 1 ? lastEnd : 0;
}

// A hyphen centred between a syllable and the next one of its word, where there is room.
void addHyphen(Row& row, double a, const Glyph& after, const Metrics& m) {
  double w = std::min(0.4 * m.d, (after.x - a) - 0.2 * m.d);
  if (w > 0.15 * m.d) {
    row.add(lineGlyph(GlyphKind::kHyphen, (a + after.x - w) / 2, -0.3 * m.lyricSize, w, m.line));
  }
}

Row lyricRow(const std::vector<PlacedBar>& bars, std::size_t voice, int verse, const Metrics& m,
             const TextMeasure& measure) {
  Row row;
  double hyphenFrom = -1;  // the right edge of the syllable a hyphen follows, -1 for none
  for (const PlacedBar& pb : bars) {
    const PageVoiceBar& vb = pb.bar->voices[voice];
    std::vector<const PageLyric*> words;
    for (const PageLyric& l : vb.lyrics) {
      if (l.verse == verse) words.push_back(&l);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      const PageLyric& l = *words[i];
      double w = measure.width(l.text, m.lyricSize, false);
      double cx = pb.columnX(columnOf(pb.plan, l.tick)) + m.digitW / 2;
      Glyph g = textGlyph(GlyphKind::kLyric, l.text, cx - w / 2, 0, m.lyricSize, w);
      if (hyphenFrom >= 0) addHyphen(row, hyphenFrom, g, m);
      hyphenFrom = l.syllabic == 'b' || l.syllabic == 'm' ? g.x + g.w : -1;
      // A syllable held over further notes of the bar: an extender line to the end of the
      // last of them.
      EventTick next = i + 1 < words.size() ? words[i + 1]->tick : pb.bar->ticks;
      double end = heldUntil(pb, vb.written, l.tick, next, m);
      double from = g.x + w + 0.1 * m.d;
      if (l.extend && end - from > 0.4 * m.d) {
        row.add(lineGlyph(GlyphKind::kExtender, from, 0, end - from, m.line * 0.8));
      }
      row.add(g);
    }
  }
  return row;
}

Row chordRow(const std::vector<PlacedBar>& bars, const Metrics& m, const TextMeasure& measure) {
  Row row;
  for (const PlacedBar& pb : bars) {
    for (const PageChord& c : pb.bar->chords) {
      double x = pb.columnX(columnOf(pb.plan, c.tick));
      row.add(textGlyph(GlyphKind::kChord, c.text, x, 0, m.chordSize,
                        measure.width(c.text, m.chordSize, false)));
    }
  }
  return row;
}

Row changeRow(const std::vector<PlacedBar>& bars, const Metrics& m, const TextMeasure& measure) {
  Row row;
  for (const PlacedBar& pb : bars) {
    if (pb.bar->change.empty()) continue;
    row.add(textGlyph(GlyphKind::kChange, pb.bar->change, pb.x + 0.2 * m.d, 0, m.chordSize,
                      measure.width(pb.bar->change, m.chordSize, false)));
  }
  return row;
}

void place(const Row& row, double baseline, std::vector<Glyph>& out) {
  for (Glyph g : row.glyphs) {
    g.y += baseline;
    if (!g.text.empty()) g.baseline += baseline;
    out.push_back(std::move(g));
  }
}

// What the whole piece shows, so that every system has the same rows.
struct PieceRows {
  bool chords = false;      // some bar has a chord symbol
  std::vector<int> verses;  // by voice: the verses its bars have syllables of
  std::size_t voices = 0;   // printed voices
};

struct SystemDraw {
  std::vector<Glyph> glyphs;  // on the page
  double height = 0;          // from its top to its lowest glyph
};

// The bar lines through one voice's line: after each bar, a double bar after the last one,
// and at `start` (when not negative) the line that opens a system of several voices.
void addBarLines(std::vector<Glyph>& out, const std::vector<PlacedBar>& bars, double start,
                 double top, double bottom, const Metrics& m) {
  for (const PlacedBar& pb : bars) {
    if (pb.bar->last) {
      out.push_back(
          lineGlyph(GlyphKind::kFinalBar, pb.end - 0.42 * m.d, top, 0.42 * m.d, bottom - top));
    } else {
      out.push_back(lineGlyph(GlyphKind::kBarLine, pb.end - m.line / 2, top, m.line, bottom - top));
    }
  }
  if (start >= 0) {
    out.push_back(lineGlyph(GlyphKind::kBarLine, start - m.line / 2, top, m.line, bottom - top));
  }
}

SystemDraw drawSystem(const std::vector<PlacedBar>& bars, const PieceRows& rows, double top,
                      double left, double right, std::vector<OpenTie>& ties, const Metrics& m,
                      const TextMeasure& measure) {
  SystemDraw out;
  double cursor = top;
  Row changes = changeRow(bars, m, measure);
  if (!changes.empty()) {
    place(changes, cursor - changes.top, out.glyphs);
    cursor += changes.bottom - changes.top + 0.25 * m.d;
  }
  Row chords = chordRow(bars, m, measure);
  if (bars.front().bar->number > 0) {
    std::string number = std::to_string(bars.front().bar->number);
    double numberW = measure.width(number, m.smallSize, false);
    chords.add(textGlyph(GlyphKind::kBarNumber, number, left - 0.25 * m.d - numberW, 0, m.smallSize,
                         numberW));
  }
  if (rows.chords) {
    chords.top = std::min(chords.top, -kAscent * m.chordSize);
    chords.bottom = std::max(chords.bottom, kDescent * m.chordSize);
  }
  if (!chords.empty() || rows.chords) {
    place(chords, cursor - chords.top, out.glyphs);
    cursor += chords.bottom - chords.top + 0.2 * m.d;
  }
  double firstTop = 0;
  double lastBaseline = 0;
  for (std::size_t v = 0; v < rows.voices; ++v) {
    Row notes = voiceRow(bars, v, ties[v], left, right, m);
    double top = std::min(notes.top, -m.capH - 0.3 * m.d);
    double baseline = cursor - top;
    place(notes, baseline, out.glyphs);
    double barTop = baseline - m.capH - 0.08 * m.d;
    double barBottom = baseline + 0.22 * m.d;
    if (v == 0) firstTop = barTop;
    lastBaseline = barBottom;
    addBarLines(out.glyphs, bars, rows.voices > 1 ? left : -1, barTop, barBottom, m);
    cursor = baseline + std::max(notes.bottom, 0.6 * m.d);
    int verses = v < rows.verses.size() ? rows.verses[v] : 0;
    for (int verse = 1; verse <= verses; ++verse) {
      Row words = lyricRow(bars, v, verse, m, measure);
      double wordsTop = std::min(words.empty() ? 0 : words.top, -kAscent * m.lyricSize);
      double wordsBottom = std::max(words.empty() ? 0 : words.bottom, kDescent * m.lyricSize);
      place(words, cursor + 0.15 * m.d - wordsTop, out.glyphs);
      cursor += 0.15 * m.d + wordsBottom - wordsTop;
    }
    cursor += 0.45 * m.d;
  }
  if (rows.voices > 1) {
    out.glyphs.push_back(lineGlyph(GlyphKind::kBracket, left - 0.6 * m.d, firstTop, 0.2 * m.d,
                                   lastBaseline - firstTop));
  }
  out.height = cursor - top;
  return out;
}

// Spreads `extra` points over the columns of the bars, the same to every tick.
void stretch(std::vector<PlacedBar>& bars, double extra) {
  EventTick ticks = 0;
  for (const PlacedBar& pb : bars) {
    for (const Column& c : pb.plan.columns) ticks += c.ticks;
  }
  if (ticks <= 0 || extra <= 0) return;
  for (PlacedBar& pb : bars) {
    for (Column& c : pb.plan.columns) {
      double share = extra * static_cast<double>(c.ticks) / static_cast<double>(ticks);
      c.width += share;
      pb.plan.width += share;
    }
  }
}

void placeBars(std::vector<PlacedBar>& bars, double left, const Metrics& m) {
  double x = left;
  for (PlacedBar& pb : bars) {
    pb.x = x;
    pb.firstX = x + leadOf(*pb.bar, m);
    pb.end = x + pb.plan.width;
    x = pb.end;
  }
}

// ---- The head and the pages ------------------------------------------------------------------

double drawHead(const PageHead& head, const Paper& paper, const Metrics& m,
                const TextMeasure& measure, std::vector<Glyph>& out) {
  double y = paper.margin;
  double textRight = paper.width - paper.margin;
  if (!head.title.empty()) {
    double size = 1.55 * m.d;
    double w = measure.width(head.title, size, true);
    double baseline = y + kAscent * size;
    out.push_back(
        textGlyph(GlyphKind::kTitle, head.title, (paper.width - w) / 2, baseline, size, w, true));
    y = baseline + kDescent * size + 0.25 * m.d;
  }
  if (!head.credit.empty()) {
    double size = m.smallSize;
    double w = measure.width(head.credit, size, false);
    double baseline = y + kAscent * size;
    out.push_back(textGlyph(GlyphKind::kCredit, head.credit, textRight - w, baseline, size, w));
    y = baseline + kDescent * size + 0.2 * m.d;
  }
  double size = 0.95 * m.d;
  double baseline = y + kAscent * size;
  std::string line = head.keyMeter;
  if (!head.tempo.empty()) line += (line.empty() ? "" : "   ") + head.tempo;
  if (!line.empty()) {
    out.push_back(textGlyph(GlyphKind::kKeyMeter, line, paper.margin, baseline, size,
                            measure.width(line, size, false)));
  }
  if (!head.style.empty()) {
    double w = measure.width(head.style, m.smallSize, false);
    out.push_back(
        textGlyph(GlyphKind::kStyle, head.style, textRight - w, baseline, m.smallSize, w));
  }
  return baseline + kDescent * size + 0.7 * m.d;
}

void drawPageNumber(std::size_t number, const Paper& paper, const Metrics& m,
                    const TextMeasure& measure, std::vector<Glyph>& out) {
  std::string text = std::to_string(number);
  double w = measure.width(text, m.smallSize, false);
  out.push_back(textGlyph(GlyphKind::kPageNumber, text, (paper.width - w) / 2,
                          paper.height - paper.margin / 2, m.smallSize, w));
}

}  // namespace

// The advance widths of DejaVu Sans, in 1/2048 em, for the printable ASCII characters;
// others count as 0.6 em.
double EstimatedText::width(std::string_view text, double size, bool bold) const {
  static constexpr uint16_t kAdvance[95] = {
      651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,
      651,  690,  1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,
      1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,
      604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025,
      1403, 1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260,
      721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253, 1300, 1300, 842,  1067,
      803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
  double units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      units += kAdvance[c - 0x20];
    } else if (c >= 0xc0) {
      units += 1229;  // the first byte of a character beyond ASCII
    }
  }
  return units / 2048 * size * (bold ? 1.08 : 1.0);
}

PageLayout layOutScore(const PageHead& head, const std::vector<PageMeasure>& measures,
                       const Paper& paper, const TextMeasure& measure) {
  PageLayout layout;
  const Metrics m = metricsFor(measure);
  layout.digitSize = m.d;
  layout.title = head.title;
  PieceRows rows;
  for (const PageMeasure& bar : measures) {
    rows.chords = rows.chords || !bar.chords.empty();
    rows.voices = std::max(rows.voices, bar.voices.size());
    rows.verses.resize(rows.voices, 0);
    for (std::size_t v = 0; v < bar.voices.size(); ++v) {
      for (const PageLyric& l : bar.voices[v].lyrics) {
        rows.verses[v] = std::max(rows.verses[v], l.verse);
      }
    }
  }
  std::vector<BarPlan> plans;
  std::vector<double> widths;
  for (const PageMeasure& bar : measures) {
    plans.push_back(planBar(bar, m, measure));
    widths.push_back(plans.back().width);
  }
  const double left = paper.margin + m.indent;
  const double right = paper.width - paper.margin;
  const double room = right - left;
  std::vector<std::size_t> starts = breakSystems(widths, room);
  std::vector<OpenTie> ties(rows.voices);
  layout.pages.emplace_back();
  double y = drawHead(head, paper, m, measure, layout.pages.back().glyphs);
  const double bottom = paper.height - paper.margin;
  double perTick = 0;  // the stretch of the systems so far, for a short last one
  for (std::size_t s = 0; s < starts.size(); ++s) {
    std::size_t first = starts[s];
    std::size_t last = s + 1 < starts.size() ? starts[s + 1] - 1 : measures.size() - 1;
    std::vector<PlacedBar> bars;
    double natural = 0;
    EventTick ticks = 0;
    for (std::size_t i = first; i <= last; ++i) {
      bars.push_back(PlacedBar{&measures[i], plans[i]});
      natural += plans[i].width;
      ticks += measures[i].ticks;
    }
    double extra = std::max(0.0, room - natural);
    // A last system much shorter than the width keeps the spacing of the others.
    if (s + 1 == starts.size() && s > 0 && natural < 0.7 * room) {
      extra = std::min(extra, perTick * static_cast<double>(ticks));
    } else if (ticks > 0) {
      perTick = extra / static_cast<double>(ticks);
    }
    stretch(bars, extra);
    placeBars(bars, left, m);
    std::vector<OpenTie> before = ties;
    SystemDraw system = drawSystem(bars, rows, y, left, right, ties, m, measure);
    if (y + system.height > bottom && y > paper.margin + 1) {
      // The system goes to a new page, drawn again from its top there.
      ties = before;
      layout.pages.emplace_back();
      y = paper.margin;
      system = drawSystem(bars, rows, y, left, right, ties, m, measure);
    }
    LaidPage& page = layout.pages.back();
    page.glyphs.insert(page.glyphs.end(), system.glyphs.begin(), system.glyphs.end());
    layout.systems.push_back(
        LaidSystem{layout.pages.size() - 1, first, last, y, y + system.height, bars.back().end});
    y += system.height + 0.7 * m.d;
  }
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    drawPageNumber(p + 1, paper, m, measure, layout.pages[p].glyphs);
  }
  return layout;
}

std::vector<Overlap> overlappingGlyphs(const LaidPage& page) {
  constexpr double kHair = 0.05;  // points
  const std::vector<Glyph>& g = page.glyphs;
  std::vector<std::size_t> order(g.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return g[a].x < g[b].x; });
  std::vector<Overlap> found;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Glyph& a = g[order[i]];
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      const Glyph& b = g[order[j]];
      if (b.x >= a.x + a.w - kHair) break;
      if (b.y < a.y + a.h - kHair && a.y < b.y + b.h - kHair) {
        found.push_back(Overlap{std::min(order[i], order[j]), std::max(order[i], order[j])});
      }
    }
  }
  return found;
}

}  // namespace kztr
