// A small XML writer: a document built element by element, each on its own line indented
// by its depth, with text and attribute values escaped.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kztr {

struct XmlAttribute {
  std::string_view name;
  std::string value;
};

struct XmlWriter {
  std::string out;                // the document so far
  std::string openNames;          // the names of the elements open, one after another
  std::vector<std::size_t> ends;  // where each open element's name ends in openNames
};

// Text as XML character data or an attribute value: the five special characters as
// entities; bytes that XML cannot hold (control characters other than tab, line feed and
// carriage return, and bytes that are no UTF-8) as '?'.
std::string xmlEscaped(std::string_view text);
// The same appended to `out`.
void appendEscaped(std::string& out, std::string_view text);

// The XML declaration and a document type line, which must come first.
void xmlProlog(XmlWriter& xml, std::string_view doctype);
void openElement(XmlWriter& xml, std::string_view name,
                 std::initializer_list<XmlAttribute> attributes = {});
// Closes the innermost open element.
void closeElement(XmlWriter& xml);
// An element without content: `<name/>`.
void emptyElement(XmlWriter& xml, std::string_view name,
                  std::initializer_list<XmlAttribute> attributes = {});
// An element that holds text only.
void textElement(XmlWriter& xml, std::string_view name, std::string_view text,
                 std::initializer_list<XmlAttribute> attributes = {});
void textElement(XmlWriter& xml, std::string_view name, int number);

}  // namespace kztr
