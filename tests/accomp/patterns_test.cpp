#include "accomp/patterns.h"

#include <gtest/gtest.h>

#include <random>

namespace kztr {
namespace {

void store(StyleState& st, PatternKind kind, std::initializer_list<const char*> texts) {
  PatternList& list = st.patterns[kind];
  list = PatternList{};
  for (const char* text : texts) addPatternText(list, text);
}

std::vector<std::string> bars(StyleState& st, PatternKind kind, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    nextPatternBar(st, kind);
    out.emplace_back(st.patternBar);
  }
  return out;
}

// The cycle of a list read character by character, as the lines stand: a line read to its
// end goes on at the start of the next, the last at the start of the first; no character at
// all in a turn gives '\0'. Each character taken counts.
struct CycleReader {
  const PatternList& list;
  std::size_t line = 0;
  std::size_t pos = 0;
  uint64_t charsRead = 0;

  char next() {
    const std::size_t count = list.lines.size();
    for (std::size_t steps = 0; steps <= count && count != 0; ++steps) {
      if (line >= count) line = 0;
      if (pos < list.lines[line].size()) {
        ++charsRead;
        return list.lines[line][pos++];
      }
      line = line + 1 < count ? line + 1 : 0;
      pos = 0;
    }
    return '\0';
  }
};

// The bars as the cycle yields them character by character: separators skipped, the bar up
// to the next separator, which is taken too.
std::string barByCharacters(CycleReader& cycle) {
  char c = cycle.next();
  std::size_t budget = cycleLength(cycle.list) + 1;
  while (c != '\0' && isSeparator(c) && budget-- > 0) c = cycle.next();
  std::string bar;
  while (c != '\0' && !isSeparator(c)) {
    bar += c;
    c = cycle.next();
  }
  return bar;
}

TEST(NextPatternBar, CyclesThroughTheLinesInFileOrder) {
  StyleState st;
  store(st, kBass, {"| 1 5 1 5 | 1 3 5 3 |", ": 1 1/ 5 5"});
  EXPECT_EQ(bars(st, kBass, 4),
            (std::vector<std::string>{" 1 5 1 5 ", " 1 3 5 3 ", " 1 1/ 5 5", " 1 5 1 5 "}));
}

TEST(NextPatternBar, SkipsRunsOfSeparators) {
  StyleState st;
  store(st, kRhythm, {"|| 1 2 ||"});
  EXPECT_EQ(bars(st, kRhythm, 2), (std::vector<std::string>{" 1 2 ", " 1 2 "}));
}

TEST(NextPatternBar, EndsOnListsWithoutBars) {
  StyleState st;
  store(st, kChord, {"|||", ":"});
  EXPECT_EQ(bars(st, kChord, 1), (std::vector<std::string>{""}));
  newPatternList(st, kRhythm);
  EXPECT_EQ(bars(st, kRhythm, 1), (std::vector<std::string>{""}));
  EXPECT_EQ(CycleReader{st.patterns[kRhythm]}.next(), '\0');
  store(st, kBass, {"1 2 3"});  // no separator at all: one turn makes the bar
  EXPECT_EQ(bars(st, kBass, 2), (std::vector<std::string>{"1 2 3", "1 2 3"}));
}

// The program of a list gives the bars, the characters read and the reading position that
// reading the cycle character by character gives, from the start of the list and across
// every turn of it, whatever the lines.
TEST(NextPatternBar, ProgramReadsAsTheCycleDoes) {
  std::minstd_rand random(11);
  const std::string alphabet = "||::  1z.";
  for (int round = 0; round < 500; ++round) {
    std::vector<std::string> lines;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      std::string text(1, random() % 2 ? '|' : ':');
      for (int k = static_cast<int>(random() % 12); k > 0; --k) {
        text += alphabet[random() % alphabet.size()];
      }
      lines.push_back(text);
    }
    StyleState fast;
    for (const std::string& text : lines) addPatternText(fast.patterns[kRhythm], text);
    PatternList slow;
    for (const std::string& text : lines) addPatternText(slow, text);
    CycleReader cycle{slow};
    SCOPED_TRACE(lines.front());
    for (int bar = 0; bar < 12; ++bar) {
      nextPatternBar(fast, kRhythm);
      std::string expected = barByCharacters(cycle);
      ASSERT_EQ(fast.patternBar, expected) << "bar " << bar;
      ASSERT_EQ(fast.patternCharsRead, cycle.charsRead) << "bar " << bar;
      ASSERT_EQ(fast.patterns[kRhythm].readLine, cycle.line);
      ASSERT_EQ(fast.patterns[kRhythm].readPos, cycle.pos);
    }
  }
}

// A beat's reading limit stops a bar among the separators that run over a line's end; the
// next bar goes on from there.
TEST(NextPatternBar, ReadingLimitStopsAmongSeparators) {
  StyleState st;
  store(st, kBass, {"| 1 |||", "||| 2 |"});
  nextPatternBar(st, kBass);
  EXPECT_EQ(st.patternBar, " 1 ");
  st.patternReadLimit = st.patternCharsRead + 2;
  nextPatternBar(st, kBass);
  EXPECT_EQ(st.patternBar, "");
  st.patternReadLimit = UINT64_MAX;
  nextPatternBar(st, kBass);
  EXPECT_EQ(st.patternBar, " 2 ");
  nextPatternBar(st, kBass);
  EXPECT_EQ(st.patternBar, " 1 ");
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
