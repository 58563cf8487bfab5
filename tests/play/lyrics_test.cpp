// The words of the lyrics lines, timed to the master notes they are sung on.
#include "play/lyrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_support.h"

namespace kztr {
namespace {

std::string describe(const std::vector<TimedLyric>& lyrics) {
  std::string text;
  for (const TimedLyric& l : lyrics) {
    text += std::to_string(l.tick) + ":" + std::to_string(l.verse) + ":" + l.text + ":" +
            l.syllabic + (l.extend ? "_" : "") + " ";
  }
  return text;
}

TEST(TimeLyrics, OneSyllableForEachNoteTheWordsReach) {
  struct Case {
    const char* what;
    std::vector<std::string> thm;
    std::string lyrics;
  };
  const Case cases[] = {
      {"words joined by '-' and single ones",
       {".lyrics", "M1| 1 2 3 4 | 5 - 5 5 |", "L | Twin- kle twin- kle | lit- tle star |"},
       "0:1:Twin:b 24:1:kle:e 48:1:twin:b 72:1:kle:e 96:1:lit:b 144:1:tle:e 168:1:star:s "},
      {"a lone '-' joins, '_' holds a syllable, '*' leaves a note without one",
       {".lyrics", "M1| 1 2 3 4 | 5 5 5 5 |", "L | a - men _ * | glo- - ri- a |"},
       "0:1:a:b 24:1:men:e_ 96:1:glo:b 120:1:ri:m 144:1:a:e "},
      {"rests, holds and tied-into notes take no syllable",
       {".modern", "M1| 1 0 2 - | 3~ 3 4. 5/ |", "L | one two | three four five |"},
       "0:1:one:s 48:1:two:s 96:1:three:s 144:1:four:s 180:1:five:s "},
      {"verses, and words that run past the notes",
       {".lyrics", "M1| 1 2 |", "L | a b c |", "L2| x y |"},
       "0:1:a:s 0:2:x:s 24:1:b:s 24:2:y:s "},
      {"a lyrics line pairs with its own block's master line",
       {".lyrics", "M1| 1 2 3 4 |", "", "M1| 5 6 |", "L | so la |"},
       "96:1:so:s 120:1:la:s "},
      {"without the directive there are no words", {"M1| 1 2 |", "L | a b |"}, ""},
  };
  for (const Case& c : cases) {
    test::Played played = test::playLines(c.thm);
    EXPECT_EQ(describe(played.perf.lyrics), c.lyrics) << c.what;
    EXPECT_EQ(describe(timeLyrics(played.score)), c.lyrics) << c.what;
  }
}

}  // namespace
}  // namespace kztr
