// The outputs wired behind the player: the files a THM is played into, what is printed of
// them, and the status and files left when something fails.
#include "driver/outputs.h"

#include <gtest/gtest.h>

#include "tests/play/smf_reader.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// The THM is put into the in-memory fs.files, playThm leaves the MIDI file there, and its bytes
// are parsed back. Four beats at S=60 give 0:04; without S the same four beats give 0:02 in a
// later test.
TEST(PlayThm, WritesTheFileAndSaysWhatItWrote) {
  test::MemoryRun run;
  // The escape \x1a ends before M because M is no hex digit; a letter from A to F there would be
  // read as part of it.
  run.fs.files["TUNE.THM"] = "Tune\r\nM1|[S=60] 1 2 3 4 |\r\nM10|1 2 q 3|\r\n\x1aM2| 1 |";
  EXPECT_EQ(playThm(run.st, "TUNE.THM", "tune.MID"), 0);
  // Seven notes as written, and the bass drum and crash that end the piece.
  EXPECT_EQ(run.printed(), "    MIDI file tune.MID: 3 tracks, 9 notes, 0:04\n")
      << "DOS text mode: the line after Ctrl-Z is not read";
  test::SmfFile file;
  ASSERT_EQ(test::SmfReader(run.fs.files["tune.MID"]).read(file), "");
  EXPECT_EQ(file.tracks.size(), 3u);
  EXPECT_FALSE(run.st.written.errorSeen);
}

TEST(PlayThm, WarningsNeverStopTheFile) {
  test::MemoryRun run;
  run.fs.files["TUNE.THM"] = "M1| 1 q |\nM2| 1 | 2 |\n";
  EXPECT_EQ(playThm(run.st, "TUNE.THM", "TUNE.MID"), 0);
  // The character q gives no note, and the second bar of M2 has no bar of M1 beside it, so just
  // the first 1 of each voice remains: two notes.
  EXPECT_EQ(run.printed(),
            "\r    Line 1 (Bar 1) : unknown character \"q\".\n"
            "\r    Line 2 (Bar 2) : no slot to play this bar in\n"
            "    MIDI file TUNE.MID: 3 tracks, 2 notes, 0:01\n");
  EXPECT_EQ(run.fs.files.count("TUNE.MID"), 1u);
  EXPECT_FALSE(run.st.written.errorSeen);
}

TEST(PlayThm, MissingThmOrFailedWriteEndsWithStatus1AndNoFile) {
  test::MemoryRun missing;
  EXPECT_EQ(playThm(missing.st, "NONE.THM", "NONE.MID"), 1);
  EXPECT_EQ(missing.printed(), "Open NONE.THM error.\n");
  EXPECT_EQ(missing.fs.files.count("NONE.MID"), 0u);

  test::MemoryRun failing;
  failing.fs.files["TUNE.THM"] = "M1| 1 |\n";
  failing.fs.faults.writeFailsAfter = 20;
  EXPECT_EQ(playThm(failing.st, "TUNE.THM", "TUNE.MID"), 1);
  EXPECT_EQ(failing.printed(), "KZTR fatal error: Write file error.");
  // The failed output must be gone, but the THM it was made from must stay.
  EXPECT_EQ(failing.fs.files.count("TUNE.MID"), 0u);
  EXPECT_EQ(failing.fs.files.count("TUNE.THM"), 1u);
}

TEST(PlayThm, MusicXmlBesideTheMidiFileWithTheChordsOfTheGivenScore) {
  test::MemoryRun run;
  run.fs.files["TUNE.THM"] = "M1| 1 2 3 4 |\n";
  run.fs.files["TUNE.KZT"] = "M1| 1 2 3 4 |\nA| F C |\n";
  // An empty string in PlayOutputs leaves that item out. This THM has no chord line, so the two
  // symbols, F and C, come from TUNE.KZT.
  EXPECT_EQ(playThm(run.st, "TUNE.THM", PlayOutputs{"tune.MID", "tune.musicxml", "TUNE.KZT"}), 0);
  EXPECT_EQ(run.printed(),
            "    MIDI file tune.MID: 2 tracks, 4 notes, 0:02\n"
            "    MusicXML file tune.musicxml: 1 parts, 1 measures, 2 chord symbols\n");
  EXPECT_NE(run.fs.files["tune.musicxml"].find("<root-step>F</root-step>"), std::string::npos);

  test::MemoryRun alone;
  alone.fs.files["TUNE.THM"] = "M1| 1 2 3 4 |\nA| G |\n";
  EXPECT_EQ(playThm(alone.st, "TUNE.THM", PlayOutputs{"", "tune.musicxml", ""}), 0);
  EXPECT_EQ(alone.printed(),
            "    MusicXML file tune.musicxml: 1 parts, 1 measures, 1 chord symbols\n")
      << "a THM's own chord line names its chords; no MIDI file was asked for";
  EXPECT_EQ(alone.fs.files.count("tune.MID"), 0u);
}

TEST(PlayThm, AMusicXmlFileThatCannotBeWrittenEndsWithStatus1AndNoFile) {
  test::MemoryRun failing;
  failing.fs.files["TUNE.THM"] = "M1| 1 |\n";
  failing.fs.faults.writeFailsAfter = 100;
  EXPECT_EQ(playThm(failing.st, "TUNE.THM", PlayOutputs{"", "TUNE.musicxml", ""}), 1);
  EXPECT_EQ(failing.printed(), "KZTR fatal error: Write file error.");
  EXPECT_EQ(failing.fs.files.count("TUNE.musicxml"), 0u);

  test::MemoryRun refused;
  refused.fs.files["TUNE.THM"] = "M1| 1 |\n";
  // A file that cannot be created gets a message with its name, unlike a write that fails later;
  // the status is 1 for both.
  refused.fs.faults.createFails = true;
  EXPECT_EQ(playThm(refused.st, "TUNE.THM", PlayOutputs{"", "TUNE.musicxml", ""}), 1);
  EXPECT_EQ(refused.printed(), "Error in creating TUNE.musicxml\n");
}

// A style's "; dynamics:" comment line moves the velocities of the compiled piece as it says;
// a style without one, or with one that adds nothing, plays as before.
TEST(PlayThm, AStylesDynamicsLineShiftsTheVelocities) {
  const std::string pattern = "Bass [I=33] | 1 1 1 1 |\nChord [I=1] | z z z z |\n";
  // Compiles and plays one fixed song with the comment placed between the style's first line and
  // its pattern lines. Nothing else differs between calls, so a change in the notes or bytes comes
  // from that comment.
  auto notesWith = [&](const std::string& comment, std::string& bytes) {
    test::MemoryRun run;
    run.fs.files["song.kzt"] = "M1|[R=band] 1 2 3 4 | 5 6 5 3 | 2 2 1 - |\nA| C | G | C |\n";
    run.fs.files["BAND.BCD"] = "; BAND, T=4/4\n" + comment + pattern;
    run.run({"--midi", "song"});
    EXPECT_EQ(run.status, 0) << run.printed();
    bytes = run.fs.files["song.MID"];
    test::SmfFile file;
    EXPECT_EQ(test::SmfReader(bytes).read(file), "");
    std::vector<test::SmfNote> notes;
    for (const test::SmfTrack& track : file.tracks) EXPECT_EQ(test::notesOf(track, notes), "");
    return std::make_pair(notes, file.division);
  };
  std::string plainBytes;
  auto [plain, division] = notesWith("", plainBytes);
  // The melody has 11 notes, as the dash only holds the one before it; more than 12 shows that the
  // accompaniment sounds too.
  ASSERT_GT(plain.size(), 12u);
  // These are zero shifts, an empty list, a missing colon, and +99 beside an unknown word. If +99
  // were cut down to a limit instead of ignored, the bytes would differ.
  for (const char* same : {"; dynamics: downbeat=0 melody=+0\n", "; dynamics:\n",
                           "; dynamics downbeat=+12\n", "; dynamics: downbeat=+99 loud=5\n"}) {
    std::string bytes;
    notesWith(same, bytes);
    EXPECT_EQ(bytes, plainBytes) << same;
  }
  std::string shiftedBytes;
  // Blanks around the semicolon are allowed. The notes of song and pattern start on beats, so
  // offbeat=-10 must not show in the result.
  auto [shifted, unused] =
      notesWith("  ;  dynamics: downbeat=+12 melody=-6 offbeat=-10\n", shiftedBytes);
  ASSERT_EQ(shifted.size(), plain.size());
  int downbeats = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const test::SmfNote& p = plain[i];
    const test::SmfNote& s = shifted[i];
    EXPECT_EQ(s.on, p.on);
    EXPECT_EQ(s.key, p.key);
    // The division is ticks per quarter note, so 4 * division is one 4/4 bar: at 96 the downbeats
    // would lie at 0, 384 and 768.
    bool downbeat = p.on % (4 * division) == 0;
    downbeats += downbeat ? 1 : 0;
    // Shifts add up: a melody note, on channel 1, moves by 12 - 6 = 6 on a downbeat and by -6
    // elsewhere; accompaniment moves by 12 or 0.
    int expected = (downbeat ? 12 : 0) + (p.channel == 1 ? -6 : 0);
    if (p.channel == 10) continue;  // the closing hit of the drums is no table's
    EXPECT_EQ(s.velocity - p.velocity, expected) << "note " << i << " channel " << p.channel;
  }
  // Melody and bass both start each of the three bars, which gives at least six; without this
  // check the loop could pass with no downbeat seen.
  EXPECT_GE(downbeats, 6);
}

}  // namespace
}  // namespace kztr
