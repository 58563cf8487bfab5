// The XML writer. Every element starts on a line of its own, two spaces deeper than the one
// that holds it; an element of text only stays on one line.
#include "musicxml/xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

namespace kztr {

namespace {

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of a character that XML allows at `at`, or
// 0: no overlong forms, no surrogates, nothing above U+10FFFF, neither U+FFFE nor U+FFFF.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The leads whose second byte has a narrower range than any continuation byte.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continuation(byte(i))) return 0;
  }
  bool noncharacter = lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE;
  return noncharacter ? 0 : length;
}

// Whether a byte stands for itself in character data and attribute values: printable ASCII
// but for the five special characters.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (char c : std::string_view("&<>\"'")) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

void indent(XmlWriter& xml) {
  xml.out.spaces(2 * xml.open.size());
}

void startTag(XmlWriter& xml, std::string_view name,
              std::initializer_list<XmlAttribute> attributes) {
  indent(xml);
  xml.out.append('<');
  xml.out.append(name);
  for (const XmlAttribute& attribute : attributes) {
    xml.out.append(' ');
    xml.out.append(attribute.name);
    xml.out.append("=\"");
    appendEscaped(xml.out, attribute.value);
    xml.out.append('"');
  }
}

void endTag(XmlWriter& xml, std::string_view name) {
  xml.out.append("</");
  xml.out.append(name);
  xml.out.append(">\n");
}

// Whether a text stands for itself, as it is.
bool plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return kPlainBytes[static_cast<unsigned char>(c)]; });
}

}  // namespace

void XmlText::grow(std::size_t size) {
  bytes_.resize(std::max({2 * bytes_.size(), size_ + size + kSlack, std::size_t{1} << 12}));
}

void appendEscaped(XmlText& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // The bytes that stand for themselves go in a run at once.
    std::size_t plain = i;
    while (plain < text.size() && kPlainBytes[static_cast<unsigned char>(text[plain])]) ++plain;
    out.append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;
    char c = text[i];
    std::size_t length = sequenceAt(text, i);
    if (length == 0 ||
        (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      out.append('?');
      ++i;
      continue;
    }
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      case '\'':
        out.append("&apos;");
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
}

std::string xmlEscaped(std::string_view text) {
  XmlText out;
  appendEscaped(out, text);
  return std::string(out.view());
}

void xmlProlog(XmlWriter& xml, std::string_view doctype) {
  xml.out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  xml.out.append(doctype);
  xml.out.append('\n');
}

void openElement(XmlWriter& xml, std::string_view name,
                 std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out.append(">\n");
  xml.open.push_back(name);
}

void emptyElement(XmlWriter& xml, std::string_view name,
                  std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out.append("/>\n");
}

void textElement(XmlWriter& xml, std::string_view name, std::string_view text,
                 std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out.append('>');
  appendEscaped(xml.out, text);
  endTag(xml, name);
}

void textElement(XmlWriter& xml, std::string_view name, std::string_view text) {
  if (plain(text)) {
    xml_lines::textLine(xml, name, text);
  } else {
    textElement(xml, name, text, {});
  }
}

}  // namespace kztr
