/*
 * Pins how a bar's text changes the running key and its signature, and which strings read as
 * numbers.
 */
#include "play/params.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(KeyAfterBar, LastKeyOfTheCompleteGroups) {
  bool found = false;
  // The unclosed [1=G is ignored, so E@ in the last closed group decides.
  EXPECT_EQ(keyAfterBar("[1=D] 1 [X=1, 1 = E@] 2 [1=G", 5, found), 8);
  EXPECT_TRUE(found);
  // found is still true from above, so the call itself must clear it.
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
  // Five digits are refused, though four pass above.
  EXPECT_EQ(readNumber("12345"), std::nullopt);
}

TEST(KeyAfterBar, FollowsTheSignatureAsTheKeyIsSpelled) {
  bool found = false;
  int8_t fifths = 3;
  EXPECT_EQ(keyAfterBar("[1=C#] 1 [1=D@] 2", 5, found, &fifths), 6);
  EXPECT_EQ(fifths, -5) << "C# and D@ are one key number, two signatures";
  // A bar without a key leaves fifths at -5.
  EXPECT_EQ(keyAfterBar("1 2", 6, found, &fifths), 6);
  EXPECT_EQ(fifths, -5);
}

}  // namespace
}  // namespace kztr
