// The layout model: where each notation element stands against its digit, how bars break
// into systems and systems into pages, and that no two glyphs of any songbook tune overlap
// on A4 or Letter paper.
#include "page/layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "page/page_sink.h"
#include "page/page_support.h"

namespace kztr {
namespace {

// Builds bars from short lists of notes, lays them out with estimated text widths and compares the
// glyph boxes with one another, so most checks are relations such as above, centred or joined
// rather than fixed coordinates. voiceOf writes a voice, measureOf gathers voices into a bar, and
// layOut numbers the bars and lays them out under a small head. glyphsOf then picks one kind of
// glyph from a page in reading order, and the indexes in the tests rely on that order. The
// songbook and timing tests instead send whole performances through a PageSink, whose printer
// keeps the finished layout for inspection.
const EstimatedText kFont;

// Notes (start, length, pitch) of one voice in C.
PageVoiceBar voiceOf(std::initializer_list<std::array<int, 3>> notes, EventTick ticks,
                     int beam = 24, bool tieLast = false) {
  std::vector<BarNote> bar;
  // The fourth field is the tonic, 0 for C, and the fifth the tie.
  for (const auto& n : notes) bar.push_back(BarNote{n[0], n[1], n[2], 0, false});
  // Asking for a tie needs at least one note, since back() has no element to return in an empty
  // bar.
  if (tieLast) bar.back().tie = true;
  return PageVoiceBar{writeBar(bar, ticks, beam), {}};
}

// The default of 96 ticks is four quarters of 24. voiceOf takes its own tick count, so a bar of
// another length has to be given it in both calls.
PageMeasure measureOf(std::vector<PageVoiceBar> voices, EventTick ticks = 96) {
  PageMeasure m;
  m.ticks = ticks;
  m.voices = std::move(voices);
  return m;
}

// Numbers the bars from 1 and marks the last one, which is what gives a piece its closing double
// bar. An empty list passes through, as back() may not be called on it.
std::vector<PageMeasure> numbered(std::vector<PageMeasure> bars) {
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i].number = static_cast<int>(i) + 1;
  if (!bars.empty()) bars.back().last = true;
  return bars;
}

// Returns pointers into the page's own glyph list, so the page must outlive them and its glyphs
// must not be added to or reordered while they are in use.
std::vector<const Glyph*> glyphsOf(const LaidPage& page, GlyphKind kind) {
  std::vector<const Glyph*> found;
  for (const Glyph& g : page.glyphs) {
    if (g.kind == kind) found.push_back(&g);
  }
  // Left to right, and top to bottom where x is exactly equal. Stacked dots and the digits of two
  // voices at one tick therefore come with the upper one first.
  std::sort(found.begin(), found.end(), [](const Glyph* a, const Glyph* b) {
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  });
  return found;
}

// A glyph's x and y are its left and top edges, so the centre is half its size further on.
double centreX(const Glyph& g) {
  return g.x + g.w / 2;
}
double centreY(const Glyph& g) {
  return g.y + g.h / 2;
}
// y grows down the page: a smaller value is higher, and "a stands above b" is tested as
// bottomOf(a) < b.y.
double bottomOf(const Glyph& g) {
  return g.y + g.h;
}

// Takes the bars by value, so numbering and moving them leaves a caller's own vector as it was.
// The title is not empty, which lets a test look for its glyph.
PageLayout layOut(std::vector<PageMeasure> bars, const Paper& paper = kPaperA4) {
  return layOutScore(PageHead{"T", "", "1=C  4/4", "", ""}, numbered(std::move(bars)), paper,
                     kFont);
}

TEST(Layout, OctaveDotsStandAboveTheDigitAndBelowItsUnderlines) {
  // 1'' (two dots above), 5, with an underline (one dot below the line), 5,, (two below).
  PageLayout l =
      layOut({measureOf({voiceOf({{0, 24, 84}, {24, 12, 55}, {36, 12, 62}, {48, 48, 43}}, 96)})});
  // A failed ASSERT leaves the test at once, so the indexing that follows never reaches past the
  // end of a list.
  ASSERT_EQ(l.pages.size(), 1U);
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> dots = glyphsOf(page, GlyphKind::kOctaveDot);
  std::vector<const Glyph*> lines = glyphsOf(page, GlyphKind::kUnderline);
  ASSERT_EQ(digits.size(), 4U);
  // Pitch 84 has two dots, 55 one and 43 two; 62 lies in the middle octave and has none.
  ASSERT_EQ(dots.size(), 5U);
  // The two eighths at ticks 24 and 36 share the beat from 24 to 48, hence a single line.
  ASSERT_EQ(lines.size(), 1U);
  // Two above the first digit, stacked, centred on it.
  EXPECT_NEAR(centreX(*dots[0]), centreX(*digits[0]), 0.01);
  EXPECT_NEAR(centreX(*dots[1]), centreX(*digits[0]), 0.01);
  // dots[0] is the upper dot of the stack and dots[1] the one next to the digit.
  EXPECT_LT(bottomOf(*dots[1]), digits[0]->y);
  EXPECT_LT(bottomOf(*dots[0]), dots[1]->y);
  // The second digit's dot goes under the underline it stands on.
  EXPECT_NEAR(centreX(*dots[2]), centreX(*digits[1]), 0.01);
  EXPECT_GT(dots[2]->y, bottomOf(*lines[0]));
  EXPECT_GT(lines[0]->y, bottomOf(*digits[1]));
  // The fourth digit's two dots, under it, one under the other.
  EXPECT_GT(dots[3]->y, bottomOf(*digits[3]));
  EXPECT_GT(dots[4]->y, bottomOf(*dots[3]));
}

TEST(Layout, UnderlinesJoinTheNotesOfABeatAndTheSecondLineOnlyTheSixteenths) {
  // 1/ 2/ | 3./ 4// : two beats, one line under each; a second under the sixteenth alone.
  PageLayout l = layOut({measureOf(
      {voiceOf({{0, 12, 60}, {12, 12, 62}, {24, 18, 64}, {42, 6, 65}, {48, 48, 67}}, 96)})});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> lines = glyphsOf(page, GlyphKind::kUnderline);
  ASSERT_EQ(digits.size(), 5U);
  // An eighth is 12 ticks, a dotted eighth 18 and a sixteenth 6, so the second beat is 18 + 6 = 24
  // and only its last note needs a second line.
  ASSERT_EQ(lines.size(), 3U);
  // By x, then y: the first beat's line, the second beat's line, then its second line.
  EXPECT_NEAR(lines[0]->x, digits[0]->x, 0.01);
  // A shared line runs from the left edge of its first digit to the right edge of its last, with
  // nothing standing out on either side.
  EXPECT_NEAR(lines[0]->x + lines[0]->w, digits[1]->x + digits[1]->w, 0.01);
  EXPECT_NEAR(lines[1]->x, digits[2]->x, 0.01);
  EXPECT_NEAR(lines[1]->x + lines[1]->w, digits[3]->x + digits[3]->w, 0.01);
  // This line starts under the sixteenth, further right than the beat's first line, and so sorts
  // after it.
  EXPECT_NEAR(lines[2]->x, digits[3]->x, 0.01);
  EXPECT_NEAR(lines[2]->w, digits[3]->w, 0.01);
  EXPECT_GT(lines[2]->y, bottomOf(*lines[1]));
  // The dotted eighth's dot after its digit, at mid-height.
  std::vector<const Glyph*> dots = glyphsOf(page, GlyphKind::kAugmentationDot);
  ASSERT_EQ(dots.size(), 1U);
  EXPECT_GT(dots[0]->x, digits[2]->x + digits[2]->w);
  EXPECT_LT(dots[0]->x + dots[0]->w, digits[3]->x);
  EXPECT_NEAR(centreY(*dots[0]), centreY(*digits[2]), 0.01);
}

TEST(Layout, DashesAndDigitsAreSpacedByTheirDuration) {
  // 1 - 2 2: the dash stands where a quarter would, midway in height.
  PageLayout l = layOut({measureOf({voiceOf({{0, 48, 60}, {48, 24, 62}, {72, 24, 62}}, 96)})});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> dashes = glyphsOf(page, GlyphKind::kDash);
  ASSERT_EQ(digits.size(), 3U);
  ASSERT_EQ(dashes.size(), 1U);
  // The last two notes start at ticks 48 and 72, so the distance between them is the width of one
  // quarter, and the other distances are measured in it.
  double beat = digits[2]->x - digits[1]->x;
  // The half note's dash stands for its second quarter, at tick 24. Centres are compared because a
  // dash and a digit need not be equally wide.
  EXPECT_NEAR(centreX(*dashes[0]) - centreX(*digits[0]), beat, 0.01);
  // From tick 0 to tick 48 is two quarters, so the next digit stands two beats on.
  EXPECT_NEAR(digits[1]->x - digits[0]->x, 2 * beat, 0.01);
  EXPECT_NEAR(centreY(*dashes[0]), centreY(*digits[0]), 0.5);
}

TEST(Layout, AccidentalsStandBeforeTheDigitRaised) {
  PageLayout l = layOut({measureOf({voiceOf({{0, 24, 66}, {24, 24, 70}, {48, 48, 67}}, 96)})});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> signs = glyphsOf(page, GlyphKind::kAccidental);
  // In C, 66 is a raised 4 and 70 a lowered 7, while 67 is a plain 5 that needs no sign. The signs
  // thus belong to the first two digits, in order.
  ASSERT_EQ(signs.size(), 2U);
  EXPECT_EQ(signs[0]->text, "\u266f");
  EXPECT_EQ(signs[1]->text, "\u266d");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_LT(signs[i]->x + signs[i]->w, digits[i]->x);
    // A smaller baseline is higher on the page, so the sign is raised against its digit.
    EXPECT_LT(signs[i]->baseline, digits[i]->baseline);
  }
}

TEST(Layout, TripletsHaveABracketWithA3AndTiesAnArc) {
  // A triplet of eighths, then 5 tied into the next bar's 5.
  PageLayout l = layOut(
      {measureOf({voiceOf({{0, 8, 60}, {8, 8, 62}, {16, 8, 64}, {24, 72, 67}}, 96, 24, true)}),
       measureOf({voiceOf({{0, 96, 67}}, 96)})});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> brackets = glyphsOf(page, GlyphKind::kTripletBracket);
  std::vector<const Glyph*> threes = glyphsOf(page, GlyphKind::kTripletNumber);
  std::vector<const Glyph*> ties = glyphsOf(page, GlyphKind::kTie);
  // Four digits in the first bar and one in the second. The 72 ticks of the 5 are one digit, its
  // remaining beats being dashes, and the second bar's 5 is given as a note of its own, so it is a
  // digit too.
  ASSERT_EQ(digits.size(), 5U);
  ASSERT_EQ(brackets.size(), 1U);
  ASSERT_EQ(threes.size(), 1U);
  EXPECT_EQ(threes[0]->text, "3");
  EXPECT_NEAR(brackets[0]->x, digits[0]->x, 0.01);
  EXPECT_NEAR(brackets[0]->x + brackets[0]->w, digits[2]->x + digits[2]->w, 0.01);
  EXPECT_LT(bottomOf(*brackets[0]), digits[0]->y);
  // The number may rest on the bracket's top edge; the 0.01 only absorbs rounding.
  EXPECT_LT(bottomOf(*threes[0]), brackets[0]->y + 0.01);
  EXPECT_NEAR(centreX(*threes[0]), centreX(*brackets[0]), 0.01);
  ASSERT_EQ(ties.size(), 1U);
  // The arc starts to the right of the first 5's left edge and ends between the two edges of the
  // second 5, so it reaches over the dashes and the bar line.
  EXPECT_GT(ties[0]->x, digits[3]->x);
  EXPECT_LT(ties[0]->x + ties[0]->w, digits[4]->x + digits[4]->w);
  EXPECT_GT(ties[0]->x + ties[0]->w, digits[4]->x);
  EXPECT_LT(bottomOf(*ties[0]), digits[3]->y);
}

TEST(Layout, ChordSymbolsStandAtTheirNoteAboveAndSyllablesCentredBelow) {
  PageMeasure bar = measureOf({voiceOf({{0, 24, 60}, {24, 24, 62}, {48, 48, 64}}, 96)});
  bar.chords = {{0, "C"}, {48, "G7"}};
  // The last field places a syllable in its word: 'b' begins one, 'e' ends one and 's' is a word
  // by itself. Only "Hap" and "py" belong together, hence the single hyphen expected below.
  bar.voices[0].lyrics = {{0, "Hap", 'b'}, {24, "py", 'e'}, {48, "day", 's'}};
  PageLayout l = layOut({bar});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  std::vector<const Glyph*> chords = glyphsOf(page, GlyphKind::kChord);
  std::vector<const Glyph*> words = glyphsOf(page, GlyphKind::kLyric);
  ASSERT_EQ(chords.size(), 2U);
  ASSERT_EQ(words.size(), 3U);
  // A chord symbol starts at the left edge of its note's digit, while a syllable is centred under
  // it. The G7 at tick 48 belongs to the third digit.
  EXPECT_NEAR(chords[0]->x, digits[0]->x, 0.01);
  EXPECT_NEAR(chords[1]->x, digits[2]->x, 0.01);
  EXPECT_EQ(chords[1]->text, "G7");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(centreX(*words[i]), centreX(*digits[i]), 0.01) << i;
    EXPECT_GT(words[i]->y, bottomOf(*digits[i]));
  }
  EXPECT_LT(bottomOf(*chords[0]), digits[0]->y);
  EXPECT_EQ(glyphsOf(page, GlyphKind::kHyphen).size(), 1U);
  // Bar lines: the piece's one bar ends with the double bar.
  EXPECT_EQ(glyphsOf(page, GlyphKind::kBarLine).size(), 0U);
  EXPECT_EQ(glyphsOf(page, GlyphKind::kFinalBar).size(), 1U);
}

TEST(Layout, ASecondVoiceIsALineUnderTheFirstJoinedByABracket) {
  PageLayout l = layOut({measureOf({voiceOf({{0, 96, 64}}, 96), voiceOf({{0, 96, 60}}, 96)}),
                         measureOf({voiceOf({{0, 96, 65}}, 96), voiceOf({{0, 96, 62}}, 96)})});
  const LaidPage& page = l.pages[0];
  std::vector<const Glyph*> digits = glyphsOf(page, GlyphKind::kDigit);
  ASSERT_EQ(digits.size(), 4U);
  // Both digits share an x, so the sort by y puts the first voice's at index 0 and the second
  // voice's at index 1.
  EXPECT_NEAR(digits[0]->x, digits[1]->x, 0.01);  // the same tick, the same x
  EXPECT_GT(digits[1]->y, bottomOf(*digits[0]));
  EXPECT_EQ(glyphsOf(page, GlyphKind::kBracket).size(), 1U);
  // A bar line between the bars and one at the start, on each voice's line.
  EXPECT_EQ(glyphsOf(page, GlyphKind::kBarLine).size(), 4U);
}

TEST(Layout, SystemsBreakAtBarLinesEvenlyAndFillTheWidth) {
  struct Case {
    const char* what;
    std::size_t bars;
    // Four notes in 96 ticks are quarters.
    int notesPerBar;  // sixteenths make a bar wide
    std::vector<std::size_t> perSystem;
  };
  const Case cases[] = {
      {"quarters: four bars to a system", 16, 4, {4, 4, 4, 4}},
      {"seventeen bars: no system of one bar", 17, 4, {4, 4, 3, 3, 3}},
      {"a bar of 32nds wider than the page stands alone", 1, 128, {1}},
  };
  for (const Case& c : cases) {
    std::vector<PageMeasure> bars;
    for (std::size_t b = 0; b < c.bars; ++b) {
      std::vector<BarNote> notes;
      EventTick step = 96 / c.notesPerBar;
      for (int n = 0; n < c.notesPerBar; ++n)
        notes.push_back(BarNote{n * step, step, 60 + n % 7, 0});
      // Number and last mark are left unset here because layOut fills them in.
      bars.push_back(
          PageMeasure{0, 96, {PageVoiceBar{writeBar(notes, 96, 24), {}}}, {}, {}, false});
    }
    PageLayout l = layOut(bars);
    std::vector<std::size_t> per;
    // last is the index of the system's final bar, not one past it: bars 0 to 3 count as 3 - 0 + 1
    // = 4.
    for (const LaidSystem& s : l.systems) per.push_back(s.last - s.first + 1);
    // Seventeen bars at four to a system would leave one over, so five systems share them as 4 + 4
    // + 3 + 3 + 3. Sorting checks that even split without fixing which systems get the fourth bar.
    if (c.bars == 17) std::sort(per.begin(), per.end(), std::greater<>());
    EXPECT_EQ(per, c.perSystem) << c.what;
    for (const LaidSystem& s : l.systems) {
      // Every system of the longer pieces must end at the right margin, the last one included; the
      // lone wide bar is left out of this check.
      if (c.bars > 1) {
        EXPECT_NEAR(s.right, kPaperA4.width - kPaperA4.margin, 0.01) << c.what;
      }
    }
  }
}

TEST(Layout, SystemsFillPagesAndEveryPageIsNumbered) {
  std::vector<PageMeasure> bars;
  for (int b = 0; b < 200; ++b)
    bars.push_back(measureOf({voiceOf({{0, 24, 60}, {24, 24, 72}, {48, 48, 55}}, 96)}));
  PageLayout l = layOut(bars, kPaperLetter);
  // More than two pages also makes sure that l.pages[1] exists for the title check at the end.
  ASSERT_GT(l.pages.size(), 2U);
  for (std::size_t p = 0; p < l.pages.size(); ++p) {
    std::vector<const Glyph*> numbers = glyphsOf(l.pages[p], GlyphKind::kPageNumber);
    ASSERT_EQ(numbers.size(), 1U);
    EXPECT_EQ(numbers[0]->text, std::to_string(p + 1));
  }
  // Each system has to begin with the bar after the previous system's last, and the count has to
  // end at 200. Together these show that no bar is lost, repeated or out of order across the page
  // breaks.
  std::size_t next = 0;
  for (const LaidSystem& s : l.systems) {
    EXPECT_EQ(s.first, next);
    next = s.last + 1;
    // A system's bottom is measured on its own page, so it can be held against the paper's height.
    EXPECT_LE(s.bottom, kPaperLetter.height - kPaperLetter.margin);
  }
  EXPECT_EQ(next, bars.size());
  // The head only on the first page.
  EXPECT_EQ(glyphsOf(l.pages[0], GlyphKind::kTitle).size(), 1U);
  EXPECT_EQ(glyphsOf(l.pages[1], GlyphKind::kTitle).size(), 0U);
}

// Sets only the kind and the rectangle; the text and the baseline keep their defaults.
Glyph box(GlyphKind kind, double x, double y, double w, double h) {
  Glyph g;
  g.kind = kind;
  g.x = x;
  g.y = y;
  g.w = w;
  g.h = h;
  return g;
}

TEST(OverlappingGlyphs, FindsBoxesThatShareMoreThanAHair) {
  struct Case {
    Glyph a;
    Glyph b;
    bool overlap;
  };
  // Boxes that just touch, as at x = 10, do not count. The digit that ends at 10 + 10.5 = 20.5
  // reaches 0.5 into the underline at 20 and does. A tie counts with its whole box, so a dot at
  // (99, 2) hits one that spans 100 by 3. In the last case the boxes share a range of x but none
  // of y.
  const Case cases[] = {
      {box(GlyphKind::kDigit, 0, 0, 10, 10), box(GlyphKind::kDigit, 5, 5, 10, 10), true},
      {box(GlyphKind::kDigit, 0, 0, 10, 10), box(GlyphKind::kDigit, 10, 0, 10, 10), false},
      {box(GlyphKind::kDigit, 0, 0, 10, 10), box(GlyphKind::kDigit, 0, 10.01, 10, 10), false},
      {box(GlyphKind::kUnderline, 0, 20, 100, 1), box(GlyphKind::kDigit, 50, 10, 10, 10.5), true},
      {box(GlyphKind::kTie, 0, 0, 100, 3), box(GlyphKind::kOctaveDot, 99, 2, 2, 2), true},
      {box(GlyphKind::kDigit, 0, 0, 10, 10), box(GlyphKind::kDigit, 3, 20, 1, 1), false},
  };
  for (const Case& c : cases) {
    // The distant dash between the two boxes makes the expected pair 0 and 2, which shows that an
    // overlap names positions in page.glyphs and is found between glyphs that are not neighbours
    // in the list.
    LaidPage page{{c.a, box(GlyphKind::kDash, 500, 500, 1, 1), c.b}};
    std::vector<Overlap> found = overlappingGlyphs(page);
    EXPECT_EQ(found.size(), c.overlap ? 1U : 0U) << c.b.x << "," << c.b.y;
    if (c.overlap && found.size() == 1) {
      EXPECT_EQ(found[0].first, 0U);
      EXPECT_EQ(found[0].second, 2U);
    }
  }
}

// Copies the layout it is asked to print, so a test can read the pages after the performance. If
// nothing is printed, the layout stays without pages.
struct KeptPages : PagePrinter {
  PageLayout layout;
  void print(const PageLayout& pages, const Paper&) override { layout = pages; }
};

// The kind appears as its number in GlyphKind, followed by text, position and size.
std::string describe(const Glyph& g) {
  return std::to_string(static_cast<int>(g.kind)) + " '" + g.text + "' at " + std::to_string(g.x) +
         "," + std::to_string(g.y) + " " + std::to_string(g.w) + "x" + std::to_string(g.h);
}

// Every tune of the songbook, on both papers: no glyph overlaps another, every glyph lies on
// the paper, every bar stands whole in one system and the systems keep the bars' order.
TEST(Layout, EverySongbookTunePrintsWithoutOverlaps) {
  std::vector<test::Tune> tunes = test::songbook();
  // Without this floor an empty songbook would pass, as the loops below would have nothing to
  // check.
  ASSERT_GE(tunes.size(), 10U);
  for (const Paper& paper : {kPaperA4, kPaperLetter}) {
    for (const test::Tune& tune : tunes) {
      KeptPages kept;
      PageSink sink(paper, kFont, kept);
      test::performInto(tune.thm, tune.score, sink);
      const PageLayout& l = kept.layout;
      // A tune without pages ends the whole test, while the failures below are only recorded, so
      // one run lists every overlap in every tune.
      ASSERT_FALSE(l.pages.empty()) << tune.name;
      for (const LaidPage& page : l.pages) {
        for (const Overlap& o : overlappingGlyphs(page)) {
          ADD_FAILURE() << tune.name << ": " << describe(page.glyphs[o.first]) << " overlaps "
                        << describe(page.glyphs[o.second]);
        }
        for (const Glyph& g : page.glyphs) {
          // The limit here is the edge of the paper, not the margin.
          EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.w <= paper.width && g.y + g.h <= paper.height)
              << tune.name << ": " << describe(g);
        }
      }
      std::size_t next = 0;
      for (const LaidSystem& s : l.systems) {
        EXPECT_EQ(s.first, next) << tune.name;
        next = s.last + 1;
        // Only an upper bound: a system may end before the right margin but not beyond it.
        EXPECT_LE(s.right, paper.width - paper.margin + 0.01) << tune.name;
      }
      // The sink's own bars are the measure of completeness, so a bar dropped by the layout shows
      // up here.
      EXPECT_EQ(next, sink.measures().size()) << tune.name;
    }
  }
}

// A tune of four pages or more is laid out in a small part of the 100 ms of CPU a print
// may take, the renderer's share measured with it in the renderer's tests.
TEST(Layout, AFourPageTuneTakesLittleTime) {
  std::vector<test::Tune> tunes = test::songbook();
  const test::Tune* ode = nullptr;
  for (const test::Tune& t : tunes) {
    if (t.name == "ode") ode = &t;
  }
  ASSERT_NE(ode, nullptr);
  // The ode's music eight times over.
  std::string thm = ode->thm;
  // Takes everything from the first "M1|" on, so whatever comes before it in the text is not
  // repeated. If the marker were absent, substr would throw.
  std::string body = thm.substr(thm.find("M1|"));
  // Seven copies added to the original make eight.
  for (int i = 0; i < 7; ++i) thm += body;
  KeptPages kept;
  // clock() counts the CPU time of this process, so time spent waiting for other programs hardly
  // affects the limit.
  std::clock_t start = std::clock();
  PageSink sink(kPaperA4, kFont, kept);
  // The time covers the performance of the tune as well as its layout, since both happen inside
  // this call.
  test::performInto(thm, "", sink);
  double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_GE(kept.layout.pages.size(), 4U);
  EXPECT_LT(ms, 100);
  std::cout << kept.layout.pages.size() << " pages laid out in " << ms << " ms of CPU\n";
}

}  // namespace
}  // namespace kztr
