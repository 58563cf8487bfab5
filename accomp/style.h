// Style files: reading NAME.BCD into the bass, chord and rhythm pattern lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/kztr.h"

namespace kztr {

// Selects the style of a file name, or no style for a name beginning with '0'. A style is
// read from its file once in a run; selecting it again takes its lines as read then.
// `place` is where the score selects it, which a message about the selection names.
void loadStyle(CompilerState& st, std::string name, const SourcePlace& place = {});
// Selects the style an `R=` value names: at most kMaxStyleNameChars characters, cut at a
// '.', then ".BCD". The value stands at `place`.
void selectStyle(CompilerState& st, std::string_view value, const SourcePlace& place = {});
// Forgets every style read; the lists themselves are released with freePatternList.
void releaseStyles(StyleState& style);
// After a bar that selected the style in force (at `place`): a style whose first line names
// another time signature (T=3/4) than the bar's is a lint warning.
void lintStyleMeter(CompilerState& st, const SourcePlace& place);
// Reads the file into the lists that exist and decides which kinds are playable; a file
// that cannot be read is named at `selectedAt`.
void readStyleFile(CompilerState& st, const std::string& name, const SourcePlace& selectedAt = {});
// Drops the comment, turns control characters into spaces, drops leading spaces; returns
// how many characters went from the front.
std::size_t cleanStyleLine(std::string& line);
// Stores the tidied text of `line` from its first separator at the end of the kind's list.
void storePatternLine(StyleState& style, PatternKind kind, std::string& line);
// Appends the settings group of `line` as one bar `[..]%|` to the voice lines of the kind,
// cuts it out of the line and adds it to st.style.styleSettings.
void emitStyleSettings(CompilerState& st, PatternKind kind, std::string& line);

}  // namespace kztr
