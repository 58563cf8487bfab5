// The XML writer. Every element starts on a line of its own, two spaces deeper than the one
// that holds it; an element of text only stays on one line.
#include "musicxml/xml.h"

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
  xml.out.append(2 * xml.ends.size(), ' ');
}

void startTag(XmlWriter& xml, std::string_view name,
              std::initializer_list<XmlAttribute> attributes) {
  indent(xml);
  xml.out += '<';
  xml.out += name;
  for (const XmlAttribute& attribute : attributes) {
    xml.out += ' ';
    xml.out += attribute.name;
    xml.out += "=\"";
    appendEscaped(xml.out, attribute.value);
    xml.out += '"';
  }
}

void endTag(XmlWriter& xml, std::string_view name) {
  xml.out += "</";
  xml.out += name;
  xml.out += ">\n";
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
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
      out += '?';
      ++i;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

void xmlProlog(XmlWriter& xml, std::string_view doctype) {
  xml.out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  xml.out += doctype;
  xml.out += '\n';
}

void openElement(XmlWriter& xml, std::string_view name,
                 std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out += ">\n";
  xml.openNames += name;
  xml.ends.push_back(xml.openNames.size());
}

void closeElement(XmlWriter& xml) {
  if (xml.ends.empty()) return;
  const std::size_t end = xml.ends.back();
  xml.ends.pop_back();
  const std::size_t start = xml.ends.empty() ? 0 : xml.ends.back();
  indent(xml);
  endTag(xml, std::string_view(xml.openNames).substr(start, end - start));
  xml.openNames.resize(start);
}

void emptyElement(XmlWriter& xml, std::string_view name,
                  std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out += "/>\n";
}

void textElement(XmlWriter& xml, std::string_view name, std::string_view text,
                 std::initializer_list<XmlAttribute> attributes) {
  startTag(xml, name, attributes);
  xml.out += '>';
  appendEscaped(xml.out, text);
  endTag(xml, name);
}

void textElement(XmlWriter& xml, std::string_view name, int number) {
  char digits[16];
  auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
  static_cast<void>(error);  // an int always fits
  indent(xml);
  xml.out += '<';
  xml.out += name;
  xml.out += '>';
  xml.out.append(digits, end);
  endTag(xml, name);
}

}  // namespace kztr
