#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/text.h"
#include "driver/outputs.h"
#include "driver/run.h"
#include "fuzz/harness.h"
#include "fuzz/play_harness.h"
#include "play_support.h"
#include "smf_reader.h"
#include "tests/support/memory_run.h"
#include "tests/support/process.h"
#include "xml_reader.h"

namespace kztr {
namespace {

using test::musicXmlFile;

using test::XmlNode;

// The MusicXML file of a THM, and the file read back by the tests' own reader.
struct Exported {
  std::string xml;
  XmlNode root;
  MusicXmlSummary summary;
};

Exported exportLines(const std::vector<std::string>& lines) {
  PlayScore score;
  readThm(test::thmText(lines), score);
  placeBars(score);
  Performance perf = performScore(score);
  Exported e;
  e.xml = musicXmlFile(score, perf, chordChanges(score), e.summary);
  EXPECT_EQ(test::XmlReader(e.xml).read(e.root), "") << e.xml;
  return e;
}

const XmlNode* partNamed(const Exported& e, const std::string& name) {
  const XmlNode* list = e.root.child("part-list");
  if (list == nullptr) return nullptr;
  for (const XmlNode* scorePart : list->all("score-part")) {
    if (scorePart->textOf("part-name") != name) continue;
    for (const XmlNode* part : e.root.all("part")) {
      if (part->attribute("id") == scorePart->attribute("id")) return part;
    }
  }
  return nullptr;
}

const XmlNode* measureOf(const Exported& e, const std::string& part, std::size_t number) {
  const XmlNode* found = partNamed(e, part);
  if (found == nullptr) return nullptr;
  std::vector<const XmlNode*> measures = found->all("measure");
  return number - 1 < measures.size() ? measures[number - 1] : nullptr;
}

std::string alterSign(const std::string& alter) {
  if (alter == "1") return "#";
  if (alter == "2") return "##";
  if (alter == "-1") return "b";
  if (alter == "-2") return "bb";
  return alter;
}

// A <note> in a few words: "+" when it joins a chord, its pitch (or "rest", or the drum's
// place on the staff), its duration, type and dots, then its marks.
std::string describeNote(const XmlNode& note) {
  std::string text = note.child("chord") != nullptr ? "+" : "";
  if (const XmlNode* pitch = note.child("pitch")) {
    text += pitch->textOf("step") + alterSign(pitch->textOf("alter")) + pitch->textOf("octave");
  } else if (const XmlNode* drum = note.child("unpitched")) {
    text += "drum " + drum->textOf("display-step") + drum->textOf("display-octave");
  } else {
    text += note.child("rest")->attribute("measure") == "yes" ? "measure rest" : "rest";
  }
  text += " " + note.textOf("duration");
  if (note.child("type") != nullptr) text += " " + note.textOf("type");
  for (std::size_t i = 0; i < note.all("dot").size(); ++i) text += ".";
  if (const XmlNode* modified = note.child("time-modification")) {
    text += " " + modified->textOf("actual-notes") + ":" + modified->textOf("normal-notes");
  }
  for (const XmlNode* tie : note.all("tie")) text += " tie-" + tie->attribute("type");
  if (const XmlNode* notations = note.child("notations")) {
    for (const XmlNode* tuplet : notations->all("tuplet")) {
      text += tuplet->attribute("type") == "start" ? " [" : " ]";
    }
  }
  if (note.child("accidental") != nullptr) text += " " + note.textOf("accidental");
  if (note.child("notehead") != nullptr) text += " " + note.textOf("notehead");
  if (const XmlNode* instrument = note.child("instrument"))
    text += " " + instrument->attribute("id");
  if (!note.attribute("dynamics").empty()) text += " dynamics " + note.attribute("dynamics");
  if (note.textOf("voice") != "1") text += " voice " + note.textOf("voice");
  return text;
}

std::vector<std::string> notesOf(const XmlNode* measure) {
  std::vector<std::string> notes;
  if (measure == nullptr) return {"no such measure"};
  for (const XmlNode* note : measure->all("note")) notes.push_back(describeNote(*note));
  return notes;
}

TEST(MusicXmlFile, BarsBecomeNotesOfEachVoiceKind) {
  struct Case {
    const char* what;
    std::vector<std::string> thm;
    std::string part;
    std::size_t measure;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"quarters, dots, an eighth and a held half",
       {"M1| 5. 6/ 1- |"},
       "Melody",
       1,
       {"G4 36 quarter.", "A4 12 eighth", "C4 48 half"}},
      {"a note that fits no value where it stands is tied at the beat",
       {"M1| 1/ 2 - 3/ 4 |"},
       "Melody",
       1,
       {"C4 12 eighth", "D4 12 eighth tie-start", "D4 36 quarter. tie-stop", "E4 12 eighth",
        "F4 24 quarter"}},
      {"an eighth and a dotted quarter that ends on a beat stay single values",
       {"M1| 1/ 2. 3 4 |"},
       "Melody",
       1,
       {"C4 12 eighth", "D4 36 quarter.", "E4 24 quarter", "F4 24 quarter"}},
      {"quarter and eighth triplets, bracketed",
       {"M1| 123T 456T/ 7 |"},
       "Melody",
       1,
       {"C4 16 quarter 3:2 [", "D4 16 quarter 3:2", "E4 16 quarter 3:2 ]", "F4 8 eighth 3:2 [",
        "G4 8 eighth 3:2", "A4 8 eighth 3:2 ]", "B4 24 quarter"}},
      {"eighth triplets on the second beat of three",
       {"M1|[T=3/4] 1 123T/ 4 |"},
       "Melody",
       1,
       {"C4 24 quarter", "C4 8 eighth 3:2 [", "D4 8 eighth 3:2", "E4 8 eighth 3:2 ]",
        "F4 24 quarter"}},
      {"quarter triplets from the second beat",
       {"M1| 1 123T 4 | 5 - - 6 |"},
       "Melody",
       1,
       {"C4 24 quarter", "C4 16 quarter 3:2 [", "D4 16 quarter 3:2", "E4 16 quarter 3:2 ]",
        "F4 24 quarter"}},
      {"rests, and W X Y in silence, as rests on the beats",
       {"M1| 1 0 W 2/ 3/ |"},
       "Melody",
       1,
       {"C4 24 quarter", "rest 24 quarter", "rest 24 quarter", "D4 12 eighth", "E4 12 eighth"}},
      {"a bar shorter than its slot ends in rests; a voice without notes there rests",
       {"M1| 1 2 3 4 | 1 2 3 4 |", "M2| 5 6 | 0 0 0 0 |"},
       "Voice 2",
       1,
       {"G4 24 quarter", "A4 24 quarter", "rest 48 half"}},
      {"a measure without notes is one measure rest",
       {"M1| 1 2 3 4 | 1 2 3 4 |", "M2| 5 6 | 0 0 0 0 |"},
       "Voice 2",
       2,
       {"measure rest 96"}},
      {"pitches spelled in a flat key, accidentals only where the measure needs them",
       {"M1|[1=E@] 1 #4 @7 7 |"},
       "Melody",
       1,
       {"Eb4 24 quarter", "A4 24 quarter natural", "Db5 24 quarter flat", "D5 24 quarter natural"}},
      {"in a sharp key sharps, and a natural where a sharp would need two",
       {"M1|[1=A] 1 #4 @7 5 |"},
       "Melody",
       1,
       {"A4 24 quarter", "D#5 24 quarter sharp", "G5 24 quarter natural", "E5 24 quarter"}},
      {"in C the usual names of the notes between the degrees",
       {"M1| #1 @3 #4 #5 @7 | 1 |"},
       "Melody",
       1,
       {"C#4 24 quarter sharp", "Eb4 24 quarter flat", "F#4 24 quarter sharp",
        "G#4 24 quarter sharp", "Bb4 24 quarter flat"}},
      {"the chord voices: notes that sound together as one chord, lowest first",
       {"M1| 1 2 3 4 |", "M6|1 1|", "M7|3 3|", "M8|5 5|", "M9|+1 1|"},
       "Chords",
       1,
       {"C3 24 quarter", "+E3 24 quarter", "+G3 24 quarter", "+C4 24 quarter", "C3 24 quarter",
        "+E3 24 quarter", "+G3 24 quarter", "+C4 24 quarter", "rest 48 half"}},
      {"chord voices of different rhythms in voices of their own",
       {"M1| 1 2 3 4 |", "M6|1 - 1 1|", "M7|3 3 3 3|"},
       "Chords",
       1,
       {"C3 48 half", "C3 24 quarter", "+E3 24 quarter", "C3 24 quarter", "+E3 24 quarter",
        "E3 24 quarter voice 2", "E3 24 quarter voice 2", "rest 48 half voice 2"}},
      {"drums: their place on the staff, heads, instruments and soft strokes",
       {"M1| 1 2 3 4 |", "M10|1 3 x 4/ 7/|"},
       "Drums",
       1,
       {"drum F4 24 quarter P2-I37 dynamics 111", "drum G5 24 quarter x P2-I43 dynamics 111",
        "drum G5 24 quarter x P2-I43 dynamics 71", "drum G5 12 eighth circle-x P2-I47 dynamics 111",
        "drum A5 12 eighth x P2-I50 dynamics 111"}},
      {"the bass lines, an octave apart",
       {"M1| 1 2 3 4 |", "M11|1 5 |", "M12|1 5 |"},
       "Bass 2",
       1,
       {"C2 24 quarter", "G2 24 quarter", "rest 48 half"}},
  };
  for (const Case& c : cases) {
    Exported e = exportLines(c.thm);
    EXPECT_EQ(notesOf(measureOf(e, c.part, c.measure)), c.notes) << c.what;
  }
}

// A <harmony> in a few words: where it stands in the measure (the notes before it and its
// offset), its root and its kind.
std::vector<std::string> harmoniesOf(const XmlNode* measure) {
  std::vector<std::string> harmonies;
  if (measure == nullptr) return {"no such measure"};
  int at = 0;
  for (const XmlNode& child : measure->children) {
    if (child.name == "note" && child.child("chord") == nullptr) {
      at += std::stoi(child.textOf("duration"));
    }
    if (child.name != "harmony") continue;
    int offset = child.child("offset") != nullptr ? std::stoi(child.textOf("offset")) : 0;
    const XmlNode* root = child.child("root");
    harmonies.push_back(std::to_string(at + offset) + " " + root->textOf("root-step") +
                        alterSign(root->textOf("root-alter")) + " " + child.textOf("kind"));
  }
  return harmonies;
}

TEST(MusicXmlFile, ChordSymbolsBecomeHarmonyAboveTheMelody) {
  struct Case {
    std::vector<std::string> thm;
    std::vector<std::string> harmonies;  // of the first measure
  };
  const Case cases[] = {
      {{"M1| 1 2 3 4 |", "A| C |"}, {"0 C major"}},
      {{"M1| 1 2 3 4 |", "A| Am F#M |"}, {"0 A minor", "24 F# minor"}},
      {{"M1| 1 2 3 4 |", "A| CS DN EI FU |"},
       {"0 C dominant", "24 D minor-seventh", "48 E diminished", "72 F augmented"}},
      {{"M1| 1 2 3 4 |", "A| B@ G# |"}, {"0 Bb major", "24 G# major"}},
      {{"M1| 1 2 3 4 |", "A| C C G |"}, {"0 C major", "48 G major"}},
      {{"M1| 1 - - - |", "A| C G |"}, {"0 C major", "24 G major"}},
      {{"M1|[1=E@] 1 2 3 4 |", "AR| 1 5S 4 7@ |"},
       {"0 Eb major", "24 Bb dominant", "48 Ab major", "72 Db major"}},
      {{"M1|[1=F#] 1 2 3 4 |", "AR| 4 7 #4 |"}, {"0 B major", "24 E# major", "48 B# major"}},
  };
  for (const Case& c : cases) {
    Exported e = exportLines(c.thm);
    EXPECT_EQ(harmoniesOf(measureOf(e, "Melody", 1)), c.harmonies) << c.thm[1];
    EXPECT_EQ(e.summary.chords, static_cast<int>(c.harmonies.size())) << c.thm[1];
  }
}

TEST(MusicXmlFile, HarmonyStandsOnTheMelodyEvenWhenItIsNotTheFirstPart) {
  Exported e = exportLines({"M2| 1 2 3 4 |", "M1| 5 |", "A| C G |"});
  EXPECT_EQ(harmoniesOf(measureOf(e, "Voice 2", 1)), std::vector<std::string>{});
  EXPECT_EQ(harmoniesOf(measureOf(e, "Melody", 1)),
            (std::vector<std::string>{"0 C major", "24 G major"}));
}

TEST(MusicXmlFile, PartsTitleKeysMetersTempoAndBarLines) {
  Exported e = exportLines({
      "Tom & Jerry <live>",
      "M1|[S=90,T=3/4,1=G,I=74] 1 2 3 |[1=D@,S=120] 1 2 3 |[T=6/8] 1/ 2/ 3/ 4/ 5/ 6/ |",
      "M2| 1 |",
      "M6|1|",
      "M9|1|",
      "M10|[V=127,P=0]%|1|",
      "M11|1|",
      "M12|_1|",
  });
  EXPECT_EQ(e.root.name, "score-partwise");
  EXPECT_EQ(e.root.attribute("version"), "4.0");
  EXPECT_EQ(e.root.child("work")->textOf("work-title"), "Tom & Jerry <live>");
  EXPECT_NE(e.xml.find("Tom &amp; Jerry &lt;live&gt;"), std::string::npos);

  std::vector<std::string> parts;
  for (const XmlNode* part : e.root.child("part-list")->all("score-part")) {
    const XmlNode* midi = part->child("midi-instrument");
    parts.push_back(part->attribute("id") + " " + part->textOf("part-name") + " channel " +
                    midi->textOf("midi-channel") + " program " + midi->textOf("midi-program") +
                    " volume " + midi->textOf("volume") + " pan " + midi->textOf("pan"));
  }
  const std::vector<std::string> expected = {
      "P1 Melody channel 1 program 74 volume 78 pan 0",
      "P2 Voice 2 channel 2 program 1 volume 78 pan 0",
      "P3 Chords channel 6 program 49 volume 78 pan 0",
      "P4 Drums channel 10 program 1 volume 100 pan -90",
      "P5 Bass channel 11 program 33 volume 78 pan 0",
      "P6 Bass 2 channel 12 program 34 volume 78 pan 0",
  };
  EXPECT_EQ(parts, expected);
  EXPECT_EQ(e.summary.parts, 6);
  EXPECT_EQ(e.summary.measures, 3);
  EXPECT_EQ(notesOf(measureOf(e, "Chords", 1)),
            (std::vector<std::string>{"G3 24 quarter", "rest 24 quarter", "rest 24 quarter"}))
      << "in the key of the master, two voices on one pitch one note, rests on the beats";

  const XmlNode* first = measureOf(e, "Melody", 1);
  const XmlNode* attributes = first->child("attributes");
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->textOf("divisions"), "24");
  EXPECT_EQ(attributes->child("key")->textOf("fifths"), "1");
  EXPECT_EQ(attributes->child("time")->textOf("beats"), "3");
  EXPECT_EQ(attributes->child("time")->textOf("beat-type"), "4");
  EXPECT_EQ(attributes->child("clef")->textOf("sign"), "G");
  const XmlNode* tempo = first->child("direction");
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo->child("direction-type")->child("metronome")->textOf("per-minute"), "90");
  EXPECT_EQ(tempo->child("sound")->attribute("tempo"), "90");
  EXPECT_EQ(measureOf(e, "Voice 2", 1)->child("direction"), nullptr) << "tempo on the first part";

  const XmlNode* second = measureOf(e, "Melody", 2);
  EXPECT_EQ(second->child("attributes")->child("key")->textOf("fifths"), "-5");
  EXPECT_EQ(second->child("attributes")->child("time"), nullptr);
  EXPECT_EQ(second->child("direction")->child("sound")->attribute("tempo"), "120");
  const XmlNode* third = measureOf(e, "Melody", 3);
  EXPECT_EQ(third->child("attributes")->child("key"), nullptr);
  EXPECT_EQ(third->child("attributes")->child("time")->textOf("beats"), "6");
  EXPECT_EQ(third->child("barline")->textOf("bar-style"), "light-heavy");
  EXPECT_EQ(measureOf(e, "Drums", 1)->child("attributes")->child("clef")->textOf("sign"),
            "percussion");
  EXPECT_EQ(measureOf(e, "Drums", 1)->child("attributes")->child("key"), nullptr);
  EXPECT_EQ(measureOf(e, "Bass", 1)->child("attributes")->child("clef")->textOf("sign"), "F");
  const XmlNode* low = measureOf(e, "Bass 2", 1)->child("attributes")->child("clef");
  EXPECT_EQ(low->textOf("sign") + low->textOf("clef-octave-change"), "F-1");
}

TEST(MusicXmlFile, APieceWithoutNotesIsStillAScore) {
  for (const std::vector<std::string>& thm :
       std::vector<std::vector<std::string>>{{}, {"Only words"}, {"M1| 0 0 |"}, {"M1|[T=3/4]%|"}}) {
    Exported e = exportLines(thm);
    ASSERT_NE(partNamed(e, "Melody"), nullptr);
    EXPECT_EQ(partNamed(e, "Melody")->all("measure").size(), 1u);
  }
}

// ---- Every example and fuzz input, read by XML parsers and by a notation program ---------

namespace fs = std::filesystem;

const fs::path kSource = KZTR_SOURCE_DIR;

using test::onPath;
using test::slurp;

bool hasExtension(const fs::path& path, const std::string& extension) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = lowerAscii(c);
  return ext == extension;
}

// A song of the songbook compiled in memory with --midi --musicxml.
struct Song {
  std::string name;
  std::string midi;
  std::string musicXml;
};

// Every tune of examples/, with the library styles of styles/ beside it.
std::vector<Song> songbook() {
  MemoryFileSystem files;
  for (const auto& entry : fs::directory_iterator(kSource / "styles")) {
    if (hasExtension(entry.path(), ".bcd")) {
      files.files[entry.path().filename().string()] = slurp(entry.path());
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSource / "examples")) {
    if (!hasExtension(entry.path(), ".kzt")) continue;
    files.files[entry.path().filename().string()] = slurp(entry.path());
    names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<Song> songs;
  for (const std::string& name : names) {
    const char* args[] = {"kztr", "--midi", "--musicxml", name.c_str()};
    files.standardOut.clear();
    EXPECT_EQ(runCompiler(4, args, files), 0) << name << "\n" << files.standardOut;
    songs.push_back(Song{name, files.files[name + ".MID"], files.files[name + ".musicxml"]});
  }
  return songs;
}

// Values, ties, triplets, rests, spelling, voices and drums that the songbook may not hold,
// in bars of the right lengths, played with --play.
constexpr const char* kRhythms =
    "Rhythms and keys\n"
    "M1|[S=100,1=E@] 1/ 2 - 3/ 4 | 5. 6/ 1- | 123T 456T/ 7 | 1 0 W 2/ 3/ |\n"
    "M2| 1 - - - | 0 0 0 0 | 5 6 | #4 @7 7 1 |\n"
    "M6|1 - 1 1|3333|5555|1111|\n"
    "M7|3 3 3 3|5 5- |7777|3333|\n"
    "M10|1 3 x 4/ 7/|1234|567W|XYxy|\n"
    "M11|1 5 1 5|1 - 5 -|1515|1/ 5/ 1 5 1|\n"
    "M12|_1 5 1 5|1 5 1 5|1 5 1 5|1 5 1 5|\n"
    "\n"
    "M1|[T=3/4,1=A] 1 123T/ 4 | 1 123T | #4 @7 5 | 1. 2/ 3 |[T=6/8,1=F#] 1. 2/ 3/ 4/ |"
    " 1/ 2. 3/ 4/ 5/ |\n"
    "M2| 1 2 3 | 1 - - | 1 2 3 | 1 2 3 | 1/ 2/ 3/ 4/ 5/ 6/ | 1. 2. |\n";

Song rhythms() {
  MemoryFileSystem files;
  files.files["RHYTHMS.THM"] = kRhythms;
  const char* args[] = {"kztr", "--play", "rhythms", "--midi", "--musicxml"};
  EXPECT_EQ(runCompiler(5, args, files), 0) << files.standardOut;
  EXPECT_EQ(files.standardOut.find("Line"), std::string::npos) << files.standardOut;
  return Song{"rhythms", files.files["rhythms.MID"], files.files["rhythms.musicxml"]};
}

// The MusicXML file of a THM played in memory, or "" when none was written.
std::string playedScore(const std::string& thm, const std::string& chordsFrom = "") {
  MemoryFileSystem files;
  files.files["T.THM"] = thm;
  files.files["S.KZT"] = chordsFrom;
  test::MemoryRun run;
  PlayOutputs outputs{"", "t.musicxml", chordsFrom.empty() ? "" : "S.KZT"};
  run.fs.files = files.files;
  playThm(run.st, "T.THM", outputs);
  return run.file("t.musicxml");
}

// The MusicXML files of the fuzzers' inputs: each input of the player's fuzzer played; each
// score of the compiler's fuzzer played as a THM, and compiled with its styles (when the
// compiling ends with "Job done."). Inputs are taken as given, not repeated to their big
// sizes as the replay of the seeds does: a score of millions of tied notes holds nothing
// that its first bars do not.
std::vector<std::pair<std::string, std::string>> fuzzScores() {
  std::vector<std::pair<std::string, std::string>> scores;
  auto add = [&](const std::string& name, const std::string& xml) {
    if (!xml.empty()) scores.emplace_back(name, xml);
  };
  for (const char* folder : {"play/corpus", "play/regressions"}) {
    for (const auto& entry : fs::directory_iterator(kSource / "fuzz" / folder)) {
      if (entry.path().filename().string()[0] == '.') continue;
      std::string bytes = slurp(entry.path());
      if (!bytes.empty()) bytes[0] = static_cast<char>(bytes[0] & ~fuzz::kPlaySizeMask);
      fuzz::PlayInput input =
          fuzz::splitPlayInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      add(entry.path().filename().string(), playedScore(input.thm));
    }
  }
  for (const char* folder : {"corpus", "regressions"}) {
    for (const auto& entry : fs::directory_iterator(kSource / "fuzz" / folder)) {
      if (entry.path().filename().string()[0] == '.') continue;
      std::string bytes = slurp(entry.path());
      if (bytes.size() > 2 && std::string_view(bytes).substr(2).starts_with(fuzz::kManyLinesMark)) {
        bytes.erase(2, fuzz::kManyLinesMark.size());
      }
      fuzz::Input input =
          fuzz::splitInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      add(entry.path().filename().string() + " played", playedScore(input.score, input.score));
      MemoryFileSystem files;
      files.files["S.KZT"] = input.score;
      files.files["A.BCD"] = input.styleA;
      files.files["B.BCD"] = input.styleB;
      const char* compile[] = {"kztr", "--musicxml", "s"};
      runCompiler(3, compile, files);
      add(entry.path().filename().string() + " compiled", files.files["s.musicxml"]);
    }
  }
  return scores;
}

// The instruments that notes and instrument changes name, as "part instrument", and those
// that the part list declares.
void instrumentsOf(const XmlNode& node, std::set<std::string>& named,
                   std::set<std::string>& declared, const std::string& part = "") {
  std::string here = node.name == "part" || node.name == "score-part" ? node.attribute("id") : part;
  if (node.name == "score-instrument") declared.insert(here + " " + node.attribute("id"));
  if (node.name == "instrument" || (node.name == "midi-instrument" && part != "")) {
    named.insert(here + " " + node.attribute("id"));
  }
  for (const XmlNode& child : node.children) instrumentsOf(child, named, declared, here);
}

TEST(MusicXmlReaders, EveryExampleAndFuzzInputIsWellFormedToTheTestsReader) {
  std::vector<std::pair<std::string, std::string>> files = fuzzScores();
  for (const Song& song : songbook()) files.emplace_back(song.name, song.musicXml);
  EXPECT_GT(files.size(), 20u);
  // Instrument changes in the middle, of a drum part too.
  Exported changes = exportLines({"M1| 1 2 3 4 |[I=20] 1 2 |", "M10| 1 2 3 4 |[I=26] 4 5 |"});
  files.emplace_back("instrument changes", changes.xml);
  for (const auto& [name, xml] : files) {
    XmlNode root;
    EXPECT_EQ(test::XmlReader(xml).read(root), "") << name;
    EXPECT_EQ(root.name, "score-partwise") << name;
    std::set<std::string> named;
    std::set<std::string> declared;
    instrumentsOf(root, named, declared);
    for (const std::string& instrument : named) {
      EXPECT_EQ(declared.count(instrument), 1u) << name << ": " << instrument << " not declared";
    }
  }
  EXPECT_NE(changes.xml.find("<midi-program>26</midi-program>"), std::string::npos);
}

TEST(MusicXmlReaders, EveryExampleAndFuzzInputIsWellFormedToXmllint) {
  if (!onPath("xmllint"))
    GTEST_SKIP() << "xmllint is not installed (apt-get install libxml2-utils)";
  test::TempFolder folder("kztr-musicxml");
  std::vector<std::pair<std::string, std::string>> files = fuzzScores();
  for (const Song& song : songbook()) files.emplace_back(song.name, song.musicXml);
  std::vector<std::string> args = {"--noout", "--nonet"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string name = std::to_string(i) + ".musicxml";
    test::spit(folder.dir / name, files[i].second);
    args.push_back(name);
  }
  test::ProcessResult lint = test::runProgram("xmllint", args, folder.dir);
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

// A note as the MIDI files tell it, in ticks of 24 to a quarter.
struct HeardNote {
  int start = 0;
  int length = 0;
  int pitch = 0;
  bool operator<(const HeardNote& o) const {
    return std::tie(start, pitch, length) < std::tie(o.start, o.pitch, o.length);
  }
  bool operator==(const HeardNote&) const = default;
};

std::string describe(const std::vector<HeardNote>& notes) {
  std::string text;
  for (const HeardNote& n : notes) {
    text += std::to_string(n.start) + "+" + std::to_string(n.length) + ":" +
            std::to_string(n.pitch) + " ";
  }
  return text;
}

int toTicks(int pulses, int division) {
  return (pulses * kQuarterTicks + division / 2) / division;
}

// The notes of each track that has some, with the track's name.
std::vector<std::pair<std::string, std::vector<HeardNote>>> heard(const std::string& bytes) {
  test::SmfFile file;
  EXPECT_EQ(test::SmfReader(bytes).read(file), "");
  std::vector<std::pair<std::string, std::vector<HeardNote>>> tracks;
  for (const test::SmfTrack& track : file.tracks) {
    std::string name;
    std::map<std::pair<int, int>, std::vector<int>> sounding;  // by channel and pitch
    std::vector<HeardNote> notes;
    for (const test::SmfEvent& e : track.events) {
      if (e.meta == 0x03) name = e.data;
      int kind = e.status & 0xF0;
      if (kind != 0x80 && kind != 0x90) continue;
      auto key = std::make_pair(e.status & 0x0F, test::dataByte(e, 0));
      if (kind == 0x90 && test::dataByte(e, 1) > 0) {
        sounding[key].push_back(e.pulse);
        continue;
      }
      if (sounding[key].empty()) continue;
      int start = sounding[key].front();
      sounding[key].erase(sounding[key].begin());
      int on = toTicks(start, file.division);
      notes.push_back(HeardNote{on, toTicks(e.pulse, file.division) - on, key.second});
    }
    if (notes.empty()) continue;
    std::sort(notes.begin(), notes.end());
    tracks.emplace_back(name, std::move(notes));
  }
  return tracks;
}

// Our tracks as the parts of the score: the four chord voices are one part, where two of
// them on one pitch at once sound as one note.
std::vector<std::vector<HeardNote>> byPart(
    const std::vector<std::pair<std::string, std::vector<HeardNote>>>& tracks) {
  std::vector<std::vector<HeardNote>> parts;
  bool chords = false;
  for (const auto& [name, notes] : tracks) {
    bool chord = name == "M6" || name == "M7" || name == "M8" || name == "M9";
    if (!(chord && chords)) parts.emplace_back();
    std::vector<HeardNote>& part = parts.back();
    part.insert(part.end(), notes.begin(), notes.end());
    std::sort(part.begin(), part.end());
    part.erase(std::unique(part.begin(), part.end()), part.end());
    chords = chord;
  }
  return parts;
}

// What MuseScore prints when it cannot take a file as it stands.
bool complains(const std::string& line) {
  for (const char* sign : {"rror", "nvalid", "not valid", "tuplet", "cannot", "nknown"}) {
    if (line.find(sign) != std::string::npos) return true;
  }
  return false;
}

TEST(MusicXmlReaders, MuseScoreOpensEverySongAndPlaysOurNotes) {
  if (!onPath("mscore3"))
    GTEST_SKIP() << "MuseScore 3 is not installed (apt-get install musescore3)";
  test::TempFolder folder("kztr-musicxml");
  std::vector<Song> songs = songbook();
  ASSERT_FALSE(songs.empty());
  songs.push_back(rhythms());
  // One run of MuseScore converts every song to a PDF and a MIDI file.
  std::string job = "[";
  for (const Song& song : songs) {
    test::spit(folder.dir / (song.name + ".musicxml"), song.musicXml);
    if (job.size() > 1) job += ",";
    job += "{\"in\": \"" + song.name + ".musicxml\", \"out\": [\"" + song.name + ".pdf\", \"" +
           song.name + ".mid\"]}";
  }
  test::spit(folder.dir / "job.json", job + "]");
  // MuseScore keeps its settings in the test's folder, whatever the user's are.
  test::ProcessResult mscore =
      test::runProgram("env",
                       {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder.dir.string(),
                        "mscore3", "-j", "job.json"},
                       folder.dir);
  std::string said = mscore.out + mscore.err;
  ASSERT_EQ(mscore.status, 0) << said;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) EXPECT_FALSE(complains(line)) << line;

  for (const Song& song : songs) {
    EXPECT_GT(fs::file_size(folder.dir / (song.name + ".pdf")), 0u) << song.name;
    std::vector<std::vector<HeardNote>> ours = byPart(heard(song.midi));
    std::vector<std::vector<HeardNote>> theirs;
    for (auto& [name, notes] : heard(slurp(folder.dir / (song.name + ".mid")))) {
      theirs.push_back(std::move(notes));
    }
    ASSERT_EQ(theirs.size(), ours.size()) << song.name << ": parts with notes";
    for (std::size_t p = 0; p < ours.size(); ++p) {
      EXPECT_EQ(describe(theirs[p]), describe(ours[p])) << song.name << ", part " << p + 1;
    }
  }
}

}  // namespace
}  // namespace kztr
