// The notation beyond the plain language as the player's outputs write it: a score compiled
// and played in memory, its MusicXML file read back by the tests' own reader and its MIDI
// file by the tests' own SMF reader. Chord kinds with their bass and added degrees, a pickup
// measure, a minor key, notes tied over the bar line and the words under the melody.
#include "musicxml/musicxml_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/play/smf_reader.h"
#include "tests/play/xml_reader.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

using test::XmlNode;

struct Outputs {
  XmlNode score;
  test::SmfFile midi;
  std::string printed;
};

Outputs compileAndPlay(const std::string& kzt) {
  test::MemoryRun run;
  run.put({{"S.KZT", kzt}});
  EXPECT_EQ(run.run({"--midi", "--musicxml", "S"}), 0) << run.printed();
  Outputs out;
  out.printed = run.printed();
  EXPECT_EQ(out.printed.find("warning"), std::string::npos) << out.printed;
  EXPECT_EQ(test::XmlReader(run.file("S.musicxml")).read(out.score), "");
  EXPECT_EQ(test::SmfReader(run.file("S.MID")).read(out.midi), "");
  return out;
}

const XmlNode* melodyPart(const Outputs& out) {
  return out.score.child("part");  // M1 is the first part
}

// The tune of the songbook's kind: a pickup, lead-sheet chords, a tie over the bar line, a
// change to a minor key and words.
const std::string kTune =
    "Tune\n.modern\n\n"
    "M1|[R=0,T=3/4] 5 | +1 - 3/1/ | 3 - -~ | 3 - 2 | 1 - - |\n"
    "A | C | Cmaj7/E | F7sus4 | Gadd9 | C |\n"
    "L | A- | ma- zing _ | grace | how | sweet |\n\n"
    "M1|[6=E] 6 - 7 | +1 - - |\n"
    "A | Em C7b9/Bb | Am6 |\n";

TEST(MusicXmlSink, PickupMeasureIsNumberedZeroAndImplicit) {
  Outputs out = compileAndPlay(kTune);
  std::vector<const XmlNode*> measures = melodyPart(out)->all("measure");
  ASSERT_EQ(measures.size(), 7u);
  EXPECT_EQ(measures[0]->attribute("number"), "0");
  EXPECT_EQ(measures[0]->attribute("implicit"), "yes");
  EXPECT_EQ(measures[1]->attribute("number"), "1");
  EXPECT_EQ(measures[1]->attribute("implicit"), "");
  EXPECT_EQ(measures[6]->attribute("number"), "6");
}

TEST(MusicXmlSink, HarmonyKindsBassesAndAddedDegrees) {
  Outputs out = compileAndPlay(kTune);
  struct Expected {
    std::string step, kind, text, bass, bassAlter, degree, degreeAlter;
  };
  const std::vector<Expected> expected = {
      {"C", "major", "", "", "", "", ""},
      {"C", "major-seventh", "maj7", "E", "", "", ""},
      {"F", "suspended-fourth", "7sus4", "", "", "7", "-1"},
      {"G", "major", "add9", "", "", "9", "0"},
      {"C", "major", "", "", "", "", ""},
      {"E", "minor", "", "", "", "", ""},
      {"C", "dominant", "7b9", "B", "-1", "9", "-1"},
      {"A", "minor-sixth", "m6", "", "", "", ""},
  };
  std::vector<const XmlNode*> harmonies;
  for (const XmlNode* measure : melodyPart(out)->all("measure")) {
    for (const XmlNode* h : measure->all("harmony")) harmonies.push_back(h);
  }
  ASSERT_EQ(harmonies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const XmlNode& h = *harmonies[i];
    const Expected& e = expected[i];
    EXPECT_EQ(h.child("root")->textOf("root-step"), e.step);
    EXPECT_EQ(h.textOf("kind"), e.kind);
    EXPECT_EQ(h.child("kind")->attribute("text"), e.text);
    const XmlNode* bass = h.child("bass");
    EXPECT_EQ(bass != nullptr ? bass->textOf("bass-step") : "", e.bass);
    EXPECT_EQ(bass != nullptr ? bass->textOf("bass-alter") : "", e.bassAlter);
    const XmlNode* degree = h.child("degree");
    EXPECT_EQ(degree != nullptr ? degree->textOf("degree-value") : "", e.degree);
    EXPECT_EQ(degree != nullptr ? degree->textOf("degree-alter") : "", e.degreeAlter);
  }
}

TEST(MusicXmlSink, MinorKeyInTheScoreAndTheMidiFile) {
  Outputs out = compileAndPlay(kTune);
  std::vector<std::pair<std::string, std::string>> keys;
  for (const XmlNode* measure : melodyPart(out)->all("measure")) {
    const XmlNode* attributes = measure->child("attributes");
    const XmlNode* key = attributes != nullptr ? attributes->child("key") : nullptr;
    if (key != nullptr) keys.emplace_back(key->textOf("fifths"), key->textOf("mode"));
  }
  EXPECT_EQ(keys,
            (std::vector<std::pair<std::string, std::string>>{{"0", "major"}, {"1", "minor"}}));
  std::vector<std::pair<int, int>> signatures;  // sharps, mode
  for (const test::SmfEvent& e : out.midi.tracks.front().events) {
    if (e.status == 0xFF && e.meta == 0x59) {
      signatures.emplace_back(test::dataByte(e, 0), test::dataByte(e, 1));
    }
  }
  EXPECT_EQ(signatures, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
}

// `3 - -~ | 3 - 2`: one note of five quarters, written as a dotted half tied to a half.
TEST(MusicXmlSink, NotesTiedOverTheBarLineAreOneNoteTiedAcross) {
  Outputs out = compileAndPlay(kTune);
  std::vector<const XmlNode*> measures = melodyPart(out)->all("measure");
  const XmlNode* held = measures[2]->all("note").back();
  const XmlNode* on = measures[3]->all("note").front();
  EXPECT_EQ(held->child("tie")->attribute("type"), "start");
  EXPECT_EQ(on->child("tie")->attribute("type"), "stop");
  EXPECT_EQ(held->child("pitch")->textOf("step"), "E");
  EXPECT_EQ(on->child("pitch")->textOf("step"), "E");
  EXPECT_EQ(on->textOf("duration"), "48");
  std::vector<test::SmfNote> notes;
  for (const test::SmfTrack& track : out.midi.tracks) {
    std::vector<test::SmfNote> found;
    test::notesOf(track, found);
    for (const test::SmfNote& n : found) {
      if (n.channel == 1) notes.push_back(n);
    }
  }
  ASSERT_GE(notes.size(), 5u);
  // 5, +1, 3, 1, then the tied 3, an octave up since the '+': five quarters of 96 pulses.
  EXPECT_EQ(notes[4].key, 76);
  EXPECT_EQ(notes[4].off - notes[4].on, 5 * 96);
}

TEST(MusicXmlSink, WordsUnderTheMelodyWithTheirSyllabic) {
  Outputs out = compileAndPlay(kTune);
  std::vector<std::string> sung;
  for (const XmlNode* measure : melodyPart(out)->all("measure")) {
    for (const XmlNode* note : measure->all("note")) {
      for (const XmlNode* lyric : note->all("lyric")) {
        sung.push_back(lyric->textOf("text") + "/" + lyric->textOf("syllabic") +
                       (lyric->child("extend") != nullptr ? "_" : ""));
      }
    }
  }
  EXPECT_EQ(sung, (std::vector<std::string>{"A/begin", "ma/middle", "zing/end_", "grace/single",
                                            "how/single", "sweet/single"}));
}

}  // namespace
}  // namespace kztr
