// Measures of a melody part written from its records: the notes spelled in the voice's key
// with the accidentals that the measure needs, the key and time written where they change,
// a chord of a second line after a backup, and a note held over the bar line tied across.
#include "musicxml/measure_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace kztr::musicxml {
namespace {

// Each note of the text as its step, alteration and accidental: "F1 sharp", "F0 -".
std::vector<std::string> notesOf(const std::string& xml) {
  std::vector<std::string> out;
  const std::regex note("<note>([^]*?)</note>");
  const std::regex step("<step>(.)</step>");
  const std::regex alter("<alter>(-?\\d)</alter>");
  const std::regex accidental("<accidental>([a-z-]+)</accidental>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), note); it != std::sregex_iterator();
       ++it) {
    const std::string body = (*it)[1];
    std::smatch m;
    std::string shown = std::regex_search(body, m, step) ? m[1].str() : "rest";
    shown += std::regex_search(body, m, alter) ? m[1].str() : "0";
    shown += std::regex_search(body, m, accidental) ? " " + m[1].str() : " -";
    if (body.find("<tie type=\"stop\"/>") != std::string::npos) shown += " tied";
    out.push_back(shown);
  }
  return out;
}

struct Melody {
  MusicXmlVoicesSeen seen;
  std::vector<Part> parts;
  void play(const std::vector<NoteEvent>& notes) {
    std::string record;
    NoteEvent before;
    for (const NoteEvent& note : notes) {
      record.clear();
      putRecord(record, note, before);
      before = note;
      seen[1].noteRecords.add(memorySpool, record);
      ++seen[1].notes;
    }
    parts = partsOf(seen);
  }
  // The measures of 96 ticks from tick 0, the key C major and from `gMajorFrom` on G major.
  std::string written(int measures, EventTick gMajorFrom) {
    PartWriting w{parts.front()};
    w.voices.emplace_back(1, seen[1].noteRecords, seen[1].lyricRecords);
    w.keys[1] = {KeyEvent{1, 0, 5, 0, false}, KeyEvent{1, gMajorFrom, 12, 1, false}};
    XmlWriter xml;
    for (int m = 0; m < measures; ++m) {
      Measure measure;
      measure.number = m + 1;
      measure.first = m == 0;
      measure.start = EventTick{m} * 96;
      measure.length = 96;
      measure.last = m + 1 == measures;
      writeMeasure(xml, w, measure, clefOf(seen, w.part));
    }
    return std::string(xml.out.view());
  }
};

NoteEvent note(EventTick start, EventTick length, int pitch) {
  return NoteEvent{1, 1, start, length, pitch, 90};
}

TEST(MusicXmlMeasure, AccidentalsWhereTheAlterationInForceChanges) {
  Melody melody;
  // F sharp, F sharp, F, F sharp; then in G: F sharp, F, and an F sharp held into measure 3.
  melody.play({note(0, 24, 66), note(24, 24, 66), note(48, 24, 65), note(72, 24, 66),
               note(96, 24, 66), note(120, 24, 65), note(144, 72, 66), note(216, 72, 66)});
  const std::string xml = melody.written(3, 96);
  EXPECT_EQ(notesOf(xml),
            (std::vector<std::string>{"F1 sharp", "F1 -", "F0 natural", "F1 sharp",  //
                                      "F1 -", "F0 natural", "F1 sharp", "F1 - tied", "F1 -"}));
  // The first measure holds the unit, key, time and clef; the key changes in the second.
  EXPECT_NE(xml.find("<divisions>24</divisions>"), std::string::npos);
  EXPECT_NE(xml.find("<key>\n      <fifths>0</fifths>\n      <mode>major</mode>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<key>\n      <fifths>1</fifths>"), std::string::npos);
  EXPECT_EQ(xml.find("<key>", xml.find("<measure number=\"3\">")), std::string::npos);
  EXPECT_NE(xml.find("<bar-style>light-heavy</bar-style>"), std::string::npos);
}

TEST(MusicXmlMeasure, AChordOverAHeldNoteGoesToASecondLineAfterABackup) {
  Melody melody;
  melody.play({note(0, 96, 48), note(0, 48, 64), note(0, 48, 67), note(48, 48, 65)});
  const std::string xml = melody.written(1, 1000);
  EXPECT_EQ(notesOf(xml), (std::vector<std::string>{"C0 -", "E0 -", "G0 -", "F0 -"}));
  const std::size_t backup = xml.find("<backup>\n    <duration>96</duration>\n  </backup>");
  ASSERT_NE(backup, std::string::npos) << xml;
  EXPECT_LT(xml.find("<step>C</step>"), backup);
  EXPECT_GT(xml.find("<step>E</step>"), backup);
  // The upper chord's second note is marked as one, in voice 2.
  const std::size_t g = xml.find("<step>G</step>");
  EXPECT_NE(xml.rfind("<chord/>", g), std::string::npos);
  EXPECT_GT(xml.rfind("<chord/>", g), backup);
  EXPECT_NE(xml.find("<voice>2</voice>"), std::string::npos);
}

// Most notes and measures of a part are copied from ones written before: what is copied must
// be what would have been made. Each piece repeats one measure, changed in one way a measure
// at a time; it is written with texts kept, with none kept, with one slot that each text
// puts the one before out of, and with two.
TEST(MusicXmlMeasure, TextsCopiedFromEarlierOnesAreTheTextsMadeAnew) {
  struct Case {
    const char* what;
    int voice;
    std::vector<std::vector<NoteEvent>> measures;  // the notes of each, from its start
    EventTick gMajorFrom;                          // the key is G from this tick
    int sungIn;                                    // the measure with a word, -1 for none
    int chordsFrom;                                // the first of two measures under chords
    std::vector<const char*> shows;                // what the score must show of the changes
  };
  // B flat in C, A sharp in G.
  const std::vector<NoteEvent> tune = {note(0, 24, 66), note(24, 24, 67), note(48, 48, 70)};
  const std::vector<NoteEvent> held = {note(0, 24, 66), note(24, 24, 67), note(48, 96, 70)};
  const std::vector<NoteEvent> higher = {note(0, 24, 78), note(24, 24, 67), note(48, 48, 70)};
  auto drum = [](EventTick start, int pitch, int velocity) {
    return NoteEvent{10, 10, start, 12, pitch, velocity};
  };
  const std::vector<NoteEvent> beat = {drum(0, 36, 90), drum(24, 42, 90), drum(48, 38, 90)};
  const std::vector<NoteEvent> louder = {drum(0, 36, 120), drum(24, 42, 90), drum(48, 38, 90)};
  const std::vector<NoteEvent> later = {drum(0, 36, 90), drum(24, 42, 90), drum(72, 38, 90)};
  const std::vector<Case> cases = {
      {"a melody whose key changes inside a measure, held over a bar line, sung, under chords "
       "and an octave higher",
       1,
       {tune, tune, tune, tune, held, tune, tune, tune, tune, higher},
       2 * 96 + 24,
       6,
       7,
       {"<alter>-1</alter>", "<step>A</step>", "<tie type=\"start\"/>", "<text>la</text>",
        "<root-step>D</root-step>", "<root-step>G</root-step>", "<octave>5</octave>"}},
      {"drums struck louder and later",
       10,
       {beat, beat, louder, beat, louder, later},
       9999,
       -1,
       -1,
       {"<note dynamics=\"100\">", "<note dynamics=\"133\">"}},
  };
  Chord chords[2];
  chords[0].root = SpelledPitch{'D', 0, 4};
  chords[1].root = SpelledPitch{'G', 0, 4};
  for (const Case& c : cases) {
    MusicXmlVoicesSeen seen;
    MusicXmlVoiceSeen& voice = seen[static_cast<std::size_t>(c.voice)];
    std::string record;
    for (std::size_t m = 0; m < c.measures.size(); ++m) {
      for (NoteEvent n : c.measures[m]) {
        n.voice = n.channel = c.voice;
        n.start += static_cast<EventTick>(m) * 96;
        record.clear();
        putRecord(record, n, voice.lastNote);
        voice.lastNote = n;
        voice.noteRecords.add(memorySpool, record);
        ++voice.notes;
        voice.pitchSum += n.pitch;
        if (c.voice == 10 &&
            std::find(voice.drums.begin(), voice.drums.end(), n.pitch) == voice.drums.end()) {
          voice.drums.insert(std::upper_bound(voice.drums.begin(), voice.drums.end(), n.pitch),
                             n.pitch);
        }
      }
    }
    if (c.sungIn >= 0) {
      record.clear();
      putRecord(record, LyricEvent{c.voice, EventTick{c.sungIn} * 96 + 24, "la"});
      voice.lyricRecords.add(memorySpool, record);
    }
    const Part part = partsOf(seen).front();
    const Clef clef = clefOf(seen, part);
    auto written = [&](KeptTexts kept) {
      PartWriting w{part};
      w.noteTexts = kept;
      w.measureTexts = kept;
      w.voices.emplace_back(c.voice, voice.noteRecords, voice.lyricRecords);
      w.keys[static_cast<std::size_t>(c.voice)] = {KeyEvent{c.voice, 0, 5, 0, false},
                                                   KeyEvent{c.voice, c.gMajorFrom, 12, 1, false}};
      XmlWriter xml;
      for (std::size_t m = 0; m < c.measures.size(); ++m) {
        Measure measure;
        measure.number = static_cast<int>(m) + 1;
        measure.first = m == 0;
        measure.start = static_cast<EventTick>(m) * 96;
        measure.length = 96;
        measure.last = m + 1 == c.measures.size();
        const int chord = static_cast<int>(m) - c.chordsFrom;
        if (chord == 0 || chord == 1) measure.marks = {Mark{48, nullptr, nullptr, &chords[chord]}};
        // As the sink reads them: the words of the measure.
        VoiceReading& reading = w.voices.front();
        reading.words.clear();
        while (reading.lyrics.before(measure.start + measure.length))
          reading.words.push_back(reading.lyrics.take());
        writeMeasure(xml, w, measure, clef);
      }
      return std::string(xml.out.view());
    };
    const std::string kept = written(KeptTexts(12, 1 << 14, 1 << 20));
    EXPECT_EQ(kept, written(KeptTexts(0, 0, 0))) << c.what;
    EXPECT_EQ(kept, written(KeptTexts(0, 1 << 14, 1 << 14))) << c.what;
    EXPECT_EQ(kept, written(KeptTexts(1, 1 << 14, 1 << 20))) << c.what;
    for (const char* shown : c.shows) EXPECT_NE(kept.find(shown), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace kztr::musicxml
