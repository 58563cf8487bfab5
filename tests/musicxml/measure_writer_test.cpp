// Measures of a melody part written from its records: the notes spelled in the voice's key
// with the accidentals that the measure needs, the key and time written where they change,
// a chord of a second line after a backup, and a note held over the bar line tied across.
#include "musicxml/measure_writer.h"

#include <gtest/gtest.h>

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
    for (const NoteEvent& note : notes) {
      record.clear();
      putRecord(record, note);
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

}  // namespace
}  // namespace kztr::musicxml
