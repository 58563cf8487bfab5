// The command line's fuzzing harness: any arguments, options among them, over a fixed set of
// files in memory. Whatever the arguments, the run ends with status 0 or 1; a file the run
// leaves behind is a THM or MIDI file it wrote, and only a good run leaves one; the score
// and the styles are never changed, and the THM only when the run was told to write over it.
#include "fuzz/args_harness.h"

#include <map>
#include <string_view>

#include "driver/run.h"
#include "tests/support/memory_files.h"

namespace kztr::fuzz {

namespace {

constexpr std::string_view kJobDone = "\nJob done.\n";
constexpr std::string_view kMidiLine = "    MIDI file ";

// The files every run starts with: a score in the current folder and one in a folder with
// a dot, its styles beside it, in the style library of the executable below and in a
// KZTR_STYLES folder, and a THM.
const std::map<std::string, std::string>& startFiles() {
  static const std::map<std::string, std::string> files = {
      {"song.kzt",
       "Song\nM1|[R=POP] 1 2 3 4 |[R=WALTZ,T=3/4] 5 - - |[R=SWING] 1 2 3 4 |\n"
       "A| C | G | F |\n"},
      {"my.dir/ode.kzt", "M1|[R=POP] 3 3 4 5 | 5 4 3 2 |\nA| C | G |\n"},
      {"POP.BCD", "B| 1 5 1 5 |\nC| z z z z |\nR| X X X X |\n"},
      {"my.dir/POP.BCD", "B| 1 1 1 1 |\n"},
      {"/opt/kztr/share/kztr/styles/WALTZ.BCD", "; WALTZ: three to a bar\nB| 1 5 5 |\n"},
      {"lib/SWING.BCD", "; SWING\nR| 1 3 2 3 |\n"},
      {"tune.thm", "Tune\nM1| 1 2 3 4 |\nM2| 1 - - - |\nM2| 0 1 - 0 |\n"},
  };
  return files;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A file of a kind that a run writes: the THM, the MIDI file, the MusicXML score, the printed
// pages and the audio files.
bool isOutputName(std::string_view name) {
  for (std::string_view tail :
       {".THM", ".MID", ".musicxml", ".pdf", ".svg", ".png", ".wav", ".flac", ".ogg"}) {
    if (endsWith(name, tail)) return true;
  }
  return false;
}

// A THM was created in the run and stands, under a new name or over the THM of the inputs.
bool thmWritten(const MemoryFileSystem& fs) {
  for (const auto& [name, count] : fs.creates) {
    if (fs.files.count(name) != 0 && (endsWith(name, ".THM") || endsWith(name, ".thm"))) {
      return true;
    }
  }
  return false;
}

// The names of the arguments come back in the messages, so a name can spell out any
// message; the judgement leans on the files and the status, and on the text only where no
// name can stand: at the end of a good run's output.
// Whether the command line asks for the GNU layout of messages: the last --diagnostics=
// option in front of a `--` says.
bool gnuLayout(const ArgsInput& input) {
  bool gnu = false;
  for (const std::string& arg : input.args) {
    if (arg == "--") break;
    if (arg == "--diagnostics=gnu" || arg == "--diagnostics=plain")
      gnu = arg == "--diagnostics=gnu";
  }
  return gnu;
}

std::string judge(const ArgsInput& input, const MemoryFileSystem& fs, const ArgsOutcome& o) {
  if (o.status != 0 && o.status != 1) return "exit status neither 0 nor 1";
  for (const auto& [name, bytes] : startFiles()) {
    auto file = fs.files.find(name);
    bool written = fs.creates.count(name) != 0;
    if (written && !endsWith(name, ".thm")) return name + ", an input, was written";
    if (file == fs.files.end()) {
      if (!written) return name + " was removed without being written";
      continue;
    }
    if (file->second != bytes && !written) return name + " was changed";
    if (written && o.status != 0) return "a failed run left " + name + " written over";
  }
  for (const std::string& name : o.created) {
    if (fs.creates.count(name) == 0) return name + " stands but was never created";
    if (!isOutputName(name)) return name + " was created, which is no output of a run";
    // Every file fails at close or none does, so a failed run cannot have finished a THM.
    if (o.status != 0) return "a failed run left " + name;
  }
  // A good run says what it wrote, except under --diagnostics=gnu, which prints only the
  // diagnostics, as a compiler does for an editor.
  if (o.status != 0) return "";
  if (!o.created.empty() && !contains(o.standardOut, kJobDone) &&
      !contains(o.standardOut, kMidiLine) && !gnuLayout(input)) {
    return "a good run wrote a file without saying so";
  }
  if (endsWith(o.standardOut, kJobDone) && !thmWritten(fs)) return "\"Job done.\" without a THM";
  return "";
}

}  // namespace

ArgsInput splitArgsInput(const uint8_t* data, std::size_t size) {
  ArgsInput input;
  if (size < 1) return input;
  input.terminal = (data[0] & 1) != 0;
  input.fullAtClose = (data[0] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty() && input.args.size() < kMaxArguments) {
    std::size_t end = rest.find('\0');
    input.args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return input;
}

std::string joinArgsInput(const ArgsInput& input) {
  std::string text(1, static_cast<char>((input.terminal ? 1 : 0) | (input.fullAtClose ? 2 : 0)));
  for (const std::string& arg : input.args) {
    text += arg;
    text += '\0';
  }
  return text;
}

std::string checkArgs(const uint8_t* data, std::size_t size, ArgsOutcome* outcome) {
  if (size < 1) return "";
  ArgsInput input = splitArgsInput(data, size);
  MemoryFileSystem fs;
  fs.files = startFiles();
  fs.terminal = input.terminal;
  fs.faults.closeFails = input.fullAtClose;
  std::vector<const char*> argv = {"kztr"};
  for (const std::string& arg : input.args) argv.push_back(arg.c_str());
  Environment env{"/opt/kztr/bin/kztr", "lib:nowhere"};

  ArgsOutcome o;
  o.status = runCompiler(static_cast<int>(argv.size()), argv.data(), fs, env);
  o.standardOut = fs.standardOut;
  for (const auto& [name, bytes] : fs.files) {
    if (startFiles().count(name) == 0) o.created.push_back(name);
  }
  std::string problem = judge(input, fs, o);
  if (outcome != nullptr) *outcome = std::move(o);
  return problem;
}

}  // namespace kztr::fuzz
