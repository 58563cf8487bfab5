// The score reader. The file is read whole and cut into pieces as a 90-byte line buffer
// would cut it: a piece holds at most 89 characters, its newline included, so a line of
// more than 88 characters is refused and its rest read as the next piece.
#include "score/reader.h"

#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kLineTooLong = "\nScore line exceed 90 character.";
// On a terminal the counter is redrawn at most this often, and always at the end.
constexpr auto kRedrawInterval = std::chrono::milliseconds(40);
constexpr uint32_t kClockCheckLines = 256;

// The line counter behind "Line #". On a terminal it counts up in place; otherwise it is
// written once at the end, followed by the messages that arose while reading. In the GNU
// layout there is no counter, and the messages are the diagnostics of the lines.
struct Counter {
  explicit Counter(CompilerState& state)
      : st(state), shown_(state.options.diagnostics == DiagnosticForm::kPlain) {}
  CompilerState& st;
  bool shown_;
  CursorPosition position = 0;
  uint32_t count = 0;
  uint32_t shown = 0;
  std::chrono::steady_clock::time_point lastDraw{};
  std::vector<std::string_view> messages;

  void draw() {
    setCursor(st.console, position);
    print(st.console, format("%u", count));
    shown = count;
    lastDraw = std::chrono::steady_clock::now();
  }
  void step() {
    ++count;
    if (!shown_ || !st.console.terminal || count % kClockCheckLines != 1) return;
    if (std::chrono::steady_clock::now() - lastDraw >= kRedrawInterval) draw();
  }
  // A message has a line of its own, after the counter.
  void message(std::string_view text) {
    if (!shown_) return;
    if (st.console.terminal) {
      if (text.front() != '\n') startLine(st.console);
      print(st.console, text);
    } else {
      messages.push_back(text);
    }
  }
  void finish() {
    if (!shown_) return;
    if (st.console.terminal) {
      if (count != shown) draw();
    } else {
      if (count != 0) print(st.console, format("%u", count));
      for (std::string_view text : messages) {
        if (text.front() != '\n') startLine(st.console);
        print(st.console, text);
      }
    }
    print(st.console, "\n\n");
  }
};

// A line that is too long to read: where it starts in the file and its line number there.
struct LongLine {
  std::size_t start;
  uint32_t number;
};

// The GNU layout's diagnostic of each line too long to read, at its first character past
// the limit.
void reportLongLines(CompilerState& st, const std::string& bytes,
                     const std::vector<LongLine>& lines) {
  for (const LongLine& line : lines) {
    std::string_view text = std::string_view(bytes).substr(line.start, kLineReadChars);
    SourcePlace place{st.reader.inputPath, line.number, static_cast<uint32_t>(kMaxLineChars + 1),
                      text};
    reportReadFault(st, place, messageWords(kLineTooLong),
                    format("a score line holds at most %zu characters", kMaxLineChars));
  }
}

// The newlines of the text, found as the lines are, a search from each to the next.
std::size_t newlines(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ++count;
  return count;
}

}  // namespace

bool readScore(CompilerState& st, const std::string& name) {
  std::string bytes;
  const bool plain = st.options.diagnostics == DiagnosticForm::kPlain;
  if (st.files->readFile(name, bytes) != ReadStatus::kOk) {
    reportOpenError(st, name);
    if (plain) print(st.console, "\n\n");
    return false;
  }
  st.reader.inputPath = st.files->foundPath(name);
  if (plain) print(st.console, format("Reading %s... Line #  ", name.c_str()));
  Counter counter(st);
  if (plain) counter.position = getCursor(st.console);

  dropByteOrderMark(bytes);
  dosTextMode(bytes);
  ScoreList& score = st.reader.score;
  score = ScoreList{};
  bool failed = false;
  std::vector<LongLine> longLines;
  std::size_t lineStart = 0;  // where the line of the file being read starts
  uint32_t fileLine = 1;      // its number in the file, the rests of long lines not counted
  // Each line's text stays where it was read. Once the lines are known, every control
  // character becomes a space, the newlines between the lines included.
  std::size_t pos = 0;
  const std::size_t size = bytes.size();
  // Room for a record of each line at once: growing the records a step at a time would
  // touch twice their memory, each new page a fault. Without that much memory they grow,
  // and the record that finds none says so below.
  try {
    score.lines.reserve(newlines(bytes) + 1);
  } catch (const std::bad_alloc&) {
  }
  while (pos < size) {
    std::size_t window = std::min(size - pos, kLineReadChars);
    // Only the window is searched, so a file without newlines is still read in linear time.
    std::size_t newline = std::string_view(bytes).substr(pos, window).find('\n');
    std::size_t length;
    if (newline != std::string_view::npos) {
      length = newline;
    } else if (window < kLineReadChars) {
      length = window;  // a last line without a newline
    } else {
      counter.message(kLineTooLong);
      if (!plain && pos == lineStart) longLines.push_back(LongLine{lineStart, fileLine});
      failed = true;
      pos += kLineReadChars;
      continue;
    }
    counter.step();
    try {
      score.lines.push_back(
          ScoreLine{static_cast<uint32_t>(pos), static_cast<uint32_t>(length), counter.count});
    } catch (const std::bad_alloc&) {
      counter.message(kOutOfMemory);
      if (!plain) reportReadFault(st, {}, messageWords(kOutOfMemory));
      failed = true;
    }
    pos += length + (newline == std::string_view::npos ? 0 : 1);
    ++fileLine;
    lineStart = pos;
  }
  blankControls(bytes);
  reportLongLines(st, bytes, longLines);
  score.text = std::move(bytes);
  counter.finish();
  if (failed) {
    score = ScoreList{};
    return false;
  }
  // The plain layout ends an empty score with its counter alone; in the GNU layout, which has
  // no counter, the run must still say why it ends.
  if (score.empty() && !plain) {
    reportReadFault(st, {}, format("%s is empty", st.reader.inputPath.c_str()));
  }
  return !score.empty();
}

void freeScore(ScoreReader& reader) {
  reader.score = ScoreList{};
}

}  // namespace kztr
