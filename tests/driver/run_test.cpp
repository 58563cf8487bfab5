#include "driver/run.h"

#include <gtest/gtest.h>

#include "base/files.h"

namespace kztr {
namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome runWith(MemoryFileSystem& fs, std::vector<const char*> args) {
  args.insert(args.begin(), "kztr");
  int status = runCompiler(static_cast<int>(args.size()), args.data(), fs);
  return {status, fs.standardOut};
}

constexpr const char* kPlayerUsage =
    "Enter:\n       KZTR  filename.kzt filename.thm\n       KZTR  --midi filename.kzt "
    "filename.thm\n       KZTR  --musicxml filename.kzt filename.thm\n       KZTR  --play "
    "filename.thm filename.mid\n\n";
constexpr const char* kTune = "M1| 1 2 3 4 |\n";
constexpr const char* kTuneThm =
    "M1| 1 2 3 4 |\nM6|0000|\nM7|0000|\nM8|0000|\nM9|0000|\nM10|0000|\nM11|0000|\nM12|0000|\n";

TEST(RunCompiler, NamesAndTheirLimits) {
  const std::string name75(75, 'n');
  const std::string name76(76, 'n');
  struct Case {
    std::vector<const char*> args;
    std::string output;  // file expected to hold kTuneThm, "" for none
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"song"}, "song.THM", 0, "Reading SONG.KZT... Line #  1\n\n\nJob done.\n"},
      {{"song.txt", "out.dat"}, "out.THM", 0, "Reading SONG.KZT... Line #  1\n\n\nJob done.\n"},
      {{"..\\song"}, "", 1, "Open .KZT error.\n\n\n"},
      {{}, "", 1, "Enter:\n       KZTR  filename.kzt filename.thm\n\n"},
      {{name76.c_str()}, "", 1, "Filename too long.\n"},
      {{name75.c_str()}, "", 1, "Open " + std::string(75, 'N') + ".KZT error.\n\n\n"},
      {{"missing", name76.c_str()}, "", 1, "THM file filename too long.\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = kTune;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, c.status) << o.out;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(fs.files["song.kzt"], kTune);
    EXPECT_EQ(fs.files.size(), c.output.empty() ? 1u : 2u) << o.out;
    if (!c.output.empty()) {
      EXPECT_EQ(fs.files[c.output], kTuneThm);
    }
    EXPECT_NE(fs.banner.find("Version 3.00\n\r"), std::string::npos);
  }
}

TEST(RunCompiler, OutputFaultsLeaveNoFile) {
  struct Case {
    const char* what;
    void (*fault)(MemoryFileSystem&);
    std::string tail;
  };
  const Case cases[] = {
      {"create", [](MemoryFileSystem& fs) { fs.faults.createFails = true; },
       "Error in creating song.THM\n"},
      {"write", [](MemoryFileSystem& fs) { fs.faults.writeFailsAfter = 20; },
       "KZTR fatal error: Write file error."},
      {"close", [](MemoryFileSystem& fs) { fs.faults.closeFails = true; },
       "KZTR fatal error: Write file error."},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = kTune;
    c.fault(fs);
    Outcome o = runWith(fs, {"song"});
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.out, "Reading SONG.KZT... Line #  1\n\n" + c.tail) << c.what;
    EXPECT_EQ(fs.files.count("song.THM"), 0u) << c.what;
    EXPECT_EQ(fs.files["song.kzt"], kTune) << c.what;
  }
}

TEST(RunCompiler, ReportedErrorsRemoveTheOutputWarningsKeepIt) {
  MemoryFileSystem fs;
  fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
  fs.files["WARN.KZT"] = "M1|1 2 3|\n";
  Outcome bad = runWith(fs, {"bad"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Reading BAD.KZT... Line #  2\n\nLine 2 : unknown line ID.\n");
  EXPECT_EQ(fs.files.count("bad.THM"), 0u);
  fs.standardOut.clear();
  Outcome warn = runWith(fs, {"warn"});
  EXPECT_EQ(warn.status, 0);
  EXPECT_EQ(warn.out,
            "Reading WARN.KZT... Line #  1\n\nwarning : Line 1 (bar 1) wrong beat count\n"
            "\nJob done.\n");
  EXPECT_EQ(fs.files.count("warn.THM"), 1u);
}

TEST(RunCompiler, TwoRunsInOneProcessShareNothing) {
  MemoryFileSystem fs;
  fs.files["A.KZT"] = ".xbass\n.xchord\n.xrythm\nM2|[T=3/4]1 2 3|\n";
  fs.files["B.KZT"] = kTune;
  EXPECT_EQ(runWith(fs, {"a"}).status, 0);
  fs.standardOut.clear();
  Outcome second = runWith(fs, {"b"});
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(fs.files["b.THM"], kTuneThm);
}

TEST(RunCompiler, MidiWritesTheMidiFileBesideTheThmAfterJobDone) {
  struct Case {
    std::vector<const char*> args;
    std::string thm;  // file expected to hold kTuneThm
    std::string midi;
  };
  const Case cases[] = {
      {{"--midi", "song"}, "song.THM", "song.MID"},
      {{"--midi", "song.kzt", "out.thm"}, "out.THM", "out.MID"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = kTune;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "Reading SONG.KZT... Line #  1\n\n\nJob done.\n    MIDI file " + c.midi +
                         ": 2 tracks, 4 notes, 0:02\n");
    EXPECT_EQ(fs.files[c.thm], kTuneThm);
    EXPECT_EQ(fs.files[c.midi].substr(0, 4), "MThd");
    EXPECT_EQ(fs.files.size(), 3u);
  }
}

TEST(RunCompiler, MidiAfterAFailedCompileWritesNothing) {
  MemoryFileSystem fs;
  fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
  Outcome o = runWith(fs, {"--midi", "bad"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Reading BAD.KZT... Line #  2\n\nLine 2 : unknown line ID.\n");
  EXPECT_EQ(fs.files.size(), 1u);
}

TEST(RunCompiler, PlayReadsAThmWithoutCompiling) {
  const std::string name76(76, 'n');
  struct Case {
    std::vector<const char*> args;
    int status;
    std::string out;
    std::string midi;  // the file written, "" for none
  };
  const Case cases[] = {
      {{"--play", "song"}, 0, "    MIDI file song.MID: 2 tracks, 4 notes, 0:02\n", "song.MID"},
      {{"--play", "song.thm", "x.mid"},
       0,
       "    MIDI file x.MID: 2 tracks, 4 notes, 0:02\n",
       "x.MID"},
      {{"--play", "none"}, 1, "Open NONE.THM error.\n", ""},
      {{"--play"}, 1, kPlayerUsage, ""},
      {{"--play", name76.c_str()}, 1, "Filename too long.\n", ""},
      {{"--play", "song", name76.c_str()}, 1, "MIDI file filename too long.\n", ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.thm"] = kTuneThm;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, c.status) << o.out;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(fs.files["song.thm"], kTuneThm);
    EXPECT_EQ(fs.files.size(), c.midi.empty() ? 1u : 2u) << o.out;
    if (!c.midi.empty()) {
      EXPECT_EQ(fs.files[c.midi].substr(0, 4), "MThd");
    }
  }
}

TEST(RunCompiler, MidiWithoutANameShowsTheUsageOfEveryForm) {
  MemoryFileSystem fs;
  Outcome o = runWith(fs, {"--midi"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPlayerUsage);
}

TEST(RunCompiler, MusicXmlWritesTheScoreBesideTheThmWithTheChordsOfTheScore) {
  const std::string done = "Reading SONG.KZT... Line #  2\n\n\nJob done.\n";
  const std::string midi = "    MIDI file song.MID: 2 tracks, 4 notes, 0:02\n";
  const std::string xml = "    MusicXML file song.musicxml: 1 parts, 1 measures, 2 chord symbols\n";
  struct Case {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> written;  // besides song.kzt
  };
  const Case cases[] = {
      {{"--musicxml", "song"}, done + xml, {"song.THM", "song.musicxml"}},
      {{"song", "--musicxml"}, done + xml, {"song.THM", "song.musicxml"}},
      {{"--musicxml", "--midi", "song"},
       done + midi + xml,
       {"song.MID", "song.THM", "song.musicxml"}},
      {{"--musicxml", "song", "out"},
       "Reading SONG.KZT... Line #  2\n\n\nJob done.\n"
       "    MusicXML file out.musicxml: 1 parts, 1 measures, 2 chord symbols\n",
       {"out.THM", "out.musicxml"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = "M1| 1 2 3 4 |\nA| C G |\n";
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, c.out);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : fs.files) {
      if (name != "song.kzt") written.push_back(name);
    }
    EXPECT_EQ(written, c.written) << o.out;
    const std::string& score = fs.files[c.written.back()];
    EXPECT_NE(score.find("<score-partwise version=\"4.0\">"), std::string::npos);
    EXPECT_NE(score.find("<root-step>G</root-step>"), std::string::npos)
        << "the chord line of the score names the chords";
  }
}

TEST(RunCompiler, MusicXmlAfterAFailedCompileWritesNothing) {
  MemoryFileSystem fs;
  fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
  Outcome o = runWith(fs, {"--musicxml", "--midi", "bad"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(fs.files.size(), 1u);
  EXPECT_EQ(runWith(fs, {"--musicxml"}).out.substr(o.out.size()), kPlayerUsage);
}

TEST(RunCompiler, PlayWithMusicXmlWritesTheScoreAndTheMidiFileOnlyWhenAsked) {
  const std::string midi = "    MIDI file song.MID: 2 tracks, 4 notes, 0:02\n";
  // A compiled THM holds no chord line, so its score has no chord symbols.
  const std::string xml = ": 1 parts, 1 measures, 0 chord symbols\n";
  struct Case {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> written;  // besides song.thm
  };
  const Case cases[] = {
      {{"--play", "song", "--musicxml"},
       "    MusicXML file song.musicxml" + xml,
       {"song.musicxml"}},
      {{"--musicxml", "--play", "song.thm", "x.mid"},
       "    MusicXML file x.musicxml" + xml,
       {"x.musicxml"}},
      {{"--play", "song", "--midi", "--musicxml"},
       midi + "    MusicXML file song.musicxml" + xml,
       {"song.MID", "song.musicxml"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.thm"] = kTuneThm;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, c.out);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : fs.files) {
      if (name != "song.thm") written.push_back(name);
    }
    EXPECT_EQ(written, c.written) << o.out;
  }
}

}  // namespace
}  // namespace kztr
