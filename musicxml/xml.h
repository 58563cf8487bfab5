// A small XML writer: a document built element by element, each on its own line indented
// by its depth, with text and attribute values escaped.
#pragma once

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kztr {

// Text that grows at its end: room is made in large steps, and bytes are copied into it
// without the checks of a string at every step.
class XmlText {
 public:
  // `size` bytes of room at the end, to be filled.
  char* room(std::size_t size) {
    if (size_ + size + kSlack > bytes_.size()) grow(size);
    char* at = bytes_.data() + size_;
    size_ += size;
    return at;
  }
  void append(std::string_view text) {
    if (!text.empty()) std::memcpy(room(text.size()), text.data(), text.size());
  }
  void append(char c) { *room(1) = c; }
  void spaces(std::size_t count) {
    if (count > 0) std::memset(room(count), ' ', count);
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }
  // Empties the text and keeps its room.
  void clear() { size_ = 0; }
  // Bytes past the room asked for that may be written over: a line's indent is written in
  // one piece as long as the longest, and its end taken as room.
  static constexpr std::size_t kSlack = 64;

 private:
  void grow(std::size_t size);

  std::string bytes_;     // the room, of which the first size_ bytes hold the text
  std::size_t size_ = 0;  // bytes of text
};

// A number as the text of an attribute, made without taking memory.
class XmlNumber {
 public:
  explicit XmlNumber(long number)
      : size_(static_cast<std::size_t>(
            std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_)) {}
  operator std::string_view() const { return {digits_, size_}; }  // NOLINT(google-explicit-*)

 private:
  char digits_[24];   // the digits, with a sign for a negative number
  std::size_t size_;  // how many
};

struct XmlAttribute {
  std::string_view name;   // the attribute's name
  std::string_view value;  // its value, escaped as it is written
};

struct XmlWriter {
  XmlText out;                         // the document so far
  std::vector<std::string_view> open;  // the names of the elements open, outermost first
};

// Text as XML character data or an attribute value: the five special characters as
// entities; bytes that XML cannot hold (control characters other than tab, line feed and
// carriage return, and bytes that are no UTF-8) as '?'.
std::string xmlEscaped(std::string_view text);
// The same appended to `out`.
void appendEscaped(XmlText& out, std::string_view text);

// The XML declaration and a document type line, which must come first.
void xmlProlog(XmlWriter& xml, std::string_view doctype);

// The elements. An element's name is kept while it is open: it must outlive the element (the
// names are the writer's own words). The elements without attributes are made here, each
// line with one request for room.
void openElement(XmlWriter& xml, std::string_view name,
                 std::initializer_list<XmlAttribute> attributes);
// An element without content: `<name/>`.
void emptyElement(XmlWriter& xml, std::string_view name,
                  std::initializer_list<XmlAttribute> attributes);
// An element that holds text only.
void textElement(XmlWriter& xml, std::string_view name, std::string_view text,
                 std::initializer_list<XmlAttribute> attributes);

namespace xml_lines {

inline char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Room for a line of `size` bytes after the indent of the depth, the indent written.
inline char* indented(XmlWriter& xml, std::size_t size) {
  constexpr std::size_t kWide = 32;  // the indents written in one piece
  static_assert(kWide <= XmlText::kSlack);
  const std::size_t indent = 2 * xml.open.size();
  char* at = xml.out.room(indent + size);
  if (indent <= kWide) {
    std::memset(at, ' ', kWide);
  } else {
    std::memset(at, ' ', indent);
  }
  return at + indent;
}

// `<name>text</name>` and a line feed, the text as it stands.
inline void textLine(XmlWriter& xml, std::string_view name, std::string_view text) {
  char* at = indented(xml, 2 * name.size() + text.size() + 6);
  *at++ = '<';
  at = put(at, name);
  *at++ = '>';
  at = put(at, text);
  *at++ = '<';
  *at++ = '/';
  at = put(at, name);
  *at++ = '>';
  *at = '\n';
}

}  // namespace xml_lines

inline void openElement(XmlWriter& xml, std::string_view name) {
  char* at = xml_lines::indented(xml, name.size() + 3);
  *at++ = '<';
  at = xml_lines::put(at, name);
  *at++ = '>';
  *at = '\n';
  xml.open.push_back(name);
}

// `<name attribute="number">`, the element left open.
inline void openElement(XmlWriter& xml, std::string_view name, std::string_view attribute,
                        int number) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const std::string_view text(digits, static_cast<std::size_t>(end - digits));
  char* at = xml_lines::indented(xml, name.size() + attribute.size() + text.size() + 7);
  *at++ = '<';
  at = xml_lines::put(at, name);
  *at++ = ' ';
  at = xml_lines::put(at, attribute);
  *at++ = '=';
  *at++ = '"';
  at = xml_lines::put(at, text);
  *at++ = '"';
  *at++ = '>';
  *at = '\n';
  xml.open.push_back(name);
}

// Closes the innermost open element.
inline void closeElement(XmlWriter& xml) {
  if (xml.open.empty()) return;
  const std::string_view name = xml.open.back();
  xml.open.pop_back();
  char* at = xml_lines::indented(xml, name.size() + 4);
  *at++ = '<';
  *at++ = '/';
  at = xml_lines::put(at, name);
  *at++ = '>';
  *at = '\n';
}

inline void emptyElement(XmlWriter& xml, std::string_view name) {
  char* at = xml_lines::indented(xml, name.size() + 4);
  *at++ = '<';
  at = xml_lines::put(at, name);
  *at++ = '/';
  *at++ = '>';
  *at = '\n';
}

void textElement(XmlWriter& xml, std::string_view name, std::string_view text);

inline void textElement(XmlWriter& xml, std::string_view name, int number) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  xml_lines::textLine(xml, name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// An element whose text is one letter.
inline void textElement(XmlWriter& xml, std::string_view name, char letter) {
  if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
    xml_lines::textLine(xml, name, std::string_view(&letter, 1));
  } else {
    textElement(xml, name, std::string_view(&letter, 1));
  }
}

// A line of the writer's own markup, which needs no escaping, at the depth of the elements
// open: `<tie type="stop"/>`.
inline void markupLine(XmlWriter& xml, std::string_view markup) {
  char* at = xml_lines::indented(xml, markup.size() + 1);
  at = xml_lines::put(at, markup);
  *at = '\n';
}

// An element that holds one of the writer's own words, which need no escaping.
inline void wordElement(XmlWriter& xml, std::string_view name, std::string_view word) {
  xml_lines::textLine(xml, name, word);
}

}  // namespace kztr
