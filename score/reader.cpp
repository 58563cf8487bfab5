// The score reader. The file is read twice, a piece at a time, and cut into pieces as a
// 90-byte line buffer would cut it: a piece holds at most 89 characters, its newline
// included, so a line of more than 88 characters is refused and its rest read as the next
// piece. The first reading counts the lines and says what is wrong with them; the compile
// then takes the texts from the second, which holds only the lines it still reaches.
#include "score/reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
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
// The file is read this many bytes at a time.
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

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

// What a reading of the file saw of it, so that the second reading can tell the file it
// reads from the one the first read: the bytes, the lines and a hash of the bytes. The words
// of the bytes are hashed in four lanes, word k in lane k mod 4, so that four multiplications
// run side by side; where the pieces of the file end does not change the hash.
class FileSeen {
 public:
  void add(const char* bytes, std::size_t size) {
    bytes_ += size;
    for (; size > 0 && held_ != 0; ++bytes, --size) take(*bytes);
    for (; size >= 8 && lane_ != 0; bytes += 8, size -= 8) mix(wordAt(bytes));
    for (; size >= 8 * kLanes; bytes += 8 * kLanes, size -= 8 * kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        hash_[lane] = mixed(hash_[lane], wordAt(bytes + 8 * lane));
      }
    }
    for (; size >= 8; bytes += 8, size -= 8) mix(wordAt(bytes));
    for (; size > 0; ++bytes, --size) take(*bytes);
  }
  uint64_t hash() const {
    uint64_t h = word_ ^ held_;
    for (uint64_t lane : hash_) h = (h ^ lane) * kMultiplier;
    return h ^ (h >> 29);
  }
  std::size_t bytes() const { return bytes_; }
  bool operator==(const FileSeen& other) const {
    return bytes_ == other.bytes_ && lines == other.lines && hash() == other.hash();
  }
  std::size_t lines = 0;  // the lines cut from the text, the pieces too long not counted

 private:
  static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  static constexpr std::size_t kLanes = 4;
  static uint64_t wordAt(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
  }
  static uint64_t mixed(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    return hash ^ (hash >> 32);
  }
  // One whole word, into its lane.
  void mix(uint64_t word) {
    hash_[lane_] = mixed(hash_[lane_], word);
    lane_ = (lane_ + 1) % kLanes;
  }
  // A byte that does not start a whole word is gathered until its word is whole.
  void take(char byte) {
    word_ |= uint64_t{static_cast<unsigned char>(byte)} << (8 * held_);
    if (++held_ < 8) return;
    mix(word_);
    word_ = 0;
    held_ = 0;
  }
  std::array<uint64_t, kLanes> hash_{};  // of the whole words so far, lane by lane
  std::size_t lane_ = 0;                 // the lane of the next whole word
  uint64_t word_ = 0;                    // the bytes of the word not yet whole ...
  unsigned held_ = 0;                    // ... and how many there are
  std::size_t bytes_ = 0;                // bytes read
};

// The text of the score file as a DOS program reads it: a UTF-8 byte order mark at the start
// is dropped, so is a CR just before an LF, and a byte 0x1A ends the file. The same bytes as
// dropByteOrderMark and dosTextMode leave of the whole file, given a piece at a time.
class ScoreText {
 public:
  explicit ScoreText(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  // Puts up to `room` (at least 2) bytes of the text at `out` and returns how many; 0 once
  // the text has ended.
  std::size_t take(char* out, std::size_t room) {
    std::size_t put = 0;
    while (put == 0 && !ended_) put = takeSome(out, room);
    return put;
  }
  bool ended() const { return ended_; }
  // A read of the file failed.
  bool failed() const { return file_->failed(); }
  const FileSeen& seen() const { return seen_; }
  FileSeen& seen() { return seen_; }

 private:
  std::size_t readFull(char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      std::size_t n = file_->read(out + got, size - got);
      if (n == 0) break;
      got += n;
    }
    return got;
  }

  std::size_t takeSome(char* out, std::size_t room) {
    // A CR at the end of the last piece waits for the byte after it, in front of this one.
    const std::size_t lead = crWaits_ ? 1 : 0;
    char* in = out + lead;
    std::size_t n = readFull(in, room - lead);
    if (const void* end = std::memchr(in, '\x1a', n)) {
      n = static_cast<std::size_t>(static_cast<const char*>(end) - in);
      ended_ = true;
    }
    seen_.add(in, n);
    if (atStart_ && n >= 3 && std::memcmp(in, "\xEF\xBB\xBF", 3) == 0) {
      in += 3;
      n -= 3;
    }
    atStart_ = false;
    std::size_t put = 0;
    if (n == 0) ended_ = true;
    if (crWaits_) {
      crWaits_ = false;
      if (n == 0 || in[0] != '\n') out[put++] = '\r';
    }
    for (std::size_t i = 0; i < n;) {
      const void* found = std::memchr(in + i, '\r', n - i);
      std::size_t span = found == nullptr
                             ? n - i
                             : static_cast<std::size_t>(static_cast<const char*>(found) - in) - i;
      if (out + put != in + i) std::memmove(out + put, in + i, span);
      put += span;
      i += span;
      if (found == nullptr) break;
      if (i + 1 < n) {
        if (in[i + 1] != '\n') out[put++] = '\r';
      } else if (ended_) {
        out[put++] = '\r';
      } else {
        crWaits_ = true;
      }
      ++i;
    }
    return put;
  }

  std::unique_ptr<InputFile> file_;
  FileSeen seen_;         // the bytes read so far
  bool atStart_ = true;   // nothing has been read yet
  bool crWaits_ = false;  // the last byte read was a CR, not yet given
  bool ended_ = false;    // the end of the file or a 0x1A was met
};

// The piece at the start of `text`: a line, its text `length` characters and `used` with its
// newline; a piece too long for a line; or none, when the text is too short to tell while
// more may follow it, or empty.
enum class Cut { kLine, kTooLong, kNone };

Cut cutPiece(const char* text, std::size_t size, bool more, std::size_t& length,
             std::size_t& used) {
  std::size_t window = std::min(size, kLineReadChars);
  // Only the window is searched, so a file without newlines is still read in linear time.
  if (const void* newline = std::memchr(text, '\n', window)) {
    length = static_cast<std::size_t>(static_cast<const char*>(newline) - text);
    used = length + 1;
    return Cut::kLine;
  }
  if (window == kLineReadChars) return Cut::kTooLong;
  if (more || size == 0) return Cut::kNone;
  length = used = size;  // a last line without a newline
  return Cut::kLine;
}

// The line of the file that a piece too long for a line starts, its first piece as the GNU
// layout shows it.
SourcePlace longLinePlace(const ScoreReader& reader, std::string& text, uint32_t number) {
  blankControls(text);
  return SourcePlace{reader.inputPath, number, static_cast<uint32_t>(kMaxLineChars + 1), text};
}

// The score file is no longer the one counted: the compile cannot go on.
[[noreturn]] void fatalChanged(CompilerState& st, const std::string& name) {
  fatal(st, format("KZTR fatal error: %s changed while it was compiled.", name.c_str()));
}

// The first reading: the lines counted, the pieces too long said. False when a piece is too
// long or a read failed.
bool countLines(CompilerState& st, ScoreText& text, Counter& counter) {
  const bool plain = st.options.diagnostics == DiagnosticForm::kPlain;
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  bool failed = false;
  bool lineStarts = true;  // the piece at `at` starts a line of the file
  uint32_t fileLine = 1;   // the number of that line, the rests of long lines not counted
  std::size_t at = 0;
  std::size_t end = text.take(buffer.get(), kPieceBytes);
  for (;;) {
    std::size_t length = 0;
    std::size_t used = 0;
    Cut cut = cutPiece(buffer.get() + at, end - at, !text.ended(), length, used);
    if (cut == Cut::kNone) {
      if (text.ended()) break;
      std::memmove(buffer.get(), buffer.get() + at, end - at);
      end -= at;
      at = 0;
      end += text.take(buffer.get() + end, kPieceBytes - end);
      continue;
    }
    if (cut == Cut::kTooLong) {
      counter.message(kLineTooLong);
      if (!plain && lineStarts) {
        std::string first(buffer.get() + at, kLineReadChars);
        reportReadFault(st, longLinePlace(st.reader, first, fileLine), messageWords(kLineTooLong),
                        format("a score line holds at most %zu characters", kMaxLineChars));
      }
      failed = true;
      lineStarts = false;
      at += kLineReadChars;
      continue;
    }
    counter.step();
    ++text.seen().lines;
    at += used;
    ++fileLine;
    lineStarts = true;
  }
  return !failed;
}

// A piece of the text as the second reading keeps it, with the lines cut from it.
struct TextPiece {
  std::unique_ptr<char[]> bytes;  // kPieceBytes
  std::size_t firstLine = 0;      // the first line whose text it holds
  std::size_t endLine = 0;        // the line after its last
};

// The second reading: the lines as the compile reaches them. A line whose text lies in no
// piece of the file read so far makes the reading go on; the pieces whose lines are all let go
// are dropped. When the file read is no longer the one that was counted, the run ends.
class FileLines final : public ScoreSource {
 public:
  FileLines(CompilerState& st, std::string name, std::unique_ptr<InputFile> file,
            const FileSeen& counted)
      : st_(st), name_(std::move(name)), text_(std::move(file)), counted_(counted) {}

  void letGoBefore(std::size_t first, std::size_t keep, std::size_t keepToo) override {
    if (first <= first_) return;
    Kept kept{};
    kept.fill({kNoLine, {}});
    if (keep < first) kept[0] = {keep, line(keep)};
    if (keepToo < first && keepToo != keep) kept[1] = {keepToo, line(keepToo)};
    kept_ = kept;
    const std::size_t gone = std::min(first - first_, size_);
    begin_ += gone;
    first_ += gone;
    // The records of the lines let go go once they are the greater part, so that each is
    // moved about once.
    if (begin_ > held_.size() / 2) {
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(begin_));
      begin_ = 0;
    }
    std::erase_if(pieces_, [&](const TextPiece& piece) {
      return piece.endLine <= first_ && std::none_of(kept_.begin(), kept_.end(), [&](auto& line) {
               return line.first >= piece.firstLine && line.first < piece.endLine;
             });
    });
    inReach();
  }

  void finish() override {
    while (!text_.ended()) readPiece();
    if (!(text_.seen() == counted_)) changed();
  }

 protected:
  std::string_view reach(std::size_t line) override {
    if (line < first_) {
      for (const auto& kept : kept_) {
        if (kept.first == line) return kept.second;
      }
      throw std::logic_error(format("score line %zu was let go", line + 1));
    }
    while (line - first_ >= size_) {
      if (text_.ended()) changed();
      readPiece();
    }
    return lines_[line - first_];
  }

 private:
  [[noreturn]] void changed() {
    if (text_.failed()) {
      fatal(st_, format("KZTR fatal error: Read %s error.", name_.c_str()));
    }
    fatalChanged(st_, name_);
  }

  // A new piece: the rest of the line that the last one ends in, then the text after it, cut
  // into lines.
  void readPiece() {
    TextPiece piece{std::make_unique_for_overwrite<char[]>(kPieceBytes), first_ + size_, 0};
    char* bytes = piece.bytes.get();
    std::size_t end = tail_.size();
    std::memcpy(bytes, tail_.data(), end);
    end += text_.take(bytes + end, kPieceBytes - end);
    std::size_t at = 0;
    for (;;) {
      std::size_t length = 0;
      std::size_t used = 0;
      Cut cut = cutPiece(bytes + at, end - at, !text_.ended(), length, used);
      if (cut == Cut::kNone) break;
      if (cut == Cut::kTooLong || text_.seen().lines == counted_.lines) changed();
      ++text_.seen().lines;
      held_.emplace_back(bytes + at, length);
      at += used;
    }
    if (text_.failed()) changed();
    // Every control character becomes a space, the newlines between the lines included.
    for (char* c = bytes; c != bytes + at; ++c) *c = isControlByte(*c) ? ' ' : *c;
    tail_.assign(bytes + at, end - at);
    inReach();
    piece.endLine = first_ + size_;
    pieces_.push_back(std::move(piece));
  }

  // The lines in reach are those of held_ from begin_ on.
  void inReach() {
    lines_ = held_.data() + begin_;
    size_ = held_.size() - begin_;
  }

  CompilerState& st_;
  std::string name_;  // the score's name as opened
  ScoreText text_;
  FileSeen counted_;               // what the first reading saw
  std::vector<TextPiece> pieces_;  // in file order
  std::string tail_;               // the start of a line still cut
  // The lines kept before first_ (kNoLine for none), each with its text.
  using Kept = std::array<std::pair<std::size_t, std::string_view>, 2>;
  Kept kept_{{{kNoLine, {}}, {kNoLine, {}}}};
  std::vector<std::string_view> held_;  // the texts of the lines read, those let go first ...
  std::size_t begin_ = 0;               // ... up to here
};

// Lines held in memory as they are given.
class HeldLines final : public ScoreSource {
 public:
  explicit HeldLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) text_ += line;
    std::size_t at = 0;
    for (const std::string& line : lines) {
      held_.emplace_back(text_.data() + at, line.size());
      at += line.size();
    }
    lines_ = held_.data();
    size_ = held_.size();
  }
  void letGoBefore(std::size_t, std::size_t, std::size_t) override {}

 protected:
  std::string_view reach(std::size_t line) override {
    throw std::out_of_range(format("no score line %zu", line + 1));
  }

 private:
  std::string text_;                    // the texts, one after another
  std::vector<std::string_view> held_;  // each line's
};

}  // namespace

bool readScore(CompilerState& st, const std::string& name) {
  const bool plain = st.options.diagnostics == DiagnosticForm::kPlain;
  ReadStatus status = ReadStatus::kOk;
  std::unique_ptr<InputFile> file = st.files->openFile(name, status);
  if (!file) {
    reportOpenError(st, name);
    if (plain) print(st.console, "\n\n");
    return false;
  }
  st.reader.inputPath = st.files->foundPath(name);
  if (plain) print(st.console, format("Reading %s... Line #  ", name.c_str()));
  Counter counter(st);
  if (plain) counter.position = getCursor(st.console);

  ScoreList& score = st.reader.score;
  score = ScoreList{};
  ScoreText text(std::move(file));
  bool read = countLines(st, text, counter);
  counter.finish();
  if (text.failed()) {
    // As when the file cannot be opened, now after its counter.
    reportOpenError(st, name);
    if (plain) print(st.console, "\n\n");
    return false;
  }
  if (!read) return false;
  // The plain layout ends an empty score with its counter alone; in the GNU layout, which has
  // no counter, the run must still say why it ends.
  if (text.seen().lines == 0) {
    if (!plain) reportReadFault(st, {}, format("%s is empty", st.reader.inputPath.c_str()));
    return false;
  }
  // The compile reads the file again as it goes, from a file opened anew.
  std::unique_ptr<InputFile> again = st.files->openFile(name, status);
  if (!again) {
    try {
      fatalChanged(st, name);
    } catch (const FatalError&) {
    }
    return false;
  }
  score.count = text.seen().lines;
  score.source = std::make_unique<FileLines>(st, name, std::move(again), text.seen());
  return true;
}

void endScore(CompilerState& st) {
  if (st.reader.score.source) st.reader.score.source->finish();
  st.reader.score = ScoreList{};
}

ScoreList heldScore(const std::vector<std::string>& lines) {
  ScoreList score;
  score.count = lines.size();
  score.source = std::make_unique<HeldLines>(lines);
  return score;
}

}  // namespace kztr
