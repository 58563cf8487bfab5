// The score written from records alone: the header, the part list with each part's
// instruments and settings at the start, every part with a measure for each bar, the tempo
// above the first part only and the chord symbols above the melody only; and a file that
// cannot be written fails the score.
#include "musicxml/score_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/play/xml_reader.h"

namespace kztr::musicxml {
namespace {

using test::XmlNode;

struct Score {
  MusicXmlRecords bars, meters, tempos, chords;
  MusicXmlVoicesSeen voices;
  int barCount = 0;
  template <typename T>
  void put(MusicXmlRecords& records, const T& event) {
    std::string record;
    putRecord(record, event);
    records.add(memorySpool, record);
  }
  void note(const NoteEvent& e) {
    MusicXmlVoiceSeen& seen = voices[static_cast<std::size_t>(e.voice)];
    ++seen.notes;
    seen.pitchSum += e.pitch;
    if (e.voice == 10 && (seen.drums.empty() || seen.drums.back() < e.pitch))
      seen.drums.push_back(e.pitch);
    std::string record;
    putRecord(record, e, seen.lastNote);
    seen.lastNote = e;
    seen.noteRecords.add(memorySpool, record);
  }
  ScoreSources sources() const {
    return ScoreSources{"Two & Two", bars, barCount, meters, tempos, chords, voices};
  }
};

// Two bars of 3/4 at 100 quarters a minute: a melody, the drums 36 and 42 from the start at
// volume 127 and pan 0, and a chord symbol in each bar.
void twoBars(Score& piece) {
  piece.put(piece.meters, MeterEvent{0, 3, 4});
  piece.put(piece.tempos, TempoEvent{0, 100});
  piece.voices[10].atStart = {std::nullopt, 127, 0};
  for (int b = 0; b < 2; ++b) {
    piece.put(piece.bars, BarEvent{b, b * 72, 72, false});
    ++piece.barCount;
    ChordEvent chord;
    chord.rootStep = "DG"[b];
    std::string record;
    putRecord(record, EventTick{b} * 72 + 24, chord);
    piece.chords.add(memorySpool, record);
    piece.note(NoteEvent{1, 1, b * 72, 72, 62 + b, 90});
    for (int q = 0; q < 3; ++q)
      piece.note(NoteEvent{10, 10, b * 72 + q * 24, 12, q == 0 ? 36 : 42, 90});
  }
}

TEST(MusicXmlScore, PartListPartsAndTheMarksAboveThem) {
  Score piece;
  twoBars(piece);
  StringOutput out;
  MusicXmlSummary summary;
  ASSERT_TRUE(writeScore(piece.sources(), out, summary));
  EXPECT_EQ(summary.parts, 2);
  EXPECT_EQ(summary.measures, 2);
  EXPECT_EQ(summary.chords, 2);
  ASSERT_EQ(out.bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n", 0),
            0U);
  XmlNode score;
  ASSERT_EQ(test::XmlReader(out.bytes).read(score), "");
  EXPECT_EQ(score.child("work")->textOf("work-title"), "Two & Two");
  const std::vector<const XmlNode*> listed = score.child("part-list")->all("score-part");
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0]->textOf("part-name"), "Melody");
  const std::vector<const XmlNode*> drums = listed[1]->all("midi-instrument");
  ASSERT_EQ(drums.size(), 2U);
  EXPECT_EQ(drums[1]->attribute("id"), "P2-I43");
  EXPECT_EQ(drums[1]->textOf("midi-unpitched"), "43");
  EXPECT_EQ(drums[1]->textOf("midi-channel"), "10");
  EXPECT_EQ(drums[1]->textOf("volume"), "100");
  EXPECT_EQ(drums[1]->textOf("pan"), "-90");
  EXPECT_EQ(listed[1]->all("score-instrument")[0]->textOf("instrument-name"), "Bass Drum 1");
  const std::vector<const XmlNode*> parts = score.all("part");
  ASSERT_EQ(parts.size(), 2U);
  for (const XmlNode* part : parts) EXPECT_EQ(part->all("measure").size(), 2U);
  // The tempo and the chord symbols stand above the melody, a beat into each bar.
  EXPECT_EQ(parts[0]->child("measure")->all("direction").size(), 1U);
  EXPECT_EQ(parts[1]->child("measure")->all("direction").size(), 0U);
  for (const XmlNode* measure : parts[0]->all("measure")) {
    ASSERT_EQ(measure->all("harmony").size(), 1U);
    EXPECT_EQ(measure->child("harmony")->textOf("offset"), "24");
  }
  EXPECT_EQ(parts[1]->child("measure")->all("harmony").size(), 0U);
}

// An output on a disk that is full.
class FullDisk : public OutputFile {
 public:
  bool write(std::string_view) override { return false; }
  bool close() override { return true; }
};

TEST(MusicXmlScore, AFileThatCannotBeWrittenFailsTheScore) {
  Score piece;
  twoBars(piece);
  FullDisk disk;
  MusicXmlSummary summary;
  EXPECT_FALSE(writeScore(piece.sources(), disk, summary));
}

}  // namespace
}  // namespace kztr::musicxml
