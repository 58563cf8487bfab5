#include "play/player.h"

#include <gtest/gtest.h>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

TEST(MidiNameFor, ReplacesTheExtension) {
  EXPECT_EQ(midiNameFor("song.THM"), "song.MID");
  EXPECT_EQ(midiNameFor("OUT.THM"), "OUT.MID");
}

// The copies of the score's lines in a THM, found in order: a line the compiler generated,
// or a text the score holds only further up, is no copy; a text the score holds twice is the
// copy of each in turn.
TEST(CopiedLines, FindsTheScoreLineOfEachCopyInOrder) {
  const std::string thm = "Title\nM1|a|\nM2|\x01|\nM6|x|\nM1|a|\nTitle\nM1|a|\n";
  const std::string score = "Title\nM1|a|\nM2|\x01|\nA|C|\n\nM1|a|\n";
  CopiedLines copied = copiedLines(thm, score);
  EXPECT_EQ(copied.lines, (std::vector<uint32_t>{0, 1, 2, 3, 0, 6, 0, 0}));
  EXPECT_EQ(copied.text.substr(copied.at[3], 5), "M2| |");
}

// Under --midi, a player's warning about a line the compiler copied names the score's file and
// line in the GNU layout, where an editor takes the musician; the plain layout names the line
// of the THM, as it always has.
TEST(PerformThm, WarningsOfCopiedLinesNameTheScore) {
  const std::string score = "Title\nM1| 1 2 3 4 |\nM2| 1 2 3 q |\nA| C |\n";
  test::MemoryRun gnu;
  gnu.put({{"song.kzt", score}});
  gnu.run({"--midi", "--diagnostics=gnu", "song"});
  EXPECT_EQ(gnu.status, 0);
  EXPECT_EQ(gnu.printed().substr(0, gnu.printed().find("    MIDI")),
            "song.kzt:3:11: warning: unknown character \"q\" (bar 1)\n M2| 1 2 3 q |\n"
            "           ^\n");
  test::MemoryRun plain;
  plain.put({{"song.kzt", score}});
  plain.run({"--midi", "song"});
  EXPECT_NE(plain.printed().find("\r    Line 3 (Bar 1) : unknown character \"q\".\n"),
            std::string::npos)
      << plain.printed();
  test::MemoryRun played;
  played.put({{"song.THM", gnu.file("song.THM")}});
  played.run({"--play", "--diagnostics=gnu", "song"});
  EXPECT_EQ(played.printed().substr(0, played.printed().find(':')), "song.THM");
}

}  // namespace
}  // namespace kztr
