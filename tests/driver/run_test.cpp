/*
 * Runs the whole compiler in memory, from the command-line arguments to the files left behind. A
 * test stores scores, THM files or styles in the file system of a MemoryRun, calls run with the
 * arguments and compares the status, the printed text and the stored files, often with their
 * number, so that a stray output shows. Where one MemoryRun serves two runs its files stay, and
 * clearPrinted has to come between them for the text of the second to be compared alone.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include "page/render.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// The usage with all four forms, expected when --midi, --musicxml or --play comes without a name;
// a run with no arguments at all shows just the first form.
constexpr const char* kPlayerUsage =
    "Enter:\n       KZTR  filename.kzt filename.thm\n       KZTR  --midi filename.kzt "
    "filename.thm\n       KZTR  --musicxml filename.kzt filename.thm\n       KZTR  --play "
    "filename.thm filename.mid\n\n";
constexpr const char* kTune = "M1| 1 2 3 4 |\n";
// The melody line comes back as written, followed by M6 to M12 with a 0 for each of the four
// beats. The zeros sound no notes, which is why a MIDI file of this tune counts 4 notes.
constexpr const char* kTuneThm =
    "M1| 1 2 3 4 |\nM6|0000|\nM7|0000|\nM8|0000|\nM9|0000|\nM10|0000|\nM11|0000|\nM12|0000|\n";

// A name of 75 characters gets as far as opening the score, one of 76 is refused. The length of
// the THM name is checked before the score is opened, so the last case says nothing of its missing
// score.
TEST(RunCompiler, NamesAndTheirLimits) {
  const std::string name75(75, 'n');
  const std::string name76(76, 'n');
  struct Case {
    std::vector<const char*> args;
    std::string output;  // file expected to hold kTuneThm, "" for none
    int status;
    std::string out;
  };
  // Messages show the name of the score in capitals, yet the stored song.kzt is found. The THM
  // keeps the letters as typed and gets .THM in place of the extension given, so out.dat becomes
  // out.THM.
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
    test::MemoryRun run;
    run.fs.files["song.kzt"] = kTune;
    run.run(c.args);
    EXPECT_EQ(run.status, c.status) << run.printed();
    EXPECT_EQ(run.printed(), c.out);
    EXPECT_EQ(run.fs.files["song.kzt"], kTune);
    // The files are counted before the lookup below, because indexing them with a missing name
    // would add it.
    EXPECT_EQ(run.fs.files.size(), c.output.empty() ? 1u : 2u) << run.printed();
    if (!c.output.empty()) {
      EXPECT_EQ(run.fs.files[c.output], kTuneThm);
    }
    // The banner is kept apart from the printed text, so the exact comparison above leaves it out;
    // it is expected from failing runs too.
    EXPECT_NE(run.fs.banner.find("Version 3.00\n\r"), std::string::npos);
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
  // What follows the first dot goes, not just the last extension: song.v2 reads song.kzt and
  // out.x.y writes out.THM. A backslash parts folders like a slash when a file is opened, but
  // messages show it as typed.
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
    test::MemoryRun run;
    run.fs.files[c.score] = kTune;
    // A decoy: cutting my.dir/ode at the first dot of the whole path would leave my, and this
    // score would be compiled in place of the right one.
    run.fs.files["my.kzt"] = kTune;
    run.run(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed(), "Reading " + c.read + "... Line #  1\n\n\nJob done.\n");
    EXPECT_EQ(run.file(c.thm), kTuneThm);
    EXPECT_EQ(run.fs.files.size(), 3u) << "only the THM is new";
  }
}

// The faults strike at three stages: creating the THM, writing it and closing it. A failed close
// counts as much as a failed write, since closing can be the first step to report that bytes were
// lost, so the file must go and "Job done." must not appear.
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
    test::MemoryRun run;
    run.fs.files["song.kzt"] = kTune;
    c.fault(run.fs);
    run.run({"song"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.printed(), "Reading SONG.KZT... Line #  1\n\n" + c.tail) << c.what;
    EXPECT_EQ(run.fs.files.count("song.THM"), 0u) << c.what;
    EXPECT_EQ(run.fs.files["song.kzt"], kTune) << c.what;
  }
}

TEST(RunCompiler, ReportedErrorsRemoveTheOutputWarningsKeepIt) {
  test::MemoryRun run;
  run.fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
  // Three beats, where the four of kTune pass without a warning: the count is wrong, but the THM
  // is kept and the status stays 0.
  run.fs.files["WARN.KZT"] = "M1|1 2 3|\n";
  run.run({"bad"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.printed(), "Reading BAD.KZT... Line #  2\n\nLine 2 : unknown line ID.\n");
  EXPECT_EQ(run.fs.files.count("bad.THM"), 0u);
  run.clearPrinted();
  run.run({"warn"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.printed(),
            "Reading WARN.KZT... Line #  1\n\nwarning : Line 1 (bar 1) wrong beat count\n"
            "\nJob done.\n");
  EXPECT_EQ(run.fs.files.count("warn.THM"), 1u);
}

// The second run must give the THM that a lone run of the same score gives. The 3/4 time and the
// dot lines of the first score may not live on in static data between the two calls.
TEST(RunCompiler, TwoRunsInOneProcessShareNothing) {
  test::MemoryRun run;
  run.fs.files["A.KZT"] = ".xbass\n.xchord\n.xrythm\nM2|[T=3/4]1 2 3|\n";
  run.fs.files["B.KZT"] = kTune;
  EXPECT_EQ(run.run({"a"}), 0);
  run.clearPrinted();
  run.run({"b"});
  EXPECT_EQ(run.status, 0) << run.printed();
  EXPECT_EQ(run.fs.files["b.THM"], kTuneThm);
}

// Four beats at 120 a minute last 4 x 0.5 = 2 seconds, hence 0:02. The MIDI file takes its name
// from the THM, so a second name of out.thm gives out.MID and not song.MID.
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
    test::MemoryRun run;
    run.fs.files["song.kzt"] = kTune;
    run.run(c.args);
    EXPECT_EQ(run.status, 0) << run.printed();
    EXPECT_EQ(run.printed(), "Reading SONG.KZT... Line #  1\n\n\nJob done.\n    MIDI file " +
                                 c.midi + ": 2 tracks, 4 notes, 0:02\n");
    EXPECT_EQ(run.fs.files[c.thm], kTuneThm);
    EXPECT_EQ(run.fs.files[c.midi].substr(0, 4), "MThd");
    EXPECT_EQ(run.fs.files.size(), 3u);
  }
}

// A compile that fails once its THM is created leaves neither the THM nor the MIDI file of
// an earlier run; one that fails before (the score cannot be read) leaves both as they were.
TEST(RunCompiler, MidiAfterAFailedCompileWritesNothingAndRemovesAnEarlierMidi) {
  struct Case {
    std::vector<const char*> args;
    std::string thm, midi;
    bool earlierStays;
    std::string said;
  };
  const std::string unknownLine = "Reading BAD.KZT... Line #  2\n\nLine 2 : unknown line ID.\n";
  // In the second case the earlier file is OUT.MID, while the run itself would write out.MID: the
  // removal has to find it even though the case of its letters differs.
  const Case cases[] = {
      {{"--midi", "bad"}, "bad.THM", "bad.MID", false, unknownLine},
      {{"--midi", "bad", "out.thm"}, "out.THM", "OUT.MID", false, unknownLine},
      {{"--midi", "none"}, "none.THM", "none.MID", true, "Open NONE.KZT error.\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    test::MemoryRun run;
    run.fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
    run.fs.files[c.thm] = "an earlier THM";
    run.fs.files[c.midi] = "an earlier MIDI file";
    run.run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed(), c.said);
    EXPECT_EQ(run.has(c.thm), c.earlierStays);
    EXPECT_EQ(run.has(c.midi), c.earlierStays);
    EXPECT_EQ(run.fs.files.size(), c.earlierStays ? 3u : 1u);
  }
}

// The name after --play gets the extension .thm, and the MIDI file is named after it unless a
// second name follows. Each of the two is refused at 76 characters. No "Reading" or "Job done."
// line is expected, as there is no score to compile.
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
    test::MemoryRun run;
    run.fs.files["song.thm"] = kTuneThm;
    run.run(c.args);
    EXPECT_EQ(run.status, c.status) << run.printed();
    EXPECT_EQ(run.printed(), c.out);
    EXPECT_EQ(run.fs.files["song.thm"], kTuneThm);
    EXPECT_EQ(run.fs.files.size(), c.midi.empty() ? 1u : 2u) << run.printed();
    if (!c.midi.empty()) {
      EXPECT_EQ(run.fs.files[c.midi].substr(0, 4), "MThd");
    }
  }
}

TEST(RunCompiler, MidiOrMusicXmlWithoutANameShowsTheUsageOfEveryForm) {
  for (const char* option : {"--midi", "--musicxml"}) {
    test::MemoryRun run;
    run.run({option});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.printed(), kPlayerUsage) << option;
  }
}

// The two names in the A line give the 2 chord symbols. They add no notes to the MIDI file, which
// still counts the 4 of the melody.
TEST(RunCompiler, MusicXmlWritesTheScoreBesideTheThmWithTheChordsOfTheScore) {
  const std::string done = "Reading SONG.KZT... Line #  2\n\n\nJob done.\n";
  const std::string midi = "    MIDI file song.MID: 2 tracks, 4 notes, 0:02\n";
  const std::string xml = ": 1 parts, 1 measures, 2 chord symbols\n";
  struct Case {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> written;  // besides song.kzt
  };
  // An option counts before or after the names, and the MIDI line is printed before the MusicXML
  // line even when --musicxml is given first.
  const Case cases[] = {
      {{"--musicxml", "song"},
       done + "    MusicXML file song.musicxml" + xml,
       {"song.THM", "song.musicxml"}},
      {{"song", "--musicxml"},
       done + "    MusicXML file song.musicxml" + xml,
       {"song.THM", "song.musicxml"}},
      {{"--musicxml", "--midi", "song"},
       done + midi + "    MusicXML file song.musicxml" + xml,
       {"song.MID", "song.THM", "song.musicxml"}},
      {{"--musicxml", "song", "out"},
       done + "    MusicXML file out.musicxml" + xml,
       {"out.THM", "out.musicxml"}},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["song.kzt"] = "M1| 1 2 3 4 |\nA| C G |\n";
    EXPECT_EQ(run.run(c.args), 0) << run.printed();
    EXPECT_EQ(run.printed(), c.out);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : run.fs.files) {
      if (name != "song.kzt") written.push_back(name);
    }
    EXPECT_EQ(written, c.written);
    // The names are listed in byte order, capitals before small letters, so .musicxml follows .MID
    // and .THM and the score is last in each expected list.
    std::string score = run.file(c.written.back());
    EXPECT_NE(score.find("<score-partwise version=\"4.0\">"), std::string::npos);
    // In MusicXML root-step belongs to a chord symbol, while the pitch of a note has step, so the
    // melody cannot satisfy this search.
    EXPECT_NE(score.find("<root-step>G</root-step>"), std::string::npos)
        << "the chord line of the score names the chords";
  }
}

// As for the MIDI file: a compile that fails once its THM is created leaves no score of an
// earlier run; one whose score cannot be read leaves it as it was.
TEST(RunCompiler, MusicXmlAfterAFailedCompileWritesNothingAndRemovesAnEarlierScore) {
  struct Case {
    std::vector<const char*> args;
    std::string thm, score;
    bool earlierStays;
  };
  // In the second case the score to remove is out.musicxml: it is named after the THM, not after
  // the score that was read.
  const Case cases[] = {
      {{"--musicxml", "--midi", "bad"}, "bad.THM", "bad.musicxml", false},
      {{"bad", "out", "--musicxml"}, "out.THM", "out.musicxml", false},
      {{"--musicxml", "none"}, "none.THM", "none.musicxml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    test::MemoryRun run;
    run.fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
    run.fs.files[c.thm] = "an earlier THM";
    run.fs.files[c.score] = "an earlier score";
    EXPECT_EQ(run.run(c.args), 1);
    EXPECT_EQ(run.has(c.thm), c.earlierStays);
    EXPECT_EQ(run.has(c.score), c.earlierStays);
    EXPECT_EQ(run.fs.files.size(), c.earlierStays ? 3u : 1u);
  }
}

// --pdf, --svg and --png print the score beside the THM, after the MIDI file and the
// MusicXML score; the THM is the one a plain compile writes. Without cairo and pango the
// options say they are unavailable and nothing is read or written.
TEST(RunCompiler, ThePrintedScoreGoesBesideTheThm) {
  const std::string score = "Song\nM1|[S=100] 1 2 3 4 | 5 - - - |\nA| C G | C |\n";
  test::MemoryRun plain;
  plain.fs.files["song.kzt"] = score;
  ASSERT_EQ(plain.run({"song"}), 0);
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> lines;    // what is printed after "Job done."
    std::vector<std::string> written;  // besides song.kzt
  };
  // The SVG line is expected before the PNG line although --png is given first: the reports have
  // an order of their own. --paper=letter adds no file.
  const Case cases[] = {
      {{"--pdf", "song"}, {"    PDF file song.pdf: 1 page"}, {"song.THM", "song.pdf"}},
      {{"song", "out", "--png", "--svg", "--paper=letter"},
       {"    SVG file out.svg: 1 page", "    PNG file out.png: 1 page"},
       {"out.THM", "out.png", "out.svg"}},
      {{"--midi", "--pdf", "song"},
       {"    MIDI file song.MID", "    PDF file song.pdf: 1 page"},
       {"song.MID", "song.THM", "song.pdf"}},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["song.kzt"] = score;
    int status = run.run(c.args);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : run.fs.files) {
      if (name != "song.kzt") written.push_back(name);
    }
    if (!canPrintPages()) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(run.printed().find(" is unavailable: kztr was built without cairo and pango.\n"),
                std::string::npos)
          << run.printed();
      EXPECT_TRUE(written.empty());
      continue;
    }
    EXPECT_EQ(status, 0) << run.printed();
    EXPECT_EQ(written, c.written);
    std::string printed = run.printed();
    std::size_t at = printed.find("Job done.\n");
    for (const std::string& line : c.lines) {
      // Each search starts where the previous line was found, so the lines must come in this order
      // after "Job done." A miss leaves the position at npos, and the lines after it fail as well.
      at = printed.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << " in " << printed;
    }
    // The names are sorted, so song.MID comes before song.THM: the THM is second when there is a
    // MIDI file and first otherwise.
    const std::string thm = c.written[0] == "song.MID" ? c.written[1] : c.written[0];
    EXPECT_EQ(run.file(thm), plain.file("song.THM")) << "the THM of a plain compile";
  }
  if (!canPrintPages()) return;
  test::MemoryRun play;
  play.fs.files["song.thm"] = plain.file("song.THM");
  EXPECT_EQ(play.run({"--play", "song.thm", "--pdf"}), 0) << play.printed();
  // Searching backwards from position 0 can match at the very start alone, so this asks whether
  // the file begins with the PDF signature.
  EXPECT_EQ(play.file("song.pdf").rfind("%PDF-", 0), 0U);
  EXPECT_NE(play.printed().find("    PDF file song.pdf: 1 page\n"), std::string::npos);
}

// As for the MIDI file: a compile that fails once its THM is created leaves no printed score
// of an earlier run.
TEST(RunCompiler, APrintedScoreOfAnEarlierRunGoesWithAFailedCompile) {
  if (!canPrintPages()) GTEST_SKIP() << "built without cairo and pango";
  test::MemoryRun run;
  run.fs.files["BAD.KZT"] = "M1|1 2 3 4|\nNoise: here\n";
  // The failing run writes no pages over these files, so without a removal the user would be left
  // with an old score that looks like the new one.
  run.fs.files["bad.pdf"] = "an earlier score";
  run.fs.files["bad.png"] = "an earlier page";
  EXPECT_EQ(run.run({"--pdf", "--png", "bad"}), 1);
  EXPECT_FALSE(run.has("bad.pdf"));
  EXPECT_FALSE(run.has("bad.png"));
  EXPECT_FALSE(run.has("bad.THM"));
}

TEST(RunCompiler, PlayWithMusicXmlWritesTheScoreBesideTheMidiFile) {
  // A compiled THM holds no chord line, so its score has no chord symbols.
  const std::string xml = ": 1 parts, 1 measures, 0 chord symbols\n";
  struct Case {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> written;  // besides song.thm
  };
  // The score is named after the MIDI file, not after the THM that was read: song.thm with x.mid
  // gives x.musicxml.
  const Case cases[] = {
      {{"--play", "song", "--musicxml"},
       "    MIDI file song.MID: 2 tracks, 4 notes, 0:02\n    MusicXML file song.musicxml" + xml,
       {"song.MID", "song.musicxml"}},
      {{"--musicxml", "--play", "song.thm", "x.mid"},
       "    MIDI file x.MID: 2 tracks, 4 notes, 0:02\n    MusicXML file x.musicxml" + xml,
       {"x.MID", "x.musicxml"}},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["song.thm"] = kTuneThm;
    EXPECT_EQ(run.run(c.args), 0) << run.printed();
    EXPECT_EQ(run.printed(), c.out);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : run.fs.files) {
      if (name != "song.thm") written.push_back(name);
    }
    EXPECT_EQ(written, c.written);
  }
}

TEST(RunCompiler, HelpVersionAndStylesPrintTheirTextAloneWithStatusZero) {
  struct Case {
    std::vector<const char*> args;
    std::string start;  // what standard output begins with
    bool whole;         // ... and all that it holds
  };
  // The help goes on after its first line, so just its start is compared, while the version and
  // the list are compared whole. --help wins over a name given with it: song could be compiled but
  // is left alone.
  const Case cases[] = {
      {{"--help"}, "Usage: kztr [--midi] [--musicxml] NAME[.kzt] [OUTPUT[.thm]]\n", false},
      {{"song", "--help"}, "Usage: kztr [--midi] [--musicxml] NAME[.kzt] [OUTPUT[.thm]]\n", false},
      {{"--version"}, "kztr 3.00\n", true},
      {{"--styles"}, "Styles in /k/share/kztr/styles:\n  pop             pop: T=4/4\n", true},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["song.kzt"] = kTune;
    run.fs.files["/k/share/kztr/styles/pop.bcd"] = "; pop: T=4/4\n";
    // The path of the executable, from which the library /k/share/kztr/styles is found, and then
    // the value of KZTR_STYLES, empty here.
    run.env = {"/k/bin/kztr", ""};
    EXPECT_EQ(run.run(c.args), 0) << c.args[0];
    EXPECT_EQ(run.printed().substr(0, c.start.size()), c.start) << run.printed();
    if (c.whole) {
      EXPECT_EQ(run.printed(), c.start);
    }
    EXPECT_EQ(run.fs.banner, "") << "no banner for " << c.args[0];
    EXPECT_EQ(run.fs.files.size(), 2u) << "nothing written for " << c.args[0];
  }
}

TEST(RunCompiler, AnUnknownOptionIsAnErrorWithTheUsageAndNothingIsRead) {
  test::MemoryRun run;
  run.fs.files["song.kzt"] = kTune;
  // The unknown option stands between a name and a good option, and still has to stop the run
  // before the score is opened.
  run.run({"song", "--bogus", "--midi"});
  EXPECT_EQ(run.status, 1);
  const std::string start =
      "Unknown option --bogus.\n\nUsage: kztr [--midi] [--musicxml] NAME[.kzt]";
  EXPECT_EQ(run.printed().substr(0, start.size()), start);
  EXPECT_NE(run.printed().find("  --version"), std::string::npos);
  EXPECT_EQ(run.fs.reads.size(), 0u);
  EXPECT_EQ(run.fs.files.size(), 1u);
}

TEST(RunCompiler, OptionsAfterTheNamesAndDoubleDashBeforeNamesThatLookLikeOptions) {
  struct Case {
    std::vector<const char*> args;
    std::string thm;   // holds kTuneThm afterwards
    std::string midi;  // a MIDI file written, "" none
  };
  // Names on either side of an option are taken in order, the score and then the output. After --
  // an argument is a name even with dashes, so --out gives --out.THM.
  const Case cases[] = {
      {{"song", "--midi"}, "song.THM", "song.MID"},
      {{"song", "out", "--midi"}, "out.THM", "out.MID"},
      {{"song.kzt", "--midi", "out"}, "out.THM", "out.MID"},
      {{"song", "--", "--out"}, "--out.THM", ""},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["song.kzt"] = kTune;
    run.run(c.args);
    EXPECT_EQ(run.status, 0) << run.printed();
    EXPECT_EQ(run.fs.files[c.thm], kTuneThm) << c.thm;
    EXPECT_EQ(run.fs.files.count(c.midi), c.midi.empty() ? 0u : 1u) << c.midi;
    EXPECT_EQ(run.fs.files.size(), c.midi.empty() ? 2u : 3u) << run.printed();
  }
  test::MemoryRun run;
  // Here --midi is the name of the score. If it were taken for the option there would be no name
  // left, and the usage would be printed instead.
  run.run({"--", "--midi"});
  EXPECT_EQ(run.printed(), "Open --MIDI.KZT error.\n\n\n");
  run.clearPrinted();
  run.fs.files["tune.THM"] = kTuneThm;
  run.run({"tune", "--play"});
  EXPECT_EQ(run.status, 0) << run.printed();
  EXPECT_EQ(run.printed(), "    MIDI file tune.MID: 2 tracks, 4 notes, 0:02\n");
}

TEST(RunCompiler, StylesAreFoundBesideTheScoreInTheLibraryAndInKztrStyles) {
  const std::string tune = "M1|[R=pop] 1 2 3 4 |\n";
  struct Case {
    std::string style;  // where pop.bcd lies
    std::string env;    // KZTR_STYLES
  };
  // The places are, in turn, the folder of the score, the library reached from the executable's
  // folder, the styles folder beside the executable, and the second folder of KZTR_STYLES.
  const Case cases[] = {
      {"songs/POP.BCD", ""},
      {"/k/share/kztr/styles/pop.bcd", ""},
      {"/k/bin/styles/pop.bcd", ""},
      {"b/pop.bcd", "a:b"},
  };
  for (const Case& c : cases) {
    test::MemoryRun run;
    run.fs.files["songs/tune.kzt"] = tune;
    run.fs.files[c.style] = "B| 1 5 1 5 |\n";
    // Folder a is there but holds no pop.bcd, so the search has to go on to b and not end at the
    // first folder of the list.
    run.fs.files["a/x.bcd"] = "";
    run.env = {"/k/bin/kztr", c.env};
    EXPECT_EQ(run.run({"songs/tune"}), 0) << c.style << ": " << run.printed();
    // The 1 5 1 5 in the B line of the style comes out as 1515 in M11; without a style that line
    // would read 0000, as in kTuneThm.
    EXPECT_NE(run.fs.files["songs/tune.THM"].find("M11|1515|"), std::string::npos) << c.style;
  }
  test::MemoryRun run;
  run.fs.files["songs/tune.kzt"] = tune;
  run.fs.files["elsewhere/pop.bcd"] = "B| 1 5 1 5 |\n";
  run.env = {"/k/bin/kztr", "a:b"};
  EXPECT_EQ(run.run({"songs/tune"}), 1);
  EXPECT_EQ(run.printed(),
            "Reading SONGS/TUNE.KZT... Line #  1\n\n    Auto bass/chord POP.BCD\n"
            "KZTR fatal error : open POP.BCD error");
  EXPECT_EQ(run.fs.files.count("songs/tune.THM"), 0u);
}

// A style that is nowhere: the plain layout prints its line as ever and, on standard error,
// where it was looked for and how to list the styles; the GNU layout says the same in notes.
// A parameter group whose items are separated by spaces gets a note that says how they are
// separated, with a fault of an item and with the style that the space made up.
TEST(RunCompiler, AMissingStyleSaysWhereItWasLookedForAndHowToListTheStyles) {
  auto lookedFor = [](const std::string& style) {
    return "looked for as " + style + ", SONGS/" + style + ", /k/share/kztr/styles/" + style +
           " and b/" + style;
  };
  const std::string looked = lookedFor("POP.BCD");
  const std::string listed = "kztr --styles lists the styles there are";
  const std::string comma = "parameters are separated by commas";
  struct Case {
    std::vector<const char*> args;
    std::string tune;
    std::string out;  // what standard output holds
    std::string err;
  };
  // Columns count from 1: in M1|[R=pop] the p of the style name is the 7th character, in M1|[1=G
  // T=3/4] the T is the 9th. The source line is printed after one space, so the caret has 7 or 9
  // spaces before it. In R=pop S=1 the space drops out and the rest is taken as one name, which
  // makes the style sought POPS=1.BCD.
  const Case cases[] = {
      {{"songs/tune"},
       "M1|[R=pop] 1 2 3 4 |\n",
       "KZTR fatal error : open POP.BCD error",
       "kztr: " + looked + "\nkztr: " + listed + "\n"},
      {{"--diagnostics=gnu", "songs/tune"},
       "M1|[R=pop] 1 2 3 4 |\n",
       "songs/tune.kzt:1:7: fatal error: open POP.BCD error\n M1|[R=pop] 1 2 3 4 |\n       ^\n"
       "songs/tune.kzt:1:7: note: " +
           looked + "\nsongs/tune.kzt:1:7: note: " + listed + "\n",
       ""},
      {{"songs/tune"},
       "M1|[R=pop S=1] 1 2 3 4 |\n",
       "KZTR fatal error : open POPS=1.BCD error",
       "kztr: " + comma + "\nkztr: " + lookedFor("POPS=1.BCD") + "\nkztr: " + listed + "\n"},
      {{"--diagnostics=gnu", "songs/tune"},
       "M1|[1=G T=3/4] 1 2 3 |\n",
       "songs/tune.kzt:1:9: error: invalid/duplicated tronic character \"T\" (bar 1)\n"
       " M1|[1=G T=3/4] 1 2 3 |\n         ^\nsongs/tune.kzt:1:9: note: " +
           comma + "\n",
       ""},
      {{"songs/tune"},
       "M1|[1=G T=3/4] 1 2 3 |\n",
       "    Line 1 (Bar 1) : invalid/duplicated tronic character \"T\".\n",
       "kztr: " + comma + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tune);
    test::MemoryRun run;
    run.fs.files["songs/tune.kzt"] = c.tune;
    run.fs.files["elsewhere/pop.bcd"] = "B| 1 5 1 5 |\n";
    // A style of another name makes this folder count as the library, so it is among the places
    // named but cannot supply pop.bcd.
    run.fs.files["/k/share/kztr/styles/rock.bcd"] = "B| 1 5 1 5 |\n";
    run.env = {"/k/bin/kztr", "b"};
    EXPECT_EQ(run.run(c.args), 1);
    const std::string printed = run.printed();
    EXPECT_NE(printed.find(c.out), std::string::npos) << printed;
    // Equal first and last positions mean one occurrence at most; both are npos when the note went
    // to standard error instead.
    EXPECT_EQ(printed.find(comma), printed.rfind(comma)) << "once for a group";
    EXPECT_EQ(run.fs.standardErr, c.err);
  }
}

// A group whose items are separated by a space loses the items after it in silence; in the
// plain layout standard error says how they are separated, once for the group, and standard
// output, the THM and the status are those of the run as ever. The GNU layout adds nothing.
TEST(RunCompiler, AGroupWithSpacesBetweenItsItemsSaysTheyAreSeparatedByCommas) {
  // In the first group 1=G follows a space and is lost, while the T=3/4 before it holds, so the
  // bars of three beats bring no warning. The second group has its comma and must not bring a
  // second note.
  const std::string tune = "M1|[T=3/4 1=G] 1 2 3 | 4 5 6 |[T=3/4, 1=G] 1 2 3 |\n";
  test::MemoryRun plain;
  plain.put({{"tune.kzt", tune}});
  EXPECT_EQ(plain.run({"tune"}), 0) << plain.printed();
  EXPECT_EQ(plain.fs.standardErr, "kztr: parameters are separated by commas\n");
  EXPECT_EQ(plain.printed(), "Reading TUNE.KZT... Line #  1\n\n\nJob done.\n");
  test::MemoryRun gnu;
  gnu.put({{"tune.kzt", tune}});
  EXPECT_EQ(gnu.run({"--diagnostics=gnu", "tune"}), 0);
  EXPECT_EQ(gnu.fs.standardErr, "");
  EXPECT_EQ(gnu.file("tune.THM"), plain.file("tune.THM"));
}

}  // namespace
}  // namespace kztr
