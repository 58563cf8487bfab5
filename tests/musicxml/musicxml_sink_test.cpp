// The notation beyond the plain language as the player's outputs write it: a score compiled
// and played in memory, its MusicXML file read back by the tests' own reader and its MIDI
// file by the tests' own SMF reader. Chord kinds with their bass and added degrees, a pickup
// measure, a minor key, notes tied over the bar line and the words under the melody.
#include "musicxml/musicxml_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/play/smf_reader.h"
#include "tests/play/xml_reader.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"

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

// MuseScore reads the songbook's lead-sheet tunes as they are written: it saves each as its own
// score, in which the chord names, the slash basses, the ties, the words, the minor key and
// the pickup measure are counted.
TEST(MusicXmlSink, MuseScoreReadsTheLeadSheetTunesAsWritten) {
  if (!test::onPath("mscore3")) {
    GTEST_SKIP() << "MuseScore 3 is not installed (apt-get install musescore3)";
  }
  namespace fs = std::filesystem;
  const fs::path examples = fs::path(KZTR_SOURCE_DIR) / "examples";
  const fs::path styles = fs::path(KZTR_SOURCE_DIR) / "styles";
  test::TempFolder folder("kztr-leadsheet");
  std::string job = "[";
  for (const char* name : {"harbour", "godrest", "auldlang"}) {
    test::MemoryRun run;
    run.put({{std::string(name) + ".kzt", test::slurp(examples / (std::string(name) + ".kzt"))}});
    for (const auto& entry : fs::directory_iterator(styles)) {
      run.put({{entry.path().filename().string(), test::slurp(entry.path())}});
    }
    ASSERT_EQ(run.run({"--musicxml", name}), 0) << run.printed();
    test::spit(folder.dir / (std::string(name) + ".musicxml"),
               run.file(std::string(name) + ".musicxml"));
    job += std::string(job.size() > 1 ? "," : "") + "{\"in\": \"" + name +
           ".musicxml\", \"out\": \"" + name + ".mscx\"}";
  }
  test::spit(folder.dir / "job.json", job + "]");
  test::ProcessResult mscore =
      test::runProgram("env",
                       {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.dir.string(),
                        "mscore3", "-j", "job.json"},
                       folder.dir);
  ASSERT_EQ(mscore.status, 0) << mscore.out << mscore.err;
  auto count = [](const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                         std::sregex_iterator());
  };
  // In MuseScore's own file a chord name is its root and its suffix, <base> its slash bass,
  // as tonal pitch classes (C 14, E 18, B 19, F 13, B flat 12).
  const std::string harbour = test::slurp(folder.dir / "harbour.mscx");
  EXPECT_EQ(count(harbour, "<name>sus4</name>"), 1);
  EXPECT_EQ(count(harbour, "<name>maj7</name>"), 1);
  EXPECT_EQ(count(harbour, "<name>m7</name>"), 2);
  EXPECT_EQ(count(harbour, "<root>15</root>\\s*<name>7</name>"), 2);  // G7 twice
  EXPECT_EQ(count(harbour, "<base>19</base>"), 1);                    // G/B
  EXPECT_EQ(count(harbour, "<base>18</base>"), 1);                    // C/E
  const std::string godrest = test::slurp(folder.dir / "godrest.mscx");
  EXPECT_EQ(count(godrest, "<mode>minor</mode>"), count(godrest, "<KeySig>"));
  EXPECT_GT(count(godrest, "<KeySig>"), 0);
  // A pickup measure of one beat on each staff (each staff is named twice in the file).
  EXPECT_EQ(count(godrest, "<Measure len=\"1/4\">") * 2, count(godrest, "<Staff id="))
      << "the pickup";
  const std::string auld = test::slurp(folder.dir / "auldlang.mscx");
  EXPECT_EQ(count(auld, "<Lyrics>"), 28);
  EXPECT_EQ(count(auld, "<syllabic>begin</syllabic>"), 5);
  EXPECT_EQ(count(auld, "<Measure len=\"1/4\">") * 2, count(auld, "<Staff id=")) << "the pickup";
}

}  // namespace
}  // namespace kztr
