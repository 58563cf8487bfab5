// Header directives: the lines in front of the first score line.
#pragma once

#include <string_view>

#include "base/diagnostics.h"
#include "base/kztr.h"

namespace kztr {

// The directives, by the word after the '.'; a word that names none turns on letter-name notes.
enum class Directive { kNoBass, kNoChords, kNoRhythm, kCopy, kLetterNotes, kForms };

// A line that ends the header: any '|' or ':', even one inside a comment. The player finds the
// end of a THM's header with the same rule.
bool endsHeader(std::string_view text);
// What a directive line (beginning with '.') does.
Directive directiveOf(std::string_view text);
// The notation that a directive line asks for, added to `forms`; false for a line that is
// none of `.chords modern`, `.ties`, `.pickup`, `.lyrics`, `.minor` and `.modern` (all of
// them). These words are matched whole, not by prefix, and only when the word names none of
// the directives of the plain language, so that every other dot line reads as it always has.
bool addForms(std::string_view text, ScoreForms& forms);
// Copies the header's free text, runs its directives, and leaves st.reader.currentLine on the first
// score line (kNoLine when there is none), which it also returns.
std::size_t walkHeader(CompilerState& st);
// Runs one directive line (a line beginning with '.'); `line` is its index in st.reader.score, for
// the place that a message names.
void runDirective(CompilerState& st, std::string_view text, std::size_t line = kNoLine);
// Sets copyFirst and copyLast from the text after `.copy`, which stands at `place`.
void parseCopyRange(CompilerState& st, std::string_view text, const SourcePlace& place = {});

}  // namespace kztr
