// The page's sink: the events of a performance as bars of numbered notation, with the head,
// the changes above the bars, the chord symbols as songbooks spell them and the syllables.
#include "page/page_sink.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

// Feeds a PageSink the events of short performances by hand and checks what it makes of them: the
// head, the written bars with their chords, words and changes, and in some tests the glyphs on the
// page. The sink gathers events as they come, with a bar's event sent before its notes, and
// pieceEnd hands the finished layout to the printer, so the results are read after that call. The
// table tests before these cover the functions that spell keys and chords, which need no sink.
const EstimatedText kFont;

// Keeps a copy of the layout, as print receives it by reference, and counts the calls so that a
// test can tell a single print from repeated ones.
struct KeptPages : PagePrinter {
  int printed = 0;    // how often print was called
  PageLayout layout;  // the last pages printed
  void print(const PageLayout& pages, const Paper&) override {
    ++printed;
    layout = pages;
  }
};

// A shorter reading of a bar than its full notation: dots, underlines and ties are left out, and
// an octave shows one mark however far it is from the middle, so 1' and 1'' read the same.
std::string digits(const PageVoiceBar& bar) {
  std::string text;
  for (const WrittenSymbol& s : bar.written.symbols) {
    if (s.accidental == Accidental::kSharp) text += '#';
    if (s.accidental == Accidental::kFlat) text += 'b';
    text += s.digit;
    if (s.octave > 0) text += '\'';
    if (s.octave < 0) text += ',';
  }
  return text;
}

TEST(TonicName, TheSignatureSpellsTheTonic) {
  struct Case {
    int key;
    int fifths;
    const char* name;
  };
  // The number of fifths, positive for sharps and negative for flats, decides between two names of
  // one key: 11 is F sharp with 6 and G flat with -6. With a signature of 0, keys 3 and 13 take
  // their flat names.
  const Case cases[] = {
      {5, 0, "C"},         {10, -1, "F"},      {12, 1, "G"},
      {2, 3, "A"},         {3, -2, "B\u266d"}, {11, 6, "F\u266f"},
      {11, -6, "G\u266d"}, {3, 0, "B\u266d"},  {13, 0, "A\u266d"},
  };
  for (const Case& c : cases) EXPECT_EQ(tonicName(c.key, c.fifths), c.name) << c.key;
}

TEST(KeyText, MajorKeysByTheirTonicAndMinorKeysByTheirSix) {
  struct Case {
    int key;
    int fifths;
    bool minor;
    const char* text;
  };
  // A minor key is given by the number of its relative major and named by that scale's sixth
  // degree: key 12 is G, whose sixth is E, so it prints as 6=E.
  const Case cases[] = {
      {5, 0, false, "1=C"},  {12, 1, true, "6=E"},        {5, 0, true, "6=A"},
      {10, -1, true, "6=D"}, {3, -2, true, "6=G"},        {2, 3, true, "6=F\u266f"},
      {8, -3, true, "6=C"},  {3, -2, false, "1=B\u266d"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyText(c.key, c.fifths, c.minor), c.text) << c.key;
}

TEST(ChordText, LeadSheetNamesAndSlashBasses) {
  struct Case {
    char step;
    int alter;
    const char* kindText;
    bool hasBass;
    char bassStep;
    int bassAlter;
    const char* printed;
  };
  // An accidental inside the kind text is printed as a real sign, so "m7b5" gets a flat and "7#9"
  // a sharp. The bass step of C in the first three cases must not appear, because hasBass is
  // false.
  const Case cases[] = {
      {'C', 0, "maj7", false, 'C', 0, "Cmaj7"},
      {'B', 0, "m7b5", false, 'C', 0, "Bm7\u266d5"},
      {'E', -1, "7#9", false, 'C', 0, "E\u266d7\u266f9"},
      {'G', 0, "", true, 'B', 0, "G/B"},
      {'D', 0, "sus4", true, 'F', 1, "Dsus4/F\u266f"},
  };
  for (const Case& c : cases) {
    ChordEvent e;
    e.rootStep = c.step;
    e.rootAlter = c.alter;
    e.kindText = c.kindText;
    // One type serves for every non-empty kind, so the differing names printed must come from the
    // kind text and not from the type.
    e.type = c.kindText[0] == 0 ? 0 : 10;
    e.hasBass = c.hasBass;
    e.bassStep = c.bassStep;
    e.bassAlter = c.bassAlter;
    EXPECT_EQ(chordText(e), c.printed);
  }
}

TEST(ChordText, LettersWithSongbookQualitiesAndDegreesAsNumerals) {
  struct Case {
    const char* text;
    char step;
    int alter;
    uint8_t type;
    const char* printed;
  };
  // The first character of the text chooses the style. A letter gives the root with a quality
  // taken from the type, such as "m" for 1 and "7" for 2. A digit gives a numeral, in lower case
  // for minor and diminished chords, and the root's letter is then not printed: "5S" on D is V7.
  // For type 40 the quality is taken from the text itself, with its # as a sharp sign.
  const Case cases[] = {
      {"C", 'C', 0, 0, "C"},
      {"AM", 'A', 0, 1, "Am"},
      {"GS", 'G', 0, 2, "G7"},
      {"B@", 'B', -1, 0, "B\u266d"},
      {"F#I", 'F', 1, 3, "F\u266fdim"},
      {"CU", 'C', 0, 4, "Caug"},
      {"DN", 'D', 0, 5, "Dm7"},
      {"1", 'G', 0, 0, "I"},
      {"5S", 'D', 0, 2, "V7"},
      {"6M", 'E', 0, 1, "vi"},
      {"7@", 'F', 0, 0, "\u266dVII"},
      {"7I", 'F', 1, 3, "vii\u00b0"},
      {"Cmaj9#", 'C', 0, 40, "Cmaj9\u266f"},
  };
  for (const Case& c : cases) {
    ChordEvent e{0, 0, c.text, 0, c.alter, c.step, c.type};
    EXPECT_EQ(chordText(e), c.printed) << c.text;
  }
}

// Two bars of 4/4 in F, then a bar of 3/4 in G at a new tempo; M1 and M2 print, M6 not.
TEST(PageSink, EventsBecomeBarsWithTheirHeadAndChanges) {
  KeptPages kept;
  PageSink sink(kPaperA4, kFont, kept);
  sink.pieceStart(PieceStartEvent{"Tune", 1});
  // Meter, tempo and key arrive before the first bar, so they go into the head and bar 0 has no
  // change above it.
  sink.meter(MeterEvent{0, 4, 4});
  sink.tempo(TempoEvent{0, 96});
  sink.key(KeyEvent{0, 0, 10, -1, false});
  sink.bar(BarEvent{0, 0, 96});
  // Start ticks count from the beginning of the piece, not of the bar; the second bar's note
  // therefore starts at 96.
  sink.note(NoteEvent{1, 1, 0, 48, 65, 90});   // 1 in F
  sink.note(NoteEvent{1, 1, 48, 48, 70, 90});  // 4
  sink.note(NoteEvent{2, 2, 0, 96, 64, 90});   // 7 below
  sink.note(NoteEvent{6, 6, 0, 96, 41, 90});   // accompaniment: not printed
  sink.chord(ChordEvent{0, 0, "F", 5, 0, 'F', 0});
  sink.chord(ChordEvent{0, 48, "B@", 10, -1, 'B', 0});
  sink.lyric(LyricEvent{1, 0, "la", 's'});
  sink.bar(BarEvent{1, 96, 96});
  sink.note(NoteEvent{1, 1, 96, 96, 77, 90});  // 1 above
  // The changes at tick 192, after two bars of 96, are sent before the bar they belong to and are
  // printed above it as one text.
  sink.meter(MeterEvent{192, 3, 4});
  sink.key(KeyEvent{0, 192, 12, 1, false});
  sink.tempo(TempoEvent{192, 120});
  sink.bar(BarEvent{2, 192, 72});
  sink.note(NoteEvent{1, 1, 192, 24, 67, 90});  // 1 in G
  // In G the middle octave starts at 67, and 73 is six semitones above it, a raised 4.
  sink.note(NoteEvent{1, 1, 216, 24, 73, 90});  // #4
  // The end is 96 + 96 + 72 = 264.
  sink.pieceEnd(PieceEndEvent{264, "The Tune", "Words and music: ours", "POP"});
  EXPECT_EQ(kept.printed, 1);
  EXPECT_EQ(sink.head().title, "The Tune") << "the name known at the end wins";
  EXPECT_EQ(sink.head().credit, "Words and music: ours");
  EXPECT_EQ(sink.head().style, "POP");
  // The head keeps the opening key and meter even though both change later.
  EXPECT_EQ(sink.head().keyMeter, "1=F  4/4");
  EXPECT_EQ(sink.head().tempo, "\u2669=96");
  const std::vector<PageMeasure>& bars = sink.measures();
  ASSERT_EQ(bars.size(), 3U);
  // Voices 1 and 2 are there; voice 6 has added none.
  ASSERT_EQ(bars[0].voices.size(), 2U);
  EXPECT_EQ(digits(bars[0].voices[0]), "1-4-");
  EXPECT_EQ(digits(bars[0].voices[1]), "7,---");
  EXPECT_EQ(digits(bars[1].voices[0]), "1'---");
  // Voice 2 has no note in this bar but keeps its line, filled with four quarter rests.
  EXPECT_EQ(digits(bars[1].voices[1]), "0000");
  // Two quarters in a bar of 72 ticks leave one quarter, written as a rest.
  EXPECT_EQ(digits(bars[2].voices[0]), "1#40");
  ASSERT_EQ(bars[0].chords.size(), 2U);
  EXPECT_EQ(bars[0].chords[1].text, "B\u266d");
  EXPECT_EQ(bars[0].chords[1].tick, 48);
  ASSERT_EQ(bars[0].voices[0].lyrics.size(), 1U);
  EXPECT_EQ(bars[0].voices[0].lyrics[0].text, "la");
  EXPECT_EQ(bars[0].change, "");
  EXPECT_EQ(bars[2].change, "1=G  3/4  \u2669=120");
  EXPECT_FALSE(bars[1].last);
  EXPECT_TRUE(bars[2].last);
  EXPECT_EQ(bars[2].number, 3);
}

// A note held over a bar line goes on in the next bar as dashes, tied from the last symbol
// of its first bar.
TEST(PageSink, ANoteHeldOverABarLineIsTiedIntoTheNext) {
  KeptPages kept;
  PageSink sink(kPaperA4, kFont, kept);
  sink.bar(BarEvent{0, 0, 96});
  // Of its 96 ticks, 48 fall in the first bar and 48 in the second.
  sink.note(NoteEvent{1, 1, 48, 96, 67, 90});  // 5, from the third beat over the bar line
  sink.bar(BarEvent{1, 96, 96});
  sink.note(NoteEvent{1, 1, 144, 48, 64, 90});
  sink.pieceEnd(PieceEndEvent{192});
  const std::vector<PageMeasure>& bars = sink.measures();
  ASSERT_EQ(bars.size(), 2U);
  EXPECT_EQ(digits(bars[0].voices[0]), "005-");
  // The held half note opens the bar as two dashes without a new digit, and the 3 at tick 144
  // follows on the third beat.
  EXPECT_EQ(digits(bars[1].voices[0]), "--3-");
  EXPECT_TRUE(bars[0].voices[0].written.symbols.back().tie);
  // The note ends inside this bar, so its first dash starts no further tie.
  EXPECT_FALSE(bars[1].voices[0].written.symbols.front().tie);
  std::vector<const Glyph*> ties;
  // at() throws if no page was printed, so the plain indexing further down is reached only when
  // page 0 exists.
  for (const Glyph& g : kept.layout.pages.at(0).glyphs) {
    if (g.kind == GlyphKind::kTie) ties.push_back(&g);
  }
  ASSERT_EQ(ties.size(), 1U);
  std::vector<const Glyph*> lines;
  for (const Glyph& g : kept.layout.pages[0].glyphs) {
    if (g.kind == GlyphKind::kBarLine) lines.push_back(&g);
  }
  // One voice and two bars give one line between them; the closing double bar is a glyph kind of
  // its own.
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_LT(ties[0]->x, lines[0]->x);
  EXPECT_GT(ties[0]->x + ties[0]->w, lines[0]->x + lines[0]->w) << "the arc spans the bar line";
  EXPECT_TRUE(overlappingGlyphs(kept.layout.pages[0]).empty());
}

// A pickup is bar 0 and has no number printed; two verses are two lines of words, the
// second under the first; an extended syllable has its line to the end of its last note.
TEST(PageSink, PickupsVersesAndExtenders) {
  KeptPages kept;
  PageSink sink(kPaperA4, kFont, kept);
  sink.key(KeyEvent{0, 0, 12, 1, true});
  // The last field marks the pickup, here one quarter of 24 ticks.
  sink.bar(BarEvent{0, 0, 24, true});
  sink.note(NoteEvent{1, 1, 0, 24, 64, 90});
  // The fifth field is the verse and the sixth asks for an extender. "A" begins a word that "men"
  // ends in the next bar, so the one hyphen expected belongs to verse 1.
  sink.lyric(LyricEvent{1, 0, "A", 'b', 1, false});
  sink.lyric(LyricEvent{1, 0, "Oh", 's', 2, false});
  sink.bar(BarEvent{1, 24, 96, false});
  sink.note(NoteEvent{1, 1, 24, 24, 67, 90});
  sink.note(NoteEvent{1, 1, 48, 24, 69, 90});
  sink.note(NoteEvent{1, 1, 72, 48, 71, 90});
  sink.lyric(LyricEvent{1, 24, "men", 'e', 1, true});
  sink.lyric(LyricEvent{1, 24, "my", 's', 2, false});
  sink.lyric(LyricEvent{1, 48, "dear", 's', 2, false});
  sink.pieceEnd(PieceEndEvent{120});
  // No meter event was sent, so the head shows 4/4.
  EXPECT_EQ(sink.head().keyMeter, "6=E  4/4");
  ASSERT_EQ(sink.measures().size(), 2U);
  EXPECT_EQ(sink.measures()[0].number, 0);
  EXPECT_EQ(sink.measures()[1].number, 1);
  const LaidPage& page = kept.layout.pages.at(0);
  std::vector<const Glyph*> words;
  int numbers = 0;
  int extenders = 0;
  int hyphens = 0;
  for (const Glyph& g : page.glyphs) {
    if (g.kind == GlyphKind::kLyric) words.push_back(&g);
    numbers += g.kind == GlyphKind::kBarNumber ? 1 : 0;
    extenders += g.kind == GlyphKind::kExtender ? 1 : 0;
    hyphens += g.kind == GlyphKind::kHyphen ? 1 : 0;
  }
  EXPECT_EQ(numbers, 0) << "a system that starts with the pickup has no bar number";
  EXPECT_EQ(extenders, 1);
  EXPECT_EQ(hyphens, 1);
  // A and men in verse 1, Oh, my and dear in verse 2.
  ASSERT_EQ(words.size(), 5U);
  // Falls back to the first word when the text is not found, which needs words to be non-empty;
  // the ASSERT above sees to that.
  const auto find = [&](const char* text) {
    for (const Glyph* g : words) {
      if (g->text == text) return g;
    }
    return words[0];
  };
  EXPECT_GT(find("Oh")->y, find("A")->y + find("A")->h) << "verse 2 under verse 1";
  // The words of one verse stand on one baseline, across the bar line too.
  EXPECT_NEAR(find("my")->baseline, find("Oh")->baseline, 0.01);
  EXPECT_NEAR(find("men")->baseline, find("A")->baseline, 0.01);
  EXPECT_TRUE(overlappingGlyphs(page).empty());
}

TEST(PageSink, CompoundMetersGiveTheDottedQuarterTempo) {
  KeptPages kept;
  PageSink sink(kPaperLetter, kFont, kept);
  sink.meter(MeterEvent{0, 6, 8});
  sink.tempo(TempoEvent{0, 112});
  sink.bar(BarEvent{0, 0, 72});
  sink.pieceEnd(PieceEndEvent{72});
  // Without a key event the head gives C major.
  EXPECT_EQ(sink.head().keyMeter, "1=C  6/8");
  // The tempo event counts quarters, while the head counts dotted quarters in 6/8: 112 * 24 / 36 =
  // 74.67, rounded to 75.
  EXPECT_EQ(sink.head().tempo, "\u2669.=75");
  ASSERT_EQ(sink.measures().size(), 1U);
  // A piece without notes still has one voice, and its bar of 72 ticks is written as three quarter
  // rests, in a compound meter too.
  EXPECT_EQ(digits(sink.measures()[0].voices[0]), "000");
}

}  // namespace
}  // namespace kztr
