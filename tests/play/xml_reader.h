// The tests' own XML reader, written apart from the product's writer: it parses a whole
// document (a declaration, a document type line, elements, attributes, text and the five
// predefined entities) and says where it is not well-formed, so that tests can check the
// structure of a MusicXML file and read its elements back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kztr::test {

// A node owns its children by value, so the pointers handed out below hold only while the node
// lives and its child list is unchanged. Text around children is joined without its place:
// `<a>x<b/>y</a>` gives "xy".
struct XmlNode {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // character data directly inside, entities replaced
  std::vector<XmlNode> children;

  // Looks at direct children only and returns the first match in document order, or null.
  const XmlNode* child(std::string_view childName) const {
    for (const XmlNode& c : children) {
      if (c.name == childName) return &c;
    }
    return nullptr;
  }
  std::vector<const XmlNode*> all(std::string_view childName) const {
    std::vector<const XmlNode*> found;
    for (const XmlNode& c : children) {
      if (c.name == childName) found.push_back(&c);
    }
    return found;
  }
  // The text of the named child, or "" without one.
  std::string textOf(std::string_view childName) const {
    const XmlNode* c = child(childName);
    return c == nullptr ? "" : c->text;
  }
  // A missing attribute and an empty one both give "".
  std::string attribute(const std::string& key) const {
    auto found = attributes.find(key);
    return found == attributes.end() ? "" : found->second;
  }
};

class XmlReader {
 public:
  // Keeps only a view, so the text must outlive the reader. The position is never reset, so a
  // reader serves for one document.
  explicit XmlReader(std::string_view text) : text_(text) {}

  // Parses the document into `root`; returns "" or the first fault found.
  std::string read(XmlNode& root) {
    skipSpace();
    if (startsWith("<?xml")) skipPast("?>");
    skipSpace();
    // Stops at the first '>', so the document type must not contain declarations of its own.
    if (startsWith("<!DOCTYPE")) skipPast(">");
    skipSpace();
    if (!startsWith("<")) return fault("no root element");
    // On a fault `root` keeps whatever was read up to then.
    std::string error = element(root);
    if (!error.empty()) return error;
    skipSpace();
    return pos_ == text_.size() ? "" : fault("text after the root element");
  }

 private:
  // Expects to stand on '<' and, on success, leaves the position just after the element. It calls
  // itself for each child, so the call depth equals the nesting of the document. It adds to
  // `node`, which should therefore be empty.
  std::string element(XmlNode& node) {
    ++pos_;  // '<'
    node.name = name();
    if (node.name.empty()) return fault("element without a name");
    for (;;) {
      // Space is optional before the end of a tag but required before an attribute, so it is
      // remembered until the end has been ruled out.
      bool spaced = skipSpace();
      if (startsWith("/>")) {
        pos_ += 2;
        return "";
      }
      if (startsWith(">")) {
        ++pos_;
        break;
      }
      if (!spaced) return fault("no space before an attribute");
      std::string key = name();
      if (key.empty() || !startsWith("=\"")) return fault("attribute without =\"");
      pos_ += 2;
      std::size_t end = text_.find('"', pos_);
      if (end == std::string_view::npos) return fault("attribute value without its end");
      std::string value;
      std::string error = characters(text_.substr(pos_, end - pos_), value);
      if (!error.empty()) return error;
      // emplace leaves an existing key alone and reports it, which is how a repeated attribute is
      // noticed.
      if (!node.attributes.emplace(key, value).second) return fault("attribute given twice");
      pos_ = end + 1;
    }
    for (;;) {
      std::size_t open = text_.find('<', pos_);
      if (open == std::string_view::npos) return fault("element " + node.name + " not closed");
      // Appends, so the runs of text between children collect in one string.
      std::string error = characters(text_.substr(pos_, open - pos_), node.text);
      if (!error.empty()) return error;
      pos_ = open;
      if (startsWith("</")) {
        pos_ += 2;
        if (name() != node.name || !startsWith(">")) return fault("end tag of another element");
        ++pos_;
        return "";
      }
      // The reference to the new child stays valid during the call, which only grows that child's
      // own list. Whatever follows '<' is read as an element, so a comment or CDATA section is
      // reported as an element without a name.
      node.children.emplace_back();
      error = element(node.children.back());
      if (!error.empty()) return error;
    }
  }

  // Character data with its entities replaced; a bare '<' or '&' is a fault.
  std::string characters(std::string_view data, std::string& out) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      char c = data[i];
      // Only attribute values can get here, as element text is cut before the next '<'.
      if (c == '<') return fault("'<' in character data");
      if (c != '&') {
        out += c;
        continue;
      }
      std::size_t semicolon = data.find(';', i);
      if (semicolon == std::string_view::npos) return fault("'&' without an entity");
      std::string_view entity = data.substr(i + 1, semicolon - i - 1);
      static const std::map<std::string_view, char> kEntities = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      auto known = kEntities.find(entity);
      if (known == kEntities.end()) return fault("unknown entity");
      out += known->second;
      // The loop's own step then moves past the semicolon.
      i = semicolon;
    }
    return "";
  }

  // Returns "" and does not move if no name starts here. Only ASCII letters, '_' and ':' may start
  // one.
  std::string name() {
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
      // Digits, '-' and '.' are accepted only after the first character.
      bool inside = pos_ > start && ((c >= '0' && c <= '9') || c == '-' || c == '.');
      if (!letter && !inside) break;
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }
  bool skipSpace() {
    std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    return pos_ > start;
  }
  bool startsWith(std::string_view prefix) const {
    // substr throws when its start lies beyond the end, hence the limit.
    return text_.substr(std::min(pos_, text_.size())).substr(0, prefix.size()) == prefix;
  }
  void skipPast(std::string_view end) {
    std::size_t at = text_.find(end, pos_);
    // Without the end mark everything is skipped, so read() then reports that there is no root
    // element.
    pos_ = at == std::string_view::npos ? text_.size() : at + end.size();
  }
  std::string fault(const std::string& what) const {
    return what + " at byte " + std::to_string(pos_);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace kztr::test
