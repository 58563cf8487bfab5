// Line classification: which lines are score lines, and which voice a score line is.
#include "score/classify.h"

namespace kztr {

int lyricsVerse(std::string_view text) {
  if (text.empty() || (text[0] != 'L' && text[0] != 'l')) return 0;
  std::size_t i = 1;
  int verse = 1;
  if (i < text.size() && text[i] >= '1' && text[i] <= '9') verse = text[i++] - '0';
  while (i < text.size() && text[i] == ' ') ++i;
  return i < text.size() && isSeparator(text[i]) ? verse : 0;
}

bool isScoreLine(std::string_view text) {
  // One pass that stops at the first separator: score lines have theirs near the front.
  for (char c : text) {
    if (c == '|' || c == ':') return true;
    if (c == ';') return false;
  }
  return false;
}

namespace {

char at(std::string_view text, std::size_t i) {
  return i < text.size() ? text[i] : '\0';
}

bool isSeparatorOrSpace(char c) {
  return c == ' ' || c == ':' || c == '|';
}

// Reads the id characters; returns the id and where the id ends, or kUnknownLineId.
LineId readId(std::string_view text, std::size_t& end, ChordMark& mark) {
  char first = at(text, 0);
  char second = at(text, 1);
  if (first == 'A' || first == 'a') {
    if (second == ' ' || second == 'A' || second == 'a' || second == 'R' || second == 'r') {
      mark = second == 'R' || second == 'r' ? ChordMark::kDegrees : ChordMark::kLetters;
      end = 2;
      return kChordLineId;
    }
    if (second == ':' || second == '|') {
      mark = ChordMark::kLetters;
      end = 1;
      return kChordLineId;
    }
    return kUnknownLineId;
  }
  if (first != 'M' && first != 'm') return kUnknownLineId;
  if (isSeparatorOrSpace(second)) {
    end = 1;
    return 1;
  }
  if (second == '1') {
    char third = at(text, 2);
    if (isSeparatorOrSpace(third)) {
      end = 2;
      return 1;
    }
    if (third >= '0' && third <= '2') {
      end = 3;
      return 10 + (third - '0');  // M10 to M12
    }
    return kUnknownLineId;
  }
  if (second >= '2' && second <= '9') {
    end = 2;
    return second - '0';
  }
  return kUnknownLineId;
}

}  // namespace

LineId classifyLine(std::string_view text, ChordMark* mark) {
  std::size_t end = 0;
  ChordMark seen = ChordMark::kNone;
  LineId id = readId(text, end, seen);
  if (mark != nullptr) *mark = seen;
  if (id == kUnknownLineId) return id;
  for (std::size_t i = end; i < text.size() && text[i] != ':' && text[i] != '|'; ++i) {
    if (text[i] != ' ') return kUnknownLineId;
  }
  return id;
}

}  // namespace kztr
