// One whole compilation in memory on an input of the fuzzer, and the properties every run
// must keep whatever the input: the libFuzzer target and the regression tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kztr::fuzz {

// An input is a flags byte, a fault byte, then the score, and up to two style files, each
// after the separator. The styles are A.BCD and B.BCD, selected in the score by R=A, R=B.
inline constexpr std::string_view kSeparator = "\n@@@\n";

// Flags: bits 0 to 2 switch the bass, chord and rhythm generators off (the score gets
// `.xbass`, `.xchord`, `.xrythm` in front); bits 3 and 4 choose a fault; bit 5 gives an
// output name on the command line; bit 6 asks for --diagnostics=gnu and bit 7 for
// --lint=error. A score that begins with kManyLinesMark is repeated, without the mark, until
// it has more than 65,535 lines (kManyScoreLines; at most kMaxRepeatedBytes). Big runs are
// slow under the sanitizers, so the fuzz target passes over such inputs and the test suite
// replays the big seeds.
enum Fault : int { kNoFault = 0, kDiskFull = 1, kFullAtClose = 2, kStyleUnreadable = 3 };

inline constexpr std::string_view kManyLinesMark = "@@many lines@@\n";
inline constexpr std::size_t kManyScoreLines = 65600;
inline constexpr std::size_t kMaxRepeatedBytes = std::size_t{3} << 20;

struct Input {
  std::string score;   // S.KZT, directives included
  std::string styleA;  // A.BCD
  std::string styleB;  // B.BCD, absent when the input has one separator or none
  bool hasStyleA = false;
  bool hasStyleB = false;
  Fault fault = kNoFault;
  long fullAfter = 0;  // for kDiskFull: bytes the output takes before the disk is full
  bool outputNamed = false;
  bool manyLines = false;  // the score is repeated past 65,535 lines
  bool gnu = false;        // messages in the GNU layout
  bool lint = false;       // the lint checks, as errors
};

Input splitInput(const uint8_t* data, std::size_t size);
// The inverse of splitInput, for building seeds and regression inputs.
std::string joinInput(const Input& input);

// The most a run may write to its output file, given the bytes of its score. Every line of
// the score is copied at most once; a master line adds at most 12 copies of itself; each bar
// generates for at most 7 voices, per beat (one per character that carries ticks) at most
// kMaxBeatChars plus 14 characters of one token step, plus its closing mark, rests and '|';
// each `R=` item (at least 4 characters of its group) writes at most 8 * kMaxSettingsChars
// of settings; line names and chunk separators add at most 32 bytes for every 77 written.
// Summed per score line that gives 1627 bytes for each byte of the line and its newline.
// Styles do not appear: their patterns repeat per beat, and their settings are capped.
inline constexpr std::size_t kOutputPerScoreByte = 1627;
std::size_t outputBound(std::size_t scoreBytes);

struct Outcome {
  int status = -1;
  std::string standardOut;
  std::string output;  // the output file after the run, "" when there is none
  bool outputExists = false;
  long outputWritten = 0;  // bytes written to the output file during the run, all told
};

// Runs kztr over the input in memory. Returns "" when every property holds, else what broke.
std::string checkRun(const uint8_t* data, std::size_t size, Outcome* outcome = nullptr);

}  // namespace kztr::fuzz
