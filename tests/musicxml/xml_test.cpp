/*
 * Checks XML in both directions: text is escaped, documents are written line by line, and a reader
 * parses them again. The writer keeps the open elements itself, so each close call takes no name
 * and ends the innermost one. Its output is compared byte for byte with the expected text, and a
 * small document is also read back to see that escapes turn into the original characters. The
 * reader is tested on broken input too, since the read-back check rests on it.
 */
#include "musicxml/xml.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/play/xml_reader.h"

namespace kztr {
namespace {

TEST(XmlEscaped, SpecialCharactersAndBytesXmlCannotHold) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // Each byte that cannot stand becomes one '?', so a three-byte surrogate gives three. The text
  // with a NUL needs its length of 9 spelled out, or the string would end after "nul".
  const Case cases[] = {
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"<a href=\"x\">'y'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {std::string("nul\0bell\x07", 9), "nul?bell?"},
      {"caf\xC3\xA9 \xE2\x99\xAA \xF0\x9D\x84\x9E", "caf\xC3\xA9 \xE2\x99\xAA \xF0\x9D\x84\x9E"},
      {"\xE9t\xE9", "?t?"},                           // Latin-1, no UTF-8
      {"\xC0\xAF \xED\xA0\x80", "?? ???"},            // an overlong '/' and a surrogate
      {"\xEF\xBF\xBE \xF4\x90\x80\x80", "??? ????"},  // U+FFFE and above U+10FFFF
      {"cut \xE2\x99", "cut ??"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlEscaped(c.text), c.escaped) << c.text;
}

TEST(XmlWriter, ElementsNestIndentedAndReadBack) {
  XmlWriter xml;
  xmlProlog(xml, "<!DOCTYPE a>");
  openElement(xml, "a", {{"version", "4.0"}, {"title", "x\"y"}});
  textElement(xml, "b", "1 < 2");
  emptyElement(xml, "c", {{"type", "start"}});
  openElement(xml, "d");
  textElement(xml, "e", 42);
  closeElement(xml);
  // An element opened this way keeps its end tag on a line of its own even with nothing inside,
  // unlike the one-line form of emptyElement.
  openElement(xml, "m", "number", -12);
  closeElement(xml);
  closeElement(xml);
  closeElement(xml);  // nothing left open: no effect
  EXPECT_EQ(xml.out.view(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE a>\n"
            "<a version=\"4.0\" title=\"x&quot;y\">\n"
            "  <b>1 &lt; 2</b>\n"
            "  <c type=\"start\"/>\n"
            "  <d>\n"
            "    <e>42</e>\n"
            "  </d>\n"
            "  <m number=\"-12\">\n"
            "  </m>\n"
            "</a>\n");
  test::XmlNode root;
  ASSERT_EQ(test::XmlReader(xml.out.view()).read(root), "");
  EXPECT_EQ(root.attribute("title"), "x\"y");
  EXPECT_EQ(root.textOf("b"), "1 < 2");
  EXPECT_EQ(root.child("d")->textOf("e"), "42");
}

// Lines at every depth, deeper than the indents written in one piece, and a document long
// enough that its room grows many times: each byte as a string built line by line has it.
TEST(XmlWriter, DeepAndLongDocumentsKeepEveryByte) {
  XmlWriter xml;
  std::string expected;
  // Rebuilds the layout independently of the writer: two spaces for each open element, then the
  // text and a line break.
  auto line = [&](std::size_t depth, const std::string& text) {
    expected += std::string(2 * depth, ' ') + text + "\n";
  };
  constexpr std::size_t kDepth = 20;
  for (int round = 0; round < 300; ++round) {
    for (std::size_t depth = 0; depth < kDepth; ++depth) {
      // The numbers run from -7 to 292, so the sign, zero and one to three digits are all written.
      textElement(xml, "n", round - 7);
      line(depth, "<n>" + std::to_string(round - 7) + "</n>");
      textElement(xml, "step", "CDEFGAB"[depth % 7]);
      line(depth, std::string("<step>") + "CDEFGAB"[depth % 7] + "</step>");
      textElement(xml, "sym", '&');
      line(depth, "<sym>&amp;</sym>");
      wordElement(xml, "type", "quarter");
      line(depth, "<type>quarter</type>");
      textElement(xml, "text", round % 2 == 0 ? "a<b" : "ab");
      line(depth, round % 2 == 0 ? "<text>a&lt;b</text>" : "<text>ab</text>");
      // Markup goes out as given, while the '&' and "a<b" above must be escaped.
      markupLine(xml, "<tie type=\"stop\"/>");
      line(depth, "<tie type=\"stop\"/>");
      emptyElement(xml, "dot");
      line(depth, "<dot/>");
      openElement(xml, "level");
      line(depth, "<level>");
    }
    // An end tag stands at the depth of its start tag, hence depth - 1. Closing all 20 levels
    // brings the next round back to no indent.
    for (std::size_t depth = kDepth; depth > 0; --depth) {
      closeElement(xml);
      line(depth - 1, "</level>");
    }
  }
  EXPECT_EQ(xml.out.view(), expected);
  // Clearing must leave no old bytes, and with every level closed the new line starts without
  // indent.
  xml.out.clear();
  emptyElement(xml, "again");
  EXPECT_EQ(xml.out.view(), "<again/>\n");
}

// The tests' reader must find what is not well-formed, or its verdicts on the writer's
// files would mean nothing.
TEST(XmlReader, FindsWhatIsNotWellFormed) {
  // Each text breaks the rules in its own way, from no root element at all to two roots, a
  // repeated attribute and an entity that was never declared.
  const char* const broken[] = {
      "",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a>1 < 2</a>",
      "<a>&nbsp;</a>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=1/>",
      "<a/><b/>",
      "<a>Tom & Jerry</a>",
  };
  for (const char* text : broken) {
    test::XmlNode root;
    // An empty result from read means success, so any message at all passes here.
    EXPECT_NE(test::XmlReader(text).read(root), "") << text;
  }
}

}  // namespace
}  // namespace kztr
