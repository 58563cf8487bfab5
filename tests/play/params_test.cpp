#include "play/params.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(GroupItems, SplitAtCommasWithoutSpaces) {
  EXPECT_EQ(groupItems(" I = 33 , V=1,"), (std::vector<std::string>{"I=33", "V=1", ""}));
  EXPECT_EQ(groupItems(""), std::vector<std::string>{""});
}

TEST(KeyAfterBar, LastKeyOfTheCompleteGroups) {
  bool found = false;
  EXPECT_EQ(keyAfterBar("[1=D] 1 [X=1, 1 = E@] 2 [1=G", 5, found), 8);
  EXPECT_TRUE(found);
  EXPECT_EQ(keyAfterBar("1 2 [I=3]", 5, found), 5);
  EXPECT_FALSE(found);
}

TEST(ReadNumber, WholeNumbersWithASign) {
  EXPECT_EQ(readNumber("33"), 33);
  EXPECT_EQ(readNumber("-2"), -2);
  EXPECT_EQ(readNumber("+2"), 2);
  EXPECT_EQ(readNumber("0127"), 127);
  EXPECT_EQ(readNumber(""), std::nullopt);
  EXPECT_EQ(readNumber("-"), std::nullopt);
  EXPECT_EQ(readNumber("3x"), std::nullopt);
  EXPECT_EQ(readNumber("12345"), std::nullopt);
}

TEST(MeterTicks, TheSevenTimeSignatures) {
  EXPECT_EQ(meterTicks("1/4"), 24);
  EXPECT_EQ(meterTicks("3/4x"), 72);
  EXPECT_EQ(meterTicks("4/4"), 96);
  EXPECT_EQ(meterTicks("3/8"), 36);
  EXPECT_EQ(meterTicks("6/8"), 72);
  EXPECT_EQ(meterTicks("9/8"), 108);
  EXPECT_EQ(meterTicks("5/4"), 0);
  EXPECT_EQ(meterTicks("12/8"), 0);
  EXPECT_EQ(meterTicks("3"), 0);
}

}  // namespace
}  // namespace kztr
