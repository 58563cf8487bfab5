#include "play/harmony.h"

#include <gtest/gtest.h>

#include "play_support.h"

namespace kztr {
namespace {

// Each change as "slot+offset root kind-number".
std::vector<std::string> changesOf(const std::vector<std::string>& lines) {
  PlayScore score;
  readThm(test::thmText(lines), score);
  placeBars(score);
  std::vector<std::string> changes;
  for (const ChordChange& c : chordChanges(score)) {
    std::string root(1, c.root.step);
    if (c.root.alter > 0) root += std::string(static_cast<std::size_t>(c.root.alter), '#');
    if (c.root.alter < 0) root += std::string(static_cast<std::size_t>(-c.root.alter), 'b');
    changes.push_back(std::to_string(c.slot) + "+" + std::to_string(c.offset) + " " + root + " " +
                      std::to_string(c.type));
  }
  return changes;
}

TEST(ChordChanges, ChordBarsPairWithMasterBarsAsTheCompilerPairsThem) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {"one symbol per beat, only changes, the chord in force sounding on",
       {"M1| 1 2 3 4 | 1 2 3 4 | 1 2 3 4 |", "A| C G | | G Am |"},
       {"0+0 C 0", "0+24 G 0", "2+24 A 1"}},
      {"a beat of a bar's remainder reads a symbol, beyond the bar none is read",
       {"M1| 1 2/ | 1 |", "A| C G E | F |"},
       {"0+0 C 0", "0+24 G 0", "1+0 F 0"}},
      {"a chord line with fewer bars leaves its last bar in force",
       {"M1| 1 2 | 1 2 | 1 2 |", "A| C | G D |"},
       {"0+0 C 0", "1+0 G 0", "1+24 D 0", "2+0 G 0", "2+24 D 0"}},
      {"a master bar that counts 0 takes a chord bar and opens no slot",
       {"M1|[T=2/4]| 1 2 |", "A| F | G |"},
       {"0+0 G 0"}},
      {"blocks: the last chord line of each, a block without one keeps the last bar",
       {"M1| 1 2 3 4 |", "A| D |", "A| E |", "", "M1| 1 2 |", "", "M1| 1 |", "AR| 5 |"},
       {"0+0 E 0", "2+0 G 0"}},
      {"a chord line with no master line in its block is read by no bar",
       {"M1| 1 |", "A| C |", "", "A| G |", "", "M1| 1 |"},
       {"0+0 C 0"}},
      {"degrees in the master's key, the bar's own key change included",
       {"M1|[1=D] 1 2 3 4 |[1=B@] 1 2 3 4 |", "AR| 1 4 5S 6N | 1 2N 7I 5U |"},
       {"0+0 D 0", "0+24 G 0", "0+48 A 2", "0+72 B 5", "1+0 Bb 0", "1+24 C 5", "1+48 A 3",
        "1+72 F 4"}},
      {"accidentals as written, on letters and on degrees",
       {"M1|[1=F] 1 2 3 4 |", "AR| 4# 7@ |", "", "M1| 1 2 3 4 |", "A| A# B@ Cb |"},
       {"0+0 B 0", "0+24 Eb 0", "1+0 A# 0", "1+24 Bb 0", "1+48 B 0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(changesOf(c.lines), c.changes) << c.what;
}

TEST(ChordChanges, AThmWithoutChordLinesHasNone) {
  EXPECT_EQ(changesOf({"M1| 1 2 3 4 |", "M6|1111|"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace kztr
