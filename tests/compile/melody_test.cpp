// Ties, pickups and lyrics through a whole compile: what the master line may hold under
// `.ties`, `.pickup` and `.lyrics`, what is reported, and that the same scores without the
// directives compile as the plain language always has.
#include "compile/melody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// The messages of a run, each line that names a line of the score.
std::vector<std::string> messagesOf(const std::string& printed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < printed.size()) {
    std::size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    std::string line = printed.substr(start, end - start);
    line.erase(0, line.find_first_not_of("\r "));
    if (line.find("Line ") != std::string::npos && line.find("Reading") == std::string::npos) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

struct Compiled {
  int status;
  std::vector<std::string> messages;
  std::string thm;
};

Compiled compile(const std::string& score) {
  test::MemoryRun run;
  run.put({{"S.KZT", score}});
  Compiled result;
  result.status = run.run({"S"});
  result.messages = messagesOf(run.printed());
  result.thm = run.file("S.THM");
  return result;
}

TEST(Melody, TiesPickupsAndLyricsUnderTheirDirectives) {
  struct Case {
    const char* name;
    std::string score;
    int status;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a hold starts a bar", ".ties\nM1| 5 - - - | - - 3 4 | 1 - - - |\n", 0, {}},
      {"a hold after a rest holds the rest", ".ties\nM1| 5 - 0 0 | - 2 3 4 |\n", 0, {}},
      {"the first bar holds nothing",
       ".ties\nM1| - 2 3 4 |\n",
       1,
       {"Line 2 (Bar 1) : musical note missing before \"-\".",
        "warning : Line 2 (bar 1) wrong beat count"}},
      {"a tie to the same note", ".ties\nM1| 1 2 3 4~ | 4 - - - | #5~ #5 - - |\n", 0, {}},
      {"a tie across blocks", ".ties\nM1| 1 2 3 5~ |\n\nM1| 5 - - - |\n", 0, {}},
      {"ties to other notes and over rests",
       ".ties\nM1| 1 2 3 4~ | 5 - - - | 0~ 1 1 1 | 4~ +4 - - | #4~ 4 - - | 1 1 1 1~ | 0 - - - |\n",
       1,
       {"Line 2 (Bar 2) : tie to a different pitch \"5\".",
        "Line 2 (Bar 3) : tie over a rest \"~\".",
        "Line 2 (Bar 4) : tie to a different pitch \"4\".",
        "Line 2 (Bar 5) : tie to a different pitch \"4\".",
        "Line 2 (Bar 7) : tie over a rest \"0\"."}},
      {"a tie after nothing",
       ".ties\nM1| ~1 2 3 4 |\n",
       1,
       {"Line 2 (Bar 1) : musical note missing before \"~\"."}},
      {"a pickup and the bar that completes it",
       ".pickup\nM1|[T=3/4] 5 | 1 - 3 | 2 - 1 | 5 - |\n\nM1| 3 | 1 - 3 | 2 - |\n",
       0,
       {}},
      {"only the first bar is a pickup, and only a last bar completes it",
       ".pickup\nM1|[T=3/4] 5 | 1 - | 2 - 1 | 1 - 3 |\n\nM1| 1 - 3 | 5 - | 2 - 1 |\n\nM1| 1 - |\n",
       0,
       {"warning : Line 2 (bar 2) wrong beat count", "warning : Line 4 (bar 2) wrong beat count"}},
      {"a last bar that does not complete the pickup",
       ".pickup\nM1| 5 | 1 2 3 4 | 5 |\n",
       0,
       {"warning : Line 2 (bar 3) wrong beat count"}},
      {"words that fit their notes",
       ".lyrics\nM1| 1 2 3 4 | 5 - 5 5 | 1 1 1 1 |\nL | Twin- kle twin- kle | star _ * | |\n",
       0,
       {}},
      {"words that do not fit",
       ".lyrics\nM1| 1 2 3 4 | 5 - 5 5 | 0 0 1 1 |\nL | Twin- kle twin- | star how I | a b c |\n"
       "L2| one two three four | five - six seven |\n",
       0,
       {"warning : Line 3 (bar 1) lyrics do not fit the notes",
        "warning : Line 3 (bar 3) lyrics do not fit the notes"}},
      {"a tied note takes no syllable",
       ".modern\nM1| 1 2 3 4~ | 4 5 - - |\nL | a b c d | e |\n",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Compiled run = compile(c.score);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.messages, c.messages);
  }
}

// The same scores without their directive are the plain language: a '-' that starts a bar,
// a short first bar and a lyrics line are what they always were.
TEST(Melody, WithoutTheDirectivesTheScoresReadAsBefore) {
  Compiled ties = compile("M1| 5 - - - | - - 3 4 | 4~ 5 |\n");
  EXPECT_EQ(ties.status, 1);
  EXPECT_EQ(ties.messages,
            (std::vector<std::string>{"Line 1 (Bar 2) : musical note missing before \"-\".",
                                      "warning : Line 1 (bar 2) wrong beat count",
                                      "warning : Line 1 (bar 3) wrong beat count"}));
  Compiled pickup = compile("M1| 5 | 1 2 3 4 | 1 2 3 |\n");
  EXPECT_EQ(pickup.messages,
            (std::vector<std::string>{"warning : Line 1 (bar 1) wrong beat count",
                                      "warning : Line 1 (bar 3) wrong beat count"}));
  Compiled lyrics = compile("M1| 1 2 3 4 |\nL | a b c d |\n");
  EXPECT_EQ(lyrics.status, 1);
  EXPECT_EQ(lyrics.messages, (std::vector<std::string>{"Line 2 : unknown line ID."}));
}

// The lyrics line is copied into the THM after its master line, where the player passes it
// over, and the directive line is copied in the header.
TEST(Melody, LyricsLinesAndDirectivesAreKeptInTheThm) {
  Compiled run = compile(".lyrics\nM1|[R=0] 1 2 3 4 |\nL1| a b c d |\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.thm.substr(0, run.thm.find("M6")), ".lyrics\nM1|[R=0] 1 2 3 4 |\nL1| a b c d |\n");
}

}  // namespace
}  // namespace kztr
