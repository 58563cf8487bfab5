// The player's fuzzing harness: splits an input into its THM and choices, plays the THM over
// files in memory with the chosen fault, and checks what the user is left with: the exit
// status against the messages, the MIDI file or its absence, the THM untouched, and the MIDI
// file itself, read by the tests' own reader, against the format and its size bound.
#include "fuzz/play_harness.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "driver/run.h"
#include "tests/play/smf_reader.h"
#include "tests/support/memory_files.h"

namespace kztr::fuzz {

namespace {

constexpr std::string_view kThmName = "T.THM";
constexpr long kFullAfterStep = 16;

// The last line of standard output, which tells what a good run wrote.
std::string_view lastLine(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::size_t newline = text.rfind('\n');
  return newline == std::string_view::npos ? text : text.substr(newline + 1);
}

// Reads "    MIDI file NAME: T tracks, N notes, M:SS"; false when the line is not that.
bool readSummary(std::string_view line, const std::string& midiName, int& tracks, int& notes) {
  const std::string head = "    MIDI file " + midiName + ": ";
  if (line.substr(0, head.size()) != head) return false;
  std::string rest(line.substr(head.size()));
  long long minutes = 0;
  int seconds = 0;
  return std::sscanf(rest.c_str(), "%d tracks, %d notes, %lld:%d", &tracks, &notes, &minutes,
                     &seconds) == 4;
}

// The text repeated until it has kManyLinesCount lines or kLongThmBytes bytes, whichever
// `size` asks for; never past kLongThmBytes and a copy of the text.
std::string repeated(const std::string& once, PlaySize size) {
  if (once.empty()) return once;
  std::size_t lines = static_cast<std::size_t>(std::count(once.begin(), once.end(), '\n'));
  std::size_t copies = size == kManyLines ? kManyLinesCount / std::max<std::size_t>(lines, 1) + 1
                                          : kLongThmBytes / once.size() + 1;
  copies = std::min(copies, kLongThmBytes / once.size() + 1);
  std::string text;
  text.reserve(copies * once.size());
  for (std::size_t i = 0; i < copies; ++i) text += once;
  return text;
}

void applyFault(const PlayInput& input, MemoryFileSystem& fs) {
  switch (input.fault) {
    case kPlayDiskFull:
      fs.faults.writeFailsAfter = input.fullAfter;
      break;
    case kPlayFullAtClose:
      fs.faults.closeFails = true;
      break;
    case kPlayCannotCreate:
      fs.faults.createFails = true;
      break;
    default:
      break;
  }
}

std::string judge(const PlayInput& input, const MemoryFileSystem& fs, const std::string& midiName,
                  const PlayOutcome& o) {
  if (o.status != 0 && o.status != 1) return "exit status neither 0 nor 1";
  int tracks = 0;
  int notes = 0;
  bool summary = readSummary(lastLine(o.standardOut), midiName, tracks, notes);
  if ((o.status == 0) != summary) return "exit status does not match the MIDI file line";
  if ((o.status == 0) != o.midiExists) {
    return o.midiExists ? "a failed run left its MIDI file" : "a good run left no MIDI file";
  }
  if (fs.writeFaultHit &&
      (o.status != 1 || o.standardOut.find(kWriteFileError) == std::string::npos)) {
    return "a failed write did not end the run with the write error";
  }
  if (input.fault != kPlayNoFault && input.fault != kPlayDiskFull && o.status != 1) {
    return "a file that could not be created or closed did not fail the run";
  }
  auto thm = fs.files.find(std::string(kThmName));
  if (thm == fs.files.end() || thm->second != input.thm) return "the THM was changed or removed";
  if (fs.files.size() != (o.midiExists ? 2u : 1u)) return "a file other than the MIDI was created";
  if (!o.midiExists) return "";
  if (o.midi.size() > midiBound(input.thm.size())) {
    return "MIDI file of " + std::to_string(o.midi.size()) + " bytes passes its bound of " +
           std::to_string(midiBound(input.thm.size()));
  }
  return checkMidi(o.midi, tracks, notes);
}

}  // namespace

PlayInput splitPlayInput(const uint8_t* data, std::size_t size) {
  PlayInput input;
  if (size < 2) return input;
  uint8_t flags = data[0];
  input.fault = static_cast<PlayFault>(flags & 3);
  input.midiNamed = (flags & 4) != 0;
  int sizeBits = (flags & kPlaySizeMask) >> 3;
  input.size = sizeBits <= kLongPiece ? static_cast<PlaySize>(sizeBits) : kAsGiven;
  input.fullAfter = data[1] * kFullAfterStep;
  input.thm.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (input.size != kAsGiven) input.thm = repeated(input.thm, input.size);
  return input;
}

std::string joinPlayInput(const PlayInput& input) {
  std::string text(2, '\0');
  text[0] = static_cast<char>(input.fault | (input.midiNamed ? 4 : 0) | (input.size << 3));
  text[1] = static_cast<char>(input.fullAfter / kFullAfterStep);
  return text + input.thm;
}

std::size_t midiBound(std::size_t thmBytes) {
  return kMidiPerThmByte * (thmBytes + 64);
}

std::string checkMidi(const std::string& bytes, int tracks, int notes) {
  test::SmfFile file;
  std::string error = test::SmfReader(bytes).read(file);
  if (!error.empty()) return "MIDI file: " + error;
  if (file.format != 1 || file.division != 96) return "MIDI file: not format 1 at 96 pulses";
  if (static_cast<int>(file.tracks.size()) != tracks) return "MIDI file: tracks miscounted";
  int sounded = 0;
  for (const test::SmfTrack& track : file.tracks) {
    if (track.events.back().pulse != file.tracks[0].events.back().pulse) {
      return "MIDI file: a track ends before or after the piece";
    }
    std::vector<test::SmfNote> played;
    error = test::notesOf(track, played);
    if (!error.empty()) return "MIDI file: " + error;
    sounded += static_cast<int>(played.size());
  }
  if (sounded != notes) return "MIDI file: notes miscounted";
  return "";
}

std::string checkPlay(const uint8_t* data, std::size_t size, PlayOutcome* outcome) {
  if (size < 2) return "";
  PlayInput input = splitPlayInput(data, size);
  MemoryFileSystem fs;
  fs.files[std::string(kThmName)] = input.thm;
  applyFault(input, fs);

  std::vector<const char*> args = {"kztr", "--play", "t"};
  if (input.midiNamed) args.push_back("o");
  const std::string midiName = input.midiNamed ? "o.MID" : "t.MID";
  PlayOutcome o;
  o.status = runCompiler(static_cast<int>(args.size()), args.data(), fs);
  o.standardOut = fs.standardOut;
  auto file = fs.files.find(midiName);
  o.midiExists = file != fs.files.end();
  if (o.midiExists) o.midi = file->second;
  std::string problem = judge(input, fs, midiName, o);
  if (outcome != nullptr) *outcome = std::move(o);
  return problem;
}

}  // namespace kztr::fuzz
