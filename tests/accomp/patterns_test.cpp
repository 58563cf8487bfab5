#include "accomp/patterns.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

void store(CompilerState& st, PatternKind kind, std::initializer_list<const char*> texts) {
  PatternList& list = st.patterns[kind];
  list = PatternList{};
  for (const char* text : texts) addPatternText(list, text);
}

std::vector<std::string> bars(CompilerState& st, PatternKind kind, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    nextPatternBar(st, kind);
    out.push_back(st.patternBar);
  }
  return out;
}

TEST(NextPatternBar, CyclesThroughTheLinesInFileOrder) {
  CompilerState st;
  store(st, kBass, {"| 1 5 1 5 | 1 3 5 3 |", ": 1 1/ 5 5"});
  EXPECT_EQ(bars(st, kBass, 4),
            (std::vector<std::string>{" 1 5 1 5 ", " 1 3 5 3 ", " 1 1/ 5 5", " 1 5 1 5 "}));
}

TEST(NextPatternBar, SkipsRunsOfSeparators) {
  CompilerState st;
  store(st, kRhythm, {"|| 1 2 ||"});
  EXPECT_EQ(bars(st, kRhythm, 2), (std::vector<std::string>{" 1 2 ", " 1 2 "}));
}

TEST(NextPatternBar, EndsOnListsWithoutBars) {
  CompilerState st;
  store(st, kChord, {"|||", ":"});
  EXPECT_EQ(bars(st, kChord, 1), (std::vector<std::string>{""}));
  newPatternList(st, kRhythm);
  EXPECT_EQ(bars(st, kRhythm, 1), (std::vector<std::string>{""}));
  EXPECT_EQ(nextPatternChar(st, kRhythm), '\0');
  store(st, kBass, {"1 2 3"});  // no separator at all: one turn makes the bar
  EXPECT_EQ(bars(st, kBass, 2), (std::vector<std::string>{"1 2 3", "1 2 3"}));
}

TEST(IsDurationChar, EachKindHasItsOwnCharacters) {
  struct Case {
    PatternKind kind;
    const char* takes;
    const char* free;
  };
  const Case cases[] = {
      {kChord, "Zz0-", "1A+_./T"},
      {kBass, "12345670-", "8Aa+#z"},
      {kRhythm, "01234567WXYwxy-", "89Aa+z."},
  };
  for (const Case& c : cases) {
    for (const char* p = c.takes; *p; ++p) EXPECT_TRUE(isDurationChar(c.kind, *p)) << *p;
    for (const char* p = c.free; *p; ++p) EXPECT_FALSE(isDurationChar(c.kind, *p)) << *p;
  }
}

}  // namespace
}  // namespace kztr
