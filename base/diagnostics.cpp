// Reports, warnings, fatal ends and output lines, in the plain layout or the GNU layout.
#include "base/diagnostics.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "base/console.h"
#include "base/files.h"

namespace kztr {

namespace {

// Turns a message and its place in the score into text in one of two layouts, chosen by
// st.options.diagnostics, and prints it on the run's console. The GNU form goes through printGnu,
// while the plain form uses printReport or a fixed wording in the function itself. Ordinary
// reports return to the caller, and some of them set st.written.errorSeen; the fatal ones print
// and then throw FatalError, so control never comes back from them. The functions at the end write
// the output files, and a write or close that fails there ends in the same fatal path.
enum class Severity { kError, kWarning, kFatal };

// Holds no colon because the messages spell it both ways, "error :" and "error:"; messageWords
// skips whichever follows.
constexpr std::string_view kFatalPrefix = "KZTR fatal error";

bool gnu(const RunOptions& options) {
  return options.diagnostics == DiagnosticForm::kGnu;
}

// The layout of every report and warning: line and bar when known, the message, and the
// offending character in quotes.
void printReport(Console& console, uint32_t line, uint32_t bar, std::string_view message,
                 char character) {
  std::string text;
  if (line != 0) text += format("\r    Line %u ", line);
  if (bar != 0) text += format("(Bar %u) ", bar);
  if (line != 0 || bar != 0) text += ": ";
  text += message;
  text += character != 0 ? ' ' : '\n';
  if (character != 0) {
    text += '"';
    text += character;
    text += "\".\n";
  }
  print(console, text);
}

// "FILE:LINE:COL: " of a place, or "kztr: " for a message that names no file.
std::string gnuLocation(const SourcePlace& place) {
  if (place.file.empty()) return "kztr: ";
  // The file name is a view with no terminating zero, so its length is passed along. Column 0
  // means the column is unknown and is shown as 1.
  return format("%.*s:%u:%u: ", static_cast<int>(place.file.size()), place.file.data(), place.line,
                place.column == 0 ? 1 : place.column);
}

// The GNU layout: the location, the severity and the text with its character and bar, then
// the source line and a caret under the column, then the note at the same location.
void printGnu(Console& console, const SourcePlace& place, Severity severity,
              std::string_view message, char character, uint32_t bar, std::string_view note) {
  // Indexed by the value of Severity, so the order here must match the enumerators.
  static constexpr std::string_view kSeverities[] = {"error", "warning", "fatal error"};
  std::string location = gnuLocation(place);
  std::string text = location;
  text += kSeverities[static_cast<int>(severity)];
  text += ": ";
  text += message;
  if (character != 0) {
    text += " \"";
    text += character;
    text += '"';
  }
  if (bar != 0) text += format(" (bar %u)", bar);
  text += '\n';
  if (!place.file.empty()) {
    text += ' ';
    text += place.text;
    text += "\n ";
    // The source line was indented by one space and so is this one, so column 5 needs four more
    // spaces before the caret. The test keeps column 0 from wrapping around in the unsigned
    // subtraction; it puts the caret under the first character, as column 1 does.
    text.append(place.column > 1 ? place.column - 1 : 0, ' ');
    text += "^\n";
  }
  // Several notes stand one to a line.
  for (std::size_t start = 0; start < note.size();) {
    // Without a further line end, find gives npos and min cuts it to the size; start then passes
    // the size and the loop stops. For "a\nb" the pieces are 0 to 1 and 2 to 3.
    std::size_t end = std::min(note.find('\n', start), note.size());
    text += location;
    text += "note: ";
    text += note.substr(start, end - start);
    text += '\n';
    start = end + 1;
  }
  print(console, text);
}

// Gives 0 when the cursor is past the end of the score, which printReport takes as no line to
// name.
uint32_t masterLineNumber(const ScoreReader& reader, const BlockCursor& block) {
  return block.masterLine < reader.score.size() ? ScoreList::lineNumber(block.masterLine) : 0;
}

// In the plain layout fatal throws, so the GNU lines below run only for the other layout. `plain`
// is the complete plain message, with its own line end if it needs one; `place`, `words` and
// `note` are dropped there.
[[noreturn]] void fatalAt(CompilerState& st, std::string_view plain, const SourcePlace& place,
                          std::string_view words, std::string_view note = {}) {
  if (!gnu(st.options)) fatal(st, plain);
  printGnu(st.console, place, Severity::kFatal, words, 0, 0, note);
  throw FatalError{};
}

}  // namespace

// Both arguments count from 0, while the column in the result counts from 1. A line outside the
// score gives an empty place, which the GNU layout prints as "kztr: " with no source line or
// caret.
SourcePlace scorePlace(const ScoreReader& reader, std::size_t line, std::size_t offset) {
  if (line >= reader.score.size()) return {};
  return SourcePlace{reader.inputPath, ScoreList::lineNumber(line),
                     static_cast<uint32_t>(offset + 1), reader.score.lineText(line)};
}

// Uses the plain layout whatever the options say; reportBar picks the layout before it calls this.
void report(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
            char character) {
  printReport(st.console, line, bar, message, character);
  st.written.errorSeen = true;
}

void reportWarning(CompilerState& st, uint32_t line, uint32_t bar, std::string_view message,
                   char character, const SourcePlace& place) {
  if (gnu(st.options)) {
    printGnu(st.console, place, Severity::kWarning, message, character, bar, {});
    return;
  }
  printReport(st.console, line, bar, message, character);
}

// The plain layout takes line and bar from the block cursor, not from the fault, and drops the
// fault's note. A note that must be seen there has to be printed separately, as reportItem does
// with the comma note.
void reportBar(CompilerState& st, const BarFault& fault) {
  if (gnu(st.options)) {
    printGnu(st.console, fault.place, Severity::kError, fault.message, fault.character, fault.bar,
             fault.note);
    st.written.errorSeen = true;
    return;
  }
  report(st, masterLineNumber(st.reader, st.block), st.block.barNumber, fault.message,
         fault.character);
}

// The error is recorded before the layouts part, so it counts in both.
void reportUnknownLine(CompilerState& st, const SourcePlace& place) {
  st.written.errorSeen = true;
  if (gnu(st.options)) {
    printGnu(st.console, place, Severity::kError, "unknown line ID", 0, 0,
             "a score line begins with its voice, M1 to M12, or with A or AR for the chords; "
             "free text may hold '|' or ':' only after a ';'");
    return;
  }
  print(st.console, format("Line %u : unknown line ID.\n", place.line));
}

// Both counts are in ticks; only the GNU note shows them, also converted by quarterNotes.
void warnBeatCount(CompilerState& st, const SourcePlace& place, uint32_t bar, int counted,
                   int expected) {
  if (gnu(st.options)) {
    std::string note =
        format("counted %s (%d ticks), expected %s (%d ticks)", quarterNotes(counted).c_str(),
               counted, quarterNotes(expected).c_str(), expected);
    printGnu(st.console, place, Severity::kWarning, "wrong beat count", 0, bar, note);
    return;
  }
  print(st.console, format("warning : Line %u (bar %u) wrong beat count\n", place.line, bar));
}

void warnLyrics(CompilerState& st, const SourcePlace& place, uint32_t bar, int syllables,
                int notes) {
  if (gnu(st.options)) {
    std::string note = format("%d syllables for %d notes", syllables, notes);
    printGnu(st.console, place, Severity::kWarning, "lyrics do not fit the notes", 0, bar, note);
    return;
  }
  print(st.console,
        format("warning : Line %u (bar %u) lyrics do not fit the notes\n", place.line, bar));
}

void warnCopyRange(CompilerState& st, const SourcePlace& place) {
  if (gnu(st.options)) {
    printGnu(st.console, place, Severity::kWarning, ".copy parameter error", 0, 0,
             "write the range as .copy M2 M4: two voices from M1 to M12, the first not above "
             "the second");
    return;
  }
  print(st.console, ".copy parameter error\n");
}

void reportOpenError(CompilerState& st, const std::string& name) {
  if (gnu(st.options)) {
    printGnu(st.console, {}, Severity::kError, format("Open %s error", name.c_str()), 0, 0, {});
    return;
  }
  print(st.console, format("Open %s error.\n", name.c_str()));
}

void reportCreateError(CompilerState& st, const std::string& name) {
  if (gnu(st.options)) {
    printGnu(st.console, {}, Severity::kError, format("Error in creating %s", name.c_str()), 0, 0,
             {});
    return;
  }
  print(st.console, format("Error in creating %s\n", name.c_str()));
}

// The plain layout prints `message` untouched, so it must bring its own line end; the GNU layout
// strips that through messageWords.
void reportLongName(CompilerState& st, std::string_view message) {
  if (gnu(st.options)) {
    printGnu(st.console, {}, Severity::kError, messageWords(message), 0, 0,
             format("a name holds at most %zu characters before its extension", kMaxNameChars));
    return;
  }
  print(st.console, message);
}

void reportUnknownOption(Console& console, std::string_view option) {
  print(console, "Unknown option " + std::string(option) + ".\n\n");
}

void reportUnavailableOption(Console& console, std::string_view option, std::string_view why) {
  print(console,
        "Option " + std::string(option) + " is unavailable: " + std::string(why) + ".\n\n");
}

// Does not look at the chosen layout: the output is in GNU form in either case.
void reportReadFault(CompilerState& st, const SourcePlace& place, std::string_view words,
                     std::string_view note) {
  printGnu(st.console, place, Severity::kError, words, 0, 0, note);
}

void warnLint(CompilerState& st, const SourcePlace& place, uint32_t bar, std::string_view text,
              std::string_view note) {
  // In this mode the finding is neither printed nor recorded as an error.
  if (st.options.lint == LintMode::kCount) return;
  bool error = st.options.lint == LintMode::kError;
  if (error) st.written.errorSeen = true;
  if (gnu(st.options)) {
    printGnu(st.console, place, error ? Severity::kError : Severity::kWarning, text, 0, bar, note);
    return;
  }
  std::string line = error ? "error : " : "warning : ";
  line += format("Line %u ", place.line);
  if (bar != 0) line += format("(bar %u) ", bar);
  line += text;
  line += '\n';
  print(st.console, line);
}

// `message` is printed as it stands in the plain layout, including its prefix and line end, and
// reduced by messageWords in the GNU layout. The throw comes after the print, so the text is
// already with the console when the run unwinds.
void fatal(CompilerState& st, std::string_view message) {
  if (gnu(st.options)) {
    printGnu(st.console, {}, Severity::kFatal, messageWords(message), 0, 0, {});
  } else {
    print(st.console, message);
  }
  throw FatalError{};
}

void fatalWriteError(CompilerState& st) {
  fatal(st, kWriteFileError);
}

void fatalOwnedVoice(CompilerState& st, const SourcePlace& place, std::string_view voices) {
  std::string plain = format("KZTR fatal error : line %u - ", place.line) + std::string(voices);
  // The start of `voices` selects the header line to suggest: "M6-" gives .xchord, "M10" gives
  // .xrythm, and any other text falls to .xbass. Changing how callers word the voices can
  // therefore change the advice.
  std::string_view off = voices.substr(0, 3) == "M6-"   ? ".xchord"
                         : voices.substr(0, 3) == "M10" ? ".xrythm"
                                                        : ".xbass";
  std::string note =
      "a header line " + std::string(off) +
      " turns the generator of these voices off, so that they can be written by hand";
  fatalAt(st, plain + "\n", place, voices, note);
}

// Looks only at the group around the column: the nearest '[' at or before it and the nearest ']'
// at or after it, with an empty result if either is absent. In "[T=3/4 1=G]" the space follows
// '4', and '1' and '=' come next, so the note is returned. The result is a literal or empty, so it
// does not depend on the life of place.text.
std::string_view commaNote(const SourcePlace& place) {
  const std::string_view text = place.text;
  const std::size_t at = place.column == 0 ? 0 : place.column - 1;
  const std::size_t open = text.rfind('[', at);
  const std::size_t close = text.find(']', at);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  // An item holds another one when, after a space, a character and then '=' follow
  // something that is not a comma: "R=pop S=100".
  const std::string_view group = text.substr(open + 1, close - open - 1);
  char before = ',';  // the last character that is no space
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i] != ' ') {
      before = group[i];
      continue;
    }
    std::size_t next = group.find_first_not_of(' ', i);
    if (next == std::string_view::npos) break;
    std::size_t equal = group.find_first_not_of(' ', next + 1);
    // Spaces beside a comma or an '=' are only padding: "T=3/4, 1=G" and "T= 3/4" do not trigger
    // the note.
    if (before != ',' && before != '=' && group[next] != ',' && group[next] != '=' &&
        equal != std::string_view::npos && group[equal] == '=') {
      return "parameters are separated by commas";
    }
    // Skips the rest of the run of spaces; the loop's increment then lands on `next`, which
    // becomes `before`.
    i = next - 1;
  }
  return {};
}

void fatalStyleOpen(CompilerState& st, const std::string& name, const SourcePlace& place,
                    const std::vector<std::string>& searched) {
  std::string plain = format("KZTR fatal error : open %s error", name.c_str());
  std::vector<std::string> notes;
  std::string_view comma = commaNote(place);
  if (!comma.empty()) notes.emplace_back(comma);
  if (!searched.empty()) {
    std::string places = "looked for as ";
    for (std::size_t i = 0; i < searched.size(); ++i) {
      // Three names read "a, b and c", two read "a and b", and a single one stands alone because
      // the first test wins.
      places += i == 0 ? "" : i + 1 == searched.size() ? " and " : ", ";
      places += searched[i];
    }
    notes.push_back(places);
    notes.emplace_back("kztr --styles lists the styles there are");
  }
  if (!gnu(st.options)) {
    print(st.console, plain);
    // The notes go to standard error, so standard output carries just the message. printError
    // flushes pending output before it writes.
    for (const std::string& note : notes) printError(st.console, "kztr: " + note + "\n");
    throw FatalError{};
  }
  std::string joined;
  // Joined by line ends because printGnu splits the note there and prints a "note: " line for each
  // piece.
  for (const std::string& note : notes) joined += (joined.empty() ? "" : "\n") + note;
  fatalAt(st, plain, place, messageWords(plain), joined);
}

void fatalStyleLine(CompilerState& st, const std::string& name, const SourcePlace& place,
                    std::string_view what) {
  std::string plain =
      format("KZTR fatal error: %s (%u) - ", name.c_str(), place.line) + std::string(what) + ".";
  fatalAt(st, plain, place, what);
}

void fatalBracketMissing(CompilerState& st, const SourcePlace& place) {
  constexpr std::string_view plain = "KZTR fatal error : enclosing \"]\" charater missing.\n";
  fatalAt(st, plain, place, messageWords(plain));
}

void writeOutput(CompilerState& st, std::string_view text) {
  // Having no open output counts as a failed write.
  if (!st.written.output || !st.written.output->write(text)) fatalWriteError(st);
}

void writeLine(CompilerState& st, std::string_view text) {
  if (!st.written.output || !st.written.output->write(text) || !st.written.output->write("\n"))
    fatalWriteError(st);
}

// Returns a view into `message`, so the caller's text must outlive it. "KZTR fatal error : open X
// error.\n" becomes "open X error"; text without the prefix loses only its leading line ends and
// its trailing line ends and periods.
std::string_view messageWords(std::string_view message) {
  while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
  if (message.substr(0, kFatalPrefix.size()) == kFatalPrefix) {
    message.remove_prefix(kFatalPrefix.size());
    std::size_t words = message.find_first_not_of(" :");
    message.remove_prefix(words == std::string_view::npos ? message.size() : words);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '.')) {
    message.remove_suffix(1);
  }
  return message;
}

// Writes a tick count as a mixed number in lowest terms: one and a half quarters give "1 1/2
// quarter notes", half a quarter gives "1/2 quarter note". The singular covers everything above
// zero up to exactly one quarter, so zero is "0 quarter notes".
std::string quarterNotes(int ticks) {
  int whole = ticks / kQuarterTicks;
  int part = ticks % kQuarterTicks;
  std::string number = std::to_string(whole);
  if (part != 0) {
    int common = std::gcd(part, kQuarterTicks);
    std::string fraction = format("%d/%d", part / common, kQuarterTicks / common);
    number = whole == 0 ? fraction : number + " " + fraction;
  }
  return number + (ticks > 0 && ticks <= kQuarterTicks ? " quarter note" : " quarter notes");
}

void writeWholeFile(CompilerState& st, const std::string& name, std::string_view bytes) {
  // A file of the run's output set is put in place with the others at the end.
  if (st.written.outputs) {
    OutputFile* staged = st.written.outputs->add(name);
    if (staged == nullptr) {
      reportCreateError(st, name);
      throw FatalError{};
    }
    if (!staged->write(bytes) || !staged->finish()) fatalWriteError(st);
    return;
  }
  std::unique_ptr<OutputFile> file = st.files->createFile(name);
  if (!file) {
    reportCreateError(st, name);
    throw FatalError{};
  }
  bool written = file->write(bytes);
  // Closed even when the write failed, and both results are kept, since a failure may show up only
  // on closing.
  bool closed = file->close();
  if (written && closed) return;
  // The file object is released before the name is removed, so that no partly written file is left
  // under it. The removal must come before fatalWriteError, which throws.
  file.reset();
  st.files->removeFile(name);
  fatalWriteError(st);
}

// own_ is set only when the run has no output set; otherwise file_ points to a file that the set
// handed out. end relies on this difference to choose how to finish.
RunOutput::RunOutput(CompilerState& st, const std::string& name) : st_(st), name_(name) {
  if (st.written.outputs) {
    file_ = st.written.outputs->add(name);
  } else {
    own_ = st.files->createFile(name);
    file_ = own_.get();
  }
  if (file_ == nullptr) {
    reportCreateError(st, name);
    throw FatalError{};
  }
}

RunOutput::~RunOutput() = default;

// `written` says whether the caller's writes succeeded. A file from the output set is finished but
// not closed or removed here, while an owned one is closed and, on failure, deleted. file_ is
// cleared along with own_ so that it does not dangle, and a failure on either path throws.
void RunOutput::end(bool written) {
  if (!own_) {
    if (!written || !file_->finish()) fatalWriteError(st_);
    return;
  }
  bool closed = own_->close();
  if (written && closed) return;
  own_.reset();
  file_ = nullptr;
  st_.files->removeFile(name_);
  fatalWriteError(st_);
}

}  // namespace kztr
