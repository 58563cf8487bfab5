// Header directives: `.xbass`, `.xchord`, `.xrythm`, `.copy` and `.line5`, matched by
// prefix without regard to case; any other dot word acts as `.line5`.
#include "score/header.h"

#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/text.h"

namespace kztr {

namespace {

// Numbers are read up to this and saturate there; beyond kMaxVoiceId they are refused.
constexpr int kMaxCopyNumber = 32767;

bool prefixOf(std::string_view word, std::string_view tableWord) {
  if (word.size() > tableWord.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upperAscii(word[i]) != upperAscii(tableWord[i])) return false;
  }
  return true;
}

// The decimal number after position `i`, leading spaces skipped; 0 without digits.
int numberAfter(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') ++i;
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(kMaxCopyNumber, value * 10 + (text[i] - '0'));
  }
  return value;
}

}  // namespace

void parseCopyRange(CompilerState& st, std::string_view text, const SourcePlace& place) {
  st.options.copyFirst = 0;
  st.options.copyLast = 0;
  std::string upperText(text);
  upperAscii(upperText);
  std::size_t first = upperText.find('M');
  std::size_t second = first == std::string::npos ? first : upperText.find('M', first + 1);
  if (second == std::string::npos) {
    warnCopyRange(st, place);
    return;
  }
  st.options.copyFirst = numberAfter(upperText, first + 1);
  st.options.copyLast = numberAfter(upperText, second + 1);
  // A range past the last voice would write each master line up to 32767 times.
  if (st.options.copyFirst == 0 || st.options.copyLast == 0 ||
      st.options.copyLast < st.options.copyFirst || st.options.copyLast > kMaxVoiceId) {
    warnCopyRange(st, place);
    st.options.copyFirst = 0;
    st.options.copyLast = 0;
  }
}

namespace {

bool sameWord(std::string_view word, std::string_view tableWord) {
  return word.size() == tableWord.size() && prefixOf(word, tableWord);
}

Directive plainDirective(std::string_view word) {
  if (prefixOf(word, "xbass")) return Directive::kNoBass;
  if (prefixOf(word, "xchord")) return Directive::kNoChords;
  if (prefixOf(word, "xrythm")) return Directive::kNoRhythm;
  if (prefixOf(word, "copy")) return Directive::kCopy;
  return Directive::kLetterNotes;
}

std::string_view directiveWord(std::string_view text) {
  std::size_t space = text.find(' ');
  return text.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
}

}  // namespace

bool addForms(std::string_view text, ScoreForms& forms) {
  if (text.empty() || text[0] != '.') return false;
  std::string_view word = directiveWord(text);
  if (plainDirective(word) != Directive::kLetterNotes) return false;
  std::size_t space = text.find(' ');
  std::string_view rest =
      trimSpaces(space == std::string_view::npos ? std::string_view() : text.substr(space + 1));
  if (sameWord(word, "chords") && sameWord(rest, "modern")) {
    forms.modernChords = true;
  } else if (sameWord(word, "ties")) {
    forms.ties = true;
  } else if (sameWord(word, "pickup")) {
    forms.pickup = true;
  } else if (sameWord(word, "lyrics")) {
    forms.lyrics = true;
  } else if (sameWord(word, "minor")) {
    forms.minor = true;
  } else if (sameWord(word, "modern")) {
    forms = ScoreForms{true, true, true, true, true};
  } else {
    return false;
  }
  return true;
}

Directive directiveOf(std::string_view text) {
  Directive plain = plainDirective(directiveWord(text));
  ScoreForms ignored;
  if (plain == Directive::kLetterNotes && addForms(text, ignored)) return Directive::kForms;
  return plain;
}

bool endsHeader(std::string_view text) {
  return findSeparator(text) != std::string_view::npos;
}

void runDirective(CompilerState& st, std::string_view text, std::size_t line) {
  switch (directiveOf(text)) {
    case Directive::kNoBass:
      st.options.bassOn = false;
      return;
    case Directive::kNoChords:
      st.options.chordOn = false;
      return;
    case Directive::kNoRhythm:
      st.options.rhythmOn = false;
      return;
    case Directive::kCopy: {
      std::size_t space = text.find(' ');
      if (space == std::string_view::npos) {
        parseCopyRange(st, std::string_view(), scorePlace(st.reader, line, 0));
      } else {
        parseCopyRange(st, text.substr(space + 1), scorePlace(st.reader, line, space + 1));
      }
      return;
    }
    case Directive::kForms:
      // Kept in the output, so that the player reads the notation as the compiler did.
      addForms(text, st.options.forms);
      writeLine(st, text);
      return;
    case Directive::kLetterNotes:
      // `.line5`, and every word that matches no directive, switches on letter-name notes
      // and is kept in the output for the player.
      st.options.letterNotes = true;
      writeLine(st, text);
      return;
  }
}

std::size_t walkHeader(CompilerState& st) {
  std::size_t i = 0;
  for (; i < st.reader.score.size(); ++i) {
    std::string_view text = st.reader.score.lineText(i);
    if (endsHeader(text)) break;
    if (!text.empty() && text[0] == '.') {
      runDirective(st, text, i);
    } else {
      writeLine(st, text);
    }
  }
  st.reader.currentLine = i < st.reader.score.size() ? i : kNoLine;
  return st.reader.currentLine;
}

}  // namespace kztr
