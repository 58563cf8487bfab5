/*
 * Runs squeezeBefore over a table of texts: the spaces in front of the given character go, and all
 * other spaces stay.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace kztr {
namespace {

TEST(SqueezeBefore, Table) {
  struct Case {
    const char* text;
    char character;
    const char* expected;
  };
  // With a space as the character, a run of spaces shrinks to its last one.
  const Case cases[] = {
      {"1  .", '.', "1."},
      {"1  -  -", '-', "1--"},
      {"a   b  c", ' ', "a b c"},
      {"  .1", '.', ".1"},
      {"1.2", '.', "1.2"},
      {"a  ", ' ', "a "},
      {" 1 5  1 / 5 ", '/', " 1 5  1/ 5 "},
      {"", '.', ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    squeezeBefore(text, c.character);
    EXPECT_EQ(text, c.expected) << "text '" << c.text << "' character '" << c.character << "'";
  }
}

}  // namespace
}  // namespace kztr
