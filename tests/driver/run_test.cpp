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
      {{"..\\song"}, "", 1, "Open ..\\SONG.KZT error.\n\n\n"},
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

// Only the last path component loses its extension; the folders keep their dots.
TEST(RunCompiler, NamesAreCutAtTheFirstDotOfTheirLastComponent) {
  struct Case {
    std::vector<const char*> args;
    std::string score;  // where the score is stored
    std::string read;   // the name the run reads
    std::string thm;    // the THM written
  };
  const Case cases[] = {
      {{"../songs/tune"}, "../songs/tune.kzt", "../SONGS/TUNE.KZT", "../songs/tune.THM"},
      {{"./tune"}, "./tune.kzt", "./TUNE.KZT", "./tune.THM"},
      {{"my.dir/ode"}, "my.dir/ode.kzt", "MY.DIR/ODE.KZT", "my.dir/ode.THM"},
      {{"my.dir\\ode.kzt"}, "my.dir/ode.kzt", "MY.DIR\\ODE.KZT", "my.dir/ode.THM"},
      {{"song.v2"}, "song.kzt", "SONG.KZT", "song.THM"},
      {{"a.b/song.txt", "c.d/out.x.y"}, "a.b/song.kzt", "A.B/SONG.KZT", "c.d/out.THM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    MemoryFileSystem fs;
    fs.files[c.score] = kTune;
    fs.files["my.kzt"] = kTune;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Reading " + c.read + "... Line #  1\n\n\nJob done.\n");
    EXPECT_EQ(fs.files[c.thm], kTuneThm);
    EXPECT_EQ(fs.files.size(), 3u) << "only the THM is new";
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

// A failed compile leaves neither its THM nor the MIDI file of an earlier run.
TEST(RunCompiler, MidiAfterAFailedCompileWritesNothingAndRemovesAnEarlierMidi) {
  struct Case {
    std::vector<const char*> args;
    std::string thm, midi;
  };
  const Case cases[] = {
      {{"--midi", "bad"}, "bad.THM", "bad.MID"},
      {{"--midi", "bad", "out.thm"}, "out.THM", "OUT.MID"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
    fs.files[c.thm] = "an earlier THM";
    fs.files[c.midi] = "an earlier MIDI file";
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Reading BAD.KZT... Line #  2\n\nLine 2 : unknown line ID.\n");
    EXPECT_EQ(fs.files.count(c.thm), 0u) << c.thm;
    EXPECT_EQ(fs.files.count(c.midi), 0u) << c.midi;
    EXPECT_EQ(fs.files.size(), 1u);
  }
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
      {{"--play"},
       1,
       "Enter:\n       KZTR  filename.kzt filename.thm\n       KZTR  --midi filename.kzt "
       "filename.thm\n       KZTR  --play filename.thm filename.mid\n\n",
       ""},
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

TEST(RunCompiler, MidiWithoutANameShowsTheUsageOfAllThreeForms) {
  MemoryFileSystem fs;
  Outcome o = runWith(fs, {"--midi"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "Enter:\n       KZTR  filename.kzt filename.thm\n       KZTR  --midi filename.kzt "
            "filename.thm\n       KZTR  --play filename.thm filename.mid\n\n");
}

TEST(RunCompiler, HelpVersionAndStylesPrintTheirTextAloneWithStatusZero) {
  struct Case {
    std::vector<const char*> args;
    std::string start;  // what standard output begins with
    bool whole;         // ... and all that it holds
  };
  const Case cases[] = {
      {{"--help"}, "Usage: kztr [--midi] NAME[.kzt] [OUTPUT[.thm]]\n", false},
      {{"song", "--help"}, "Usage: kztr [--midi] NAME[.kzt] [OUTPUT[.thm]]\n", false},
      {{"--version"}, "kztr 3.00\n", true},
      {{"--styles"}, "Styles in /k/share/kztr/styles:\n  pop             pop: T=4/4\n", true},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = kTune;
    fs.files["/k/share/kztr/styles/pop.bcd"] = "; pop: T=4/4\n";
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "kztr");
    int status = runCompiler(static_cast<int>(args.size()), args.data(), fs, {"/k/bin/kztr", ""});
    EXPECT_EQ(status, 0) << c.args[0];
    EXPECT_EQ(fs.standardOut.substr(0, c.start.size()), c.start) << fs.standardOut;
    if (c.whole) {
      EXPECT_EQ(fs.standardOut, c.start);
    }
    EXPECT_EQ(fs.banner, "") << "no banner for " << c.args[0];
    EXPECT_EQ(fs.files.size(), 2u) << "nothing written for " << c.args[0];
  }
}

TEST(RunCompiler, AnUnknownOptionIsAnErrorWithTheUsageAndNothingIsRead) {
  MemoryFileSystem fs;
  fs.files["song.kzt"] = kTune;
  Outcome o = runWith(fs, {"song", "--bogus", "--midi"});
  EXPECT_EQ(o.status, 1);
  const std::string start = "Unknown option --bogus.\n\nUsage: kztr [--midi] NAME[.kzt]";
  EXPECT_EQ(o.out.substr(0, start.size()), start);
  EXPECT_NE(o.out.find("  --version"), std::string::npos);
  EXPECT_EQ(fs.reads.size(), 0u);
  EXPECT_EQ(fs.files.size(), 1u);
}

TEST(RunCompiler, OptionsAfterTheNamesAndDoubleDashBeforeNamesThatLookLikeOptions) {
  struct Case {
    std::vector<const char*> args;
    std::string thm;   // holds kTuneThm afterwards
    std::string midi;  // a MIDI file written, "" none
  };
  const Case cases[] = {
      {{"song", "--midi"}, "song.THM", "song.MID"},
      {{"song", "out", "--midi"}, "out.THM", "out.MID"},
      {{"song.kzt", "--midi", "out"}, "out.THM", "out.MID"},
      {{"song", "--", "--out"}, "--out.THM", ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["song.kzt"] = kTune;
    Outcome o = runWith(fs, c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(fs.files[c.thm], kTuneThm) << c.thm;
    EXPECT_EQ(fs.files.count(c.midi), c.midi.empty() ? 0u : 1u) << c.midi;
    EXPECT_EQ(fs.files.size(), c.midi.empty() ? 2u : 3u) << o.out;
  }
  MemoryFileSystem fs;
  Outcome dashed = runWith(fs, {"--", "--midi"});
  EXPECT_EQ(dashed.out, "Open --MIDI.KZT error.\n\n\n");
  fs.standardOut.clear();
  fs.files["tune.THM"] = kTuneThm;
  Outcome play = runWith(fs, {"tune", "--play"});
  EXPECT_EQ(play.status, 0) << play.out;
  EXPECT_EQ(play.out, "    MIDI file tune.MID: 2 tracks, 4 notes, 0:02\n");
}

TEST(RunCompiler, StylesAreFoundBesideTheScoreInTheLibraryAndInKztrStyles) {
  const std::string tune = "M1|[R=pop] 1 2 3 4 |\n";
  struct Case {
    std::string style;  // where pop.bcd lies
    std::string env;    // KZTR_STYLES
  };
  const Case cases[] = {
      {"songs/POP.BCD", ""},
      {"/k/share/kztr/styles/pop.bcd", ""},
      {"/k/bin/styles/pop.bcd", ""},
      {"b/pop.bcd", "a:b"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["songs/tune.kzt"] = tune;
    fs.files[c.style] = "B| 1 5 1 5 |\n";
    fs.files["a/x.bcd"] = "";
    const char* args[] = {"kztr", "songs/tune"};
    int status = runCompiler(2, args, fs, {"/k/bin/kztr", c.env});
    EXPECT_EQ(status, 0) << c.style << ": " << fs.standardOut;
    EXPECT_NE(fs.files["songs/tune.THM"].find("M11|1515|"), std::string::npos) << c.style;
  }
  MemoryFileSystem fs;
  fs.files["songs/tune.kzt"] = tune;
  fs.files["elsewhere/pop.bcd"] = "B| 1 5 1 5 |\n";
  const char* args[] = {"kztr", "songs/tune"};
  EXPECT_EQ(runCompiler(2, args, fs, {"/k/bin/kztr", "a:b"}), 1);
  EXPECT_EQ(fs.standardOut,
            "Reading SONGS/TUNE.KZT... Line #  1\n\n    Auto bass/chord POP.BCD\n"
            "KZTR fatal error : open POP.BCD error");
  EXPECT_EQ(fs.files.count("songs/tune.THM"), 0u);
}

}  // namespace
}  // namespace kztr
