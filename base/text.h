// Small text tools used across the compiler and the player: ASCII case, control characters,
// the pattern letters, trimming, and squeezeBefore, which deletes the spaces standing in front
// of a character.
#pragma once

#include <string>
#include <string_view>

namespace kztr {

// 'a'..'z' upper-cased; every other byte as it is (names and notation are ASCII).
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void upperAscii(std::string& text) {
  for (char& c : text) c = upperAscii(c);
}

// A byte that a line of text cannot hold as it stands: below 32 or from 128 up.
inline bool isControlByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte >= 128;
}

// Every control byte becomes a space. One pass without branches, which the compiler turns
// into vector instructions.
inline void blankControls(std::string& text) {
  for (char& c : text) c = isControlByte(c) ? ' ' : c;
}

// The upper-case letters A to G of a pattern, which reset a generated voice's octave level.
inline bool isPatternLetter(char c) {
  return c >= 'A' && c <= 'G';
}

// The text without its leading and trailing spaces.
inline std::string_view trimSpaces(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Drops the trailing spaces of `text` in place.
inline void trimTrailingSpaces(std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
}

// Deletes, in place, every run of spaces that stands directly before an occurrence of
// `character`. With a space as the character, every run of spaces becomes one space.
void squeezeBefore(std::string& text, char character);

// The text with the letters A to Z lower-cased; other bytes stay as they are.
inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

}  // namespace kztr
