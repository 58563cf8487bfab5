// The notation beyond the plain language as the player's outputs write it: a score compiled
// and played in memory, its MusicXML file read back by the tests' own reader and its MIDI
// file by the tests' own SMF reader. Chord kinds with their bass and added degrees, a pickup
// measure, a minor key, notes tied over the bar line and the words under the melody. Then the
// sink fed event by event: the score does not depend on where the blocks end or where the
// events wait, and what only the end of the piece tells (which voices play, their keys, the
// first part) is written where it belongs.
#include "musicxml/musicxml_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics.h"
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

// ---- Fed event by event -------------------------------------------------------------------

constexpr int kBar = 4 * kQuarterTicks;

// A piece of `bars` 4/4 bars, flushed after every `barsPerBlock` of them: a melody with words
// whose last note of each bar is held into the next, a chord voice, drums, a bass, a tempo
// change, a key change half way and a chord symbol in every bar.
void playLong(Sink& sink, int bars, int barsPerBlock) {
  sink.pieceStart(PieceStartEvent{"Long", 1});
  sink.meter(MeterEvent{0, 4, 4});
  for (int voice : {1, 6, 11}) sink.key(KeyEvent{voice, 0, 5, 0, false});
  sink.setting(SettingEvent{1, 0, 'I', 41});
  for (int b = 0; b < bars; ++b) {
    const EventTick at = EventTick{b} * kBar;
    sink.bar(BarEvent{b, at, kBar, false});
    if (b == bars / 2) {
      sink.tempo(TempoEvent{at, 90});
      for (int voice : {1, 6, 11}) sink.key(KeyEvent{voice, at, 12, 2, b % 2 == 1});
    }
    ChordEvent chord;
    chord.bar = b;
    chord.tick = at + (b % 3) * kQuarterTicks;
    chord.rootStep = "CDEFGAB"[b % 7];
    chord.type = static_cast<uint8_t>(b % 4);
    sink.chord(chord);
    for (int q = 0; q < 4; ++q) {
      const EventTick start = at + q * kQuarterTicks;
      // The last quarter of every third bar is held over the bar line.
      const EventTick length = q == 3 && b % 3 == 0 ? 2 * kQuarterTicks : kQuarterTicks;
      const std::string word = "la" + std::to_string(b);
      sink.lyric(LyricEvent{1, start, word, q == 0 ? 'b' : 'e', 1, false});
      sink.note(NoteEvent{1, 1, start, length, 60 + (b + q) % 12, 90});
      sink.note(NoteEvent{10, 10, start, kQuarterTicks / 2, q % 2 == 0 ? 36 : 42, 80});
    }
    for (int pitch : {48, 52, 55}) sink.note(NoteEvent{6, 6, at, kBar, pitch + b % 5, 70});
    sink.note(NoteEvent{11, 11, at, kBar / 2, 36 + b % 7, 80});
    if ((b + 1) % barsPerBlock == 0 || b + 1 == bars) sink.flush(FlushEvent{at + kBar});
  }
}

// A spool that hands back what it keeps a few bytes at a time.
class TrickleSpool : public Spool {
 public:
  bool append(std::string_view bytes) override { return kept_->append(bytes); }
  uint64_t size() const override { return kept_->size(); }
  bool copyTo(OutputFile& out) override { return kept_->copyTo(out); }
  bool rewind() override { return kept_->rewind(); }
  std::size_t read(char* buffer, std::size_t size) override {
    return kept_->read(buffer, std::min<std::size_t>(size, 5));
  }

 private:
  std::unique_ptr<Spool> kept_ = memorySpool();
};

TEST(MusicXmlSink, TheScoreIsTheSameWhateverItsBlocksAndSpools) {
  const int bars = 1500;  // enough notes for the melody's records to go to its spool
  MusicXmlSink whole;
  playLong(whole, bars, bars);
  whole.pieceEnd(PieceEndEvent{EventTick{bars} * kBar});
  XmlNode score;
  ASSERT_EQ(test::XmlReader(whole.bytes()).read(score), "");
  std::vector<const XmlNode*> parts = score.all("part");
  ASSERT_EQ(parts.size(), 4u);
  for (const XmlNode* part : parts) EXPECT_EQ(part->all("measure").size(), std::size_t{bars});
  EXPECT_EQ(whole.summary().chords, bars);
  // Every melody note to the last has its word, and each one held over a bar line its tie.
  int words = 0;
  int ties = 0;
  for (const XmlNode* measure : parts[0]->all("measure")) {
    for (const XmlNode* note : measure->all("note")) {
      words += static_cast<int>(note->all("lyric").size());
      for (const XmlNode* tie : note->all("tie")) ties += tie->attribute("type") == "start" ? 1 : 0;
    }
  }
  EXPECT_EQ(words, 4 * bars);
  EXPECT_EQ(ties, bars / 3);

  MemoryFileSystem files;
  struct Case {
    const char* what;
    SpoolMaker spools;
    int barsPerBlock;
  };
  const Case cases[] = {
      {"in memory, a block a bar", memorySpool, 1},
      {"in scratch files, three bars a block", [&] { return scratchSpool(files); }, 3},
      {"read back a few bytes at a time", [] { return std::make_unique<TrickleSpool>(); }, 7},
  };
  for (const Case& c : cases) {
    MusicXmlSink sink(c.spools);
    playLong(sink, bars, c.barsPerBlock);
    sink.pieceEnd(PieceEndEvent{EventTick{bars} * kBar});
    EXPECT_EQ(sink.bytes(), whole.bytes()) << c.what;
    EXPECT_EQ(sink.summary().chords, whole.summary().chords) << c.what;
  }
}

TEST(MusicXmlSink, ASpoolThatCannotBeMadeFailsTheScore) {
  MusicXmlSink sink([] { return std::unique_ptr<Spool>(); });
  playLong(sink, 600, 1);
  sink.endPiece(PieceEndEvent{600 * kBar});
  StringOutput out;
  EXPECT_FALSE(sink.writeTo(out));
}

// What only the rest of the piece tells: the melody that plays from the second bar is still
// the first part, with the tempo and the chord symbols from the first bar on; the chord
// voices are one part in the key and on the channel of M6, which plays only in the last bar;
// the drums struck in the last bar are instruments of the drum part from the start.
TEST(MusicXmlSink, WhatTheEndOfThePieceTellsIsWrittenWhereItBelongs) {
  MusicXmlSink sink(memorySpool);
  sink.pieceStart(PieceStartEvent{"", 1});
  sink.tempo(TempoEvent{0, 100});
  sink.key(KeyEvent{6, 0, 7, 2, false});
  sink.key(KeyEvent{7, 0, 10, -1, false});
  ChordEvent chord;
  chord.rootStep = 'D';
  for (int b = 0; b < 3; ++b) {
    const EventTick at = EventTick{b} * kBar;
    sink.bar(BarEvent{b, at, kBar, false});
    chord.bar = b;
    chord.tick = at;
    sink.chord(chord);
    if (b == 1) sink.note(NoteEvent{1, 1, at, kBar, 62, 90});
    if (b == 2) sink.note(NoteEvent{6, 6, at, kBar, 50, 70});
    sink.note(NoteEvent{7, 7, at, kBar, 57, 70});
    sink.note(NoteEvent{10, 10, at, kQuarterTicks, b == 2 ? 49 : 36, 90});
    sink.flush(FlushEvent{at + kBar});
  }
  sink.pieceEnd(PieceEndEvent{3 * kBar});
  XmlNode score;
  ASSERT_EQ(test::XmlReader(sink.bytes()).read(score), "");
  std::vector<const XmlNode*> listed = score.child("part-list")->all("score-part");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]->textOf("part-name"), "Melody");
  EXPECT_EQ(listed[1]->textOf("part-name"), "Chords");
  EXPECT_EQ(listed[1]->child("midi-instrument")->textOf("midi-channel"), "6");
  EXPECT_EQ(listed[2]->all("score-instrument").size(), 2u);  // bass drum and crash cymbal
  std::vector<const XmlNode*> parts = score.all("part");
  ASSERT_EQ(parts.size(), 3u);
  const XmlNode* melodyStart = parts[0]->child("measure");
  ASSERT_NE(melodyStart->child("direction"), nullptr) << "the tempo";
  EXPECT_EQ(melodyStart->child("direction")->child("sound")->attribute("tempo"), "100");
  EXPECT_EQ(melodyStart->child("harmony")->child("root")->textOf("root-step"), "D");
  EXPECT_EQ(sink.summary().chords, 3);
  for (const XmlNode* part : {parts[1], parts[2]}) {
    EXPECT_EQ(part->child("measure")->child("direction"), nullptr);
    EXPECT_EQ(part->child("measure")->child("harmony"), nullptr);
  }
  const XmlNode* chordKey = parts[1]->child("measure")->child("attributes")->child("key");
  EXPECT_EQ(chordKey->textOf("fifths"), "2");
  std::vector<const XmlNode*> drumNotes = parts[2]->all("measure")[2]->all("note");
  ASSERT_FALSE(drumNotes.empty());
  EXPECT_EQ(drumNotes[0]->child("instrument")->attribute("id"), "P3-I50");
}

}  // namespace
}  // namespace kztr
