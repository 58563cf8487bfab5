// The fuzzing harness: splits an input into a score and its styles, runs the compiler over
// files in memory with the chosen generators and fault, and checks what the user is left
// with: the exit status against the messages, the output file or its absence, the inputs
// untouched, the size of the output against its bound, and, under `.lyrics`, the words of
// the score copied to the output.
#include "fuzz/harness.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "score/classify.h"
#include "score/header.h"
#include "tests/support/memory_run.h"

namespace kztr::fuzz {

namespace {

constexpr std::string_view kScoreName = "S.KZT";
constexpr std::string_view kStyleNames[2] = {"A.BCD", "B.BCD"};
constexpr std::string_view kJobDone = "\nJob done.\n";
constexpr long kFullAfterStep = 16;
constexpr std::string_view kGnuWriteFileError = "kztr: fatal error: Write file error\n";

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Cuts `rest` at the next separator; false when there is none.
bool cutAt(std::string_view& rest, std::string& piece) {
  std::size_t at = rest.find(kSeparator);
  piece.assign(rest.substr(0, at));
  if (at == std::string_view::npos) {
    rest = {};
    return false;
  }
  rest.remove_prefix(at + kSeparator.size());
  return true;
}

std::string directives(uint8_t flags) {
  std::string text;
  if (flags & 1) text += ".xbass\n";
  if (flags & 2) text += ".xchord\n";
  if (flags & 4) text += ".xrythm\n";
  return text;
}

// The score repeated until it has kManyScoreLines lines, within kMaxRepeatedBytes.
std::string manyLinesOf(const std::string& once) {
  if (once.empty()) return once;
  std::size_t lines = static_cast<std::size_t>(std::count(once.begin(), once.end(), '\n'));
  std::size_t copies = std::min(kManyScoreLines / std::max<std::size_t>(lines, 1) + 1,
                                kMaxRepeatedBytes / once.size() + 1);
  std::string text;
  text.reserve(copies * once.size());
  for (std::size_t i = 0; i < copies; ++i) text += once;
  return text;
}

void applyFault(const Input& input, MemoryFileSystem& fs) {
  switch (input.fault) {
    case kDiskFull:
      fs.faults.writeFailsAfter = input.fullAfter;
      break;
    case kFullAtClose:
      fs.faults.closeFails = true;
      break;
    case kStyleUnreadable:
      fs.faults.readStatus[std::string(kStyleNames[1])] = ReadStatus::kReadError;
      break;
    default:
      break;
  }
}

// Whether a run in the GNU layout printed an error: a line of a diagnostic, not a source
// line (those begin with a space), naming an error or a fatal error.
bool gnuError(std::string_view out) {
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = std::min(out.find('\n', start), out.size());
    std::string_view line = out.substr(start, end - start);
    if (!line.empty() && line[0] != ' ' &&
        (line.find(": error: ") != std::string_view::npos ||
         line.find(": fatal error: ") != std::string_view::npos)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The properties of one finished run; "" when all hold.
// Under `.lyrics` (or `.modern`) the words of a score that compiles are in its output as
// written: every lyrics line after the header is copied, for the player to pass over. Scores
// with control characters or bytes past ASCII, which the reader changes, are not looked at.
std::string lyricsKept(const Input& input, const Outcome& o) {
  if (o.status != 0) return "";
  for (unsigned char c : input.score) {
    if ((c < 0x20 && c != '\n') || c >= 0x7f) return "";
  }
  ScoreForms forms;
  bool header = true;
  for (std::size_t at = 0; at < input.score.size();) {
    std::size_t end = std::min(input.score.find('\n', at), input.score.size());
    std::string_view line = std::string_view(input.score).substr(at, end - at);
    at = end + 1;
    header = header && !endsHeader(line);
    if (header) {
      addForms(line, forms);
      continue;
    }
    if (!forms.lyrics || !isScoreLine(line) || !isLyricsLine(line)) continue;
    std::string copied = "\n" + std::string(line) + "\n";
    if (("\n" + o.output).find(copied) == std::string::npos) return "a lyrics line was not copied";
  }
  return "";
}

std::string judge(const Input& input, const MemoryFileSystem& fs, const std::string& outName,
                  const Outcome& o) {
  if (o.status != 0 && o.status != 1) return "exit status neither 0 nor 1";
  if (!input.gnu && (o.status == 0) != endsWith(o.standardOut, kJobDone)) {
    return "exit status does not match \"Job done.\"";
  }
  if (input.gnu && (o.status == 0) == gnuError(o.standardOut)) {
    return "exit status does not match the errors in the GNU layout";
  }
  if ((o.status == 0) != o.outputExists) {
    return o.outputExists ? "a failed run left its output file" : "a good run left no output";
  }
  std::string_view writeError = input.gnu ? kGnuWriteFileError : kWriteFileError;
  if (fs.writeFaultHit && (o.status != 1 || o.standardOut.find(writeError) == std::string::npos)) {
    return "a failed write did not end the run with the write error";
  }
  if (input.fault == kFullAtClose && fs.creates.count(outName) != 0 && o.status != 1) {
    return "a failed close did not fail the run";
  }
  const std::pair<std::string_view, const std::string*> inputs[] = {
      {kScoreName, &input.score},
      {kStyleNames[0], input.hasStyleA ? &input.styleA : nullptr},
      {kStyleNames[1], input.hasStyleB ? &input.styleB : nullptr},
  };
  std::size_t expectedFiles = o.outputExists ? 1 : 0;
  for (const auto& [name, bytes] : inputs) {
    if (bytes == nullptr) continue;
    ++expectedFiles;
    auto file = fs.files.find(std::string(name));
    if (file == fs.files.end()) return std::string(name) + " was removed";
    if (file->second != *bytes) return std::string(name) + " was changed";
  }
  if (fs.files.size() != expectedFiles) return "a file other than the output was created";
  if (static_cast<std::size_t>(o.outputWritten) > outputBound(input.score.size())) {
    return "output of " + std::to_string(o.outputWritten) + " bytes passes its bound of " +
           std::to_string(outputBound(input.score.size()));
  }
  return lyricsKept(input, o);
}

}  // namespace

Input splitInput(const uint8_t* data, std::size_t size) {
  Input input;
  if (size < 2) return input;
  uint8_t flags = data[0];
  input.fault = static_cast<Fault>((flags >> 3) & 3);
  input.fullAfter = data[1] * kFullAfterStep;
  input.outputNamed = (flags & 0x20) != 0;
  input.gnu = (flags & 0x40) != 0;
  input.lint = (flags & 0x80) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  input.manyLines = rest.starts_with(kManyLinesMark);
  if (input.manyLines) rest.remove_prefix(kManyLinesMark.size());
  input.hasStyleA = cutAt(rest, input.score);
  if (input.manyLines) input.score = manyLinesOf(input.score);
  input.score.insert(0, directives(flags));
  if (input.hasStyleA) input.hasStyleB = cutAt(rest, input.styleA);
  if (input.hasStyleB) input.styleB.assign(rest);
  return input;
}

std::string joinInput(const Input& input) {
  std::string text(2, '\0');
  text[0] = static_cast<char>((input.fault << 3) | (input.outputNamed ? 0x20 : 0) |
                              (input.gnu ? 0x40 : 0) | (input.lint ? 0x80 : 0));
  text[1] = static_cast<char>(input.fullAfter / kFullAfterStep);
  if (input.manyLines) text += kManyLinesMark;
  text += input.score;
  if (input.hasStyleA) text += std::string(kSeparator) + input.styleA;
  if (input.hasStyleB) text += std::string(kSeparator) + input.styleB;
  return text;
}

std::size_t outputBound(std::size_t scoreBytes) {
  return kOutputPerScoreByte * (scoreBytes + 1);
}

std::string checkRun(const uint8_t* data, std::size_t size, Outcome* outcome) {
  if (size < 2) return "";
  Input input = splitInput(data, size);
  test::MemoryRun run;
  MemoryFileSystem& fs = run.fs;
  fs.files[std::string(kScoreName)] = input.score;
  if (input.hasStyleA) fs.files[std::string(kStyleNames[0])] = input.styleA;
  if (input.hasStyleB) fs.files[std::string(kStyleNames[1])] = input.styleB;
  applyFault(input, fs);

  std::vector<const char*> args = {"s"};
  if (input.outputNamed) args.push_back("o");
  if (input.gnu) args.push_back("--diagnostics=gnu");
  if (input.lint) args.push_back("--lint=error");
  const std::string outName = input.outputNamed ? "o.THM" : "s.THM";
  Outcome o;
  o.status = run.run(args);
  o.standardOut = fs.standardOut;
  auto file = fs.files.find(outName);
  o.outputExists = file != fs.files.end();
  if (o.outputExists) o.output = file->second;
  auto written = fs.bytesWritten.find(outName);
  o.outputWritten = written == fs.bytesWritten.end() ? 0 : written->second;
  std::string problem = judge(input, fs, outName, o);
  if (outcome != nullptr) *outcome = std::move(o);
  return problem;
}

}  // namespace kztr::fuzz
