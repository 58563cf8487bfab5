// Replays the player's seeds and every input that ever broke a property of a --play run, and
// checks the harness itself: how inputs are split and repeated, how its faults end a run,
// that long inputs reach the long-piece and many-line paths, and that its MIDI check
// refuses what a synthesizer cannot play right.
#include "fuzz/play_harness.h"

#include <gtest/gtest.h>

#include "fuzz/replay.h"
#include "play/smf_reader.h"

namespace kztr::fuzz {
namespace {

std::string check(const std::string& bytes, PlayOutcome* outcome = nullptr) {
  return checkPlay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), outcome);
}

TEST(PlayFuzzReplay, EverySeedAndRegressionKeepsTheProperties) {
  EXPECT_GT(test::replayFolder("play/corpus", [](const std::string& b) { return check(b); }), 0);
  test::replayFolder("play/regressions", [](const std::string& b) { return check(b); });
}

TEST(PlayFuzzInput, SplitsJoinsAndRepeatsALongPiece) {
  PlayInput in;
  in.thm = "M1| 1 |\n";
  in.fault = kPlayDiskFull;
  in.fullAfter = 32;
  in.midiNamed = true;
  std::string joined = joinPlayInput(in);
  PlayInput back = splitPlayInput(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
  EXPECT_EQ(back.thm, in.thm);
  EXPECT_EQ(back.fault, kPlayDiskFull);
  EXPECT_EQ(back.fullAfter, 32);
  EXPECT_TRUE(back.midiNamed);
  EXPECT_EQ(back.size, kAsGiven);
  struct Case {
    PlaySize size;
    std::string thm;
    std::size_t atLeast;  // bytes after repetition
  };
  const Case cases[] = {
      {kLongPiece, "M1| 1 |\n", kLongThmBytes},
      {kManyLines, "M1| 1 |\nM1| 2 |\n", kManyLinesCount * 8},
      {kManyLines, "M1| 1 |", kManyLinesCount * 7},  // no newline: one line to repeat
  };
  for (const Case& c : cases) {
    in.thm = c.thm;
    in.size = c.size;
    joined = joinPlayInput(in);
    back = splitPlayInput(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
    EXPECT_GE(back.thm.size(), c.atLeast) << c.thm;
    EXPECT_LE(back.thm.size(), kLongThmBytes + c.thm.size()) << c.thm;
    EXPECT_EQ(back.thm.size() % c.thm.size(), 0u) << c.thm;
    EXPECT_EQ(back.thm.substr(0, 2 * c.thm.size()), c.thm + c.thm);
  }
}

TEST(PlayFuzzInput, FaultsEndTheRunWithoutAFile) {
  struct Case {
    PlayFault fault;
    int status;
  };
  const Case cases[] = {
      {kPlayNoFault, 0}, {kPlayDiskFull, 1}, {kPlayFullAtClose, 1}, {kPlayCannotCreate, 1}};
  for (const Case& c : cases) {
    PlayInput in;
    in.thm = "M1| 1 2 3 4 |\nM10| 1 2 1 2 |\n";
    in.fault = c.fault;
    in.fullAfter = 16;
    PlayOutcome o;
    EXPECT_EQ(check(joinPlayInput(in), &o), "") << c.fault;
    EXPECT_EQ(o.status, c.status) << c.fault;
    EXPECT_EQ(o.midiExists, c.status == 0) << c.fault;
  }
}

// A bar of 32,760 ticks repeated to the long size makes a piece of more than 2^28 pulses: the
// first track, silent in between, needs bridges. A short line repeated passes 65,535 lines,
// and the warning names its line unwrapped.
TEST(PlayFuzzInput, LongInputsReachTheLongPieceAndManyLinePaths) {
  PlayInput in;
  in.size = kLongPiece;
  in.thm = "M1| 1" + std::string(1364, '-') + " |\n";
  PlayOutcome o;
  ASSERT_EQ(check(joinPlayInput(in), &o), "");
  ::kztr::test::SmfFile file;
  ASSERT_EQ(::kztr::test::SmfReader(o.midi).read(file), "");
  int bridges = 0;
  for (const ::kztr::test::SmfEvent& e : file.tracks.at(0).events) bridges += e.meta == 0x01;
  EXPECT_GT(file.tracks[0].events.back().pulse, int64_t{1} << 28);
  EXPECT_GT(bridges, 0);

  in.size = kManyLines;
  in.thm = "M1| 1 2 |\n";
  for (int i = 0; i < 98; ++i) in.thm += "M2| 1 |\n";
  in.thm += "M1| 1 q |\n";
  ASSERT_EQ(check(joinPlayInput(in), &o), "");
  const std::size_t lines = (kManyLinesCount / 100 + 1) * 100;
  EXPECT_NE(o.standardOut.find("Line " + std::to_string(lines) + " (Bar 1) : unknown character"),
            std::string::npos);
}

// The MIDI check itself: files that break the format or cut a note are refused.
TEST(PlayFuzzMidi, RefusesWhatASynthesizerCannotPlayRight) {
  const std::string header("MThd\0\0\0\x06\0\x01\0\x01\0\x60", 14);
  auto file = [&](const std::string& events) {
    std::string length(4, '\0');
    length[3] = static_cast<char>(events.size());
    return header + "MTrk" + length + events;
  };
  const std::string end("\0\xFF\x2F\0", 4);
  struct Case {
    const char* what;
    std::string bytes;
    int notes;
    bool good;
  };
  const Case cases[] = {
      {"a note on and its note off", file(std::string("\0\x90\x3C\x5A\x60\x80\x3C\0", 8) + end), 1,
       true},
      {"a delta of five bytes",
       file(std::string("\x81\x80\x80\x80\0\x90\x3C\x5A\0\x80\x3C\0", 12) + end), 1, false},
      {"a key struck while it sounds",
       file(std::string("\0\x90\x3C\x5A\x10\x90\x3C\x5A\x10\x80\x3C\0\x10\x80\x3C\0", 16) + end), 2,
       false},
      {"a key still sounding at the end", file(std::string("\0\x90\x3C\x5A", 4) + end), 1, false},
      {"notes miscounted", file(std::string("\0\x90\x3C\x5A\x60\x80\x3C\0", 8) + end), 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkMidi(c.bytes, 1, c.notes).empty(), c.good) << c.what;
  }
}

}  // namespace
}  // namespace kztr::fuzz
