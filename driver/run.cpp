// The run: command line and names, banner, reading the score, creating the output,
// compiling, and the end of the run, which keeps or removes the output. With `--midi` a
// finished THM is also played into a MIDI file, with `--musicxml` written as a MusicXML
// score; `--play` plays a THM without compiling.
#include "driver/run.h"

#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "compile/loop.h"
#include "play/musicxml.h"
#include "play/player.h"
#include "score/header.h"
#include "score/reader.h"

namespace kztr {

namespace {

constexpr std::string_view kTitle = "KZTR numbered notation compiler";
constexpr std::string_view kNotice =
    "Scores to THM files, with bass, chord and rhythm accompaniment.";

void showBanner(CompilerState& st) {
  std::string banner;
  banner += kTitle;
  banner += "   Version 3.00\n\r";
  banner += kNotice;
  banner += "\r\n\n";
  if (st.console.banner != nullptr) st.console.banner->write(banner);
}

// The argument up to its first '.', which drops any extension the user gave.
std::string stem(std::string_view argument) {
  return std::string(argument.substr(0, argument.find('.')));
}

// Removes the output after a fatal end; a partial file never stays behind. The file is
// dropped without being closed, so on the disk it never appears under its name.
void discardOutput(CompilerState& st) {
  st.output.reset();
  st.files->removeFile(st.outputName);
}

// Reads, creates the output and compiles; returns the exit status.
int compileNamed(CompilerState& st) {
  if (!readScore(st, st.inputName)) return 1;
  st.output = st.files->createFile(st.outputName);
  if (!st.output) {
    reportCreateError(st, st.outputName);
    return 1;
  }
  try {
    walkHeader(st);
    compileScore(st);
    freeScore(st);
    bool closed = st.output->close();
    st.output.reset();
    if (!closed) fatal(st, kWriteFileError);
  } catch (const FatalError&) {
    discardOutput(st);
    return 1;
  }
  if (st.errorSeen) {
    st.files->removeFile(st.outputName);
    return 1;
  }
  print(st, "\nJob done.\n");
  return 0;
}

// The options of a run, before or after its names.
struct Options {
  bool midi = false;      // `--midi`: a MIDI file beside the THM
  bool musicXml = false;  // `--musicxml`: a MusicXML file beside the THM
  bool play = false;      // `--play`: play a THM without compiling
  bool any() const { return midi || musicXml || play; }
};

// Takes the options out of the arguments and leaves the names, argv[0] first.
std::vector<const char*> takeOptions(int argc, const char* const* argv, Options& options) {
  std::vector<const char*> names;
  for (int i = 0; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (i > 0 && argument == "--midi") {
      options.midi = true;
    } else if (i > 0 && argument == "--musicxml") {
      options.musicXml = true;
    } else if (i > 0 && argument == "--play") {
      options.play = true;
    } else {
      names.push_back(argv[i]);
    }
  }
  return names;
}

void showUsage(CompilerState& st, bool player) {
  print(st, "Enter:\n");
  print(st, "       KZTR  filename.kzt filename.thm\n");
  if (player) {
    print(st, "       KZTR  --midi filename.kzt filename.thm\n");
    print(st, "       KZTR  --musicxml filename.kzt filename.thm\n");
    print(st, "       KZTR  --play filename.thm filename.mid\n");
  }
  print(st, "\n");
}

// `--play FILE.THM [FILE.MID]`: names are cut at their first '.' as the compiler cuts its own.
// The MIDI file is written unless only `--musicxml` asks for the MusicXML file.
int playNamed(CompilerState& st, int argc, const char* const* argv, const Options& options) {
  if (argc < 2) {
    showUsage(st, true);
    return 1;
  }
  std::string in = stem(argv[1]);
  std::string out = argc >= 3 ? stem(argv[2]) : in;
  if (in.size() > kMaxNameChars) {
    print(st, "Filename too long.\n");
    return 1;
  }
  if (out.size() > kMaxNameChars) {
    print(st, "MIDI file filename too long.\n");
    return 1;
  }
  std::string thmName = in + ".THM";
  // The THM is read as the compiler reads its score: by its name upper-cased.
  upperAscii(thmName);
  PlayOutputs outputs;
  if (options.midi || !options.musicXml) outputs.midi = out + ".MID";
  if (options.musicXml) outputs.musicXml = out + ".musicxml";
  return playThm(st, thmName, outputs);
}

int compileArguments(CompilerState& st, int argc, const char* const* argv, const Options& options) {
  if (argc >= 3) {
    std::string out = stem(argv[2]);
    if (out.size() > kMaxNameChars) {
      print(st, "THM file filename too long.\n");
      return 1;
    }
    st.outputName = out + ".THM";
  }
  if (argc < 2) {
    showUsage(st, options.any());
    return 1;
  }
  std::string in = stem(argv[1]);
  if (in.size() > kMaxNameChars) {
    print(st, "Filename too long.\n");
    return 1;
  }
  if (st.outputName.empty()) st.outputName = in + ".THM";
  st.inputName = in + ".KZT";
  int status = compileNamed(st);
  if (status != 0 || !(options.midi || options.musicXml)) return status;
  PlayOutputs outputs;
  if (options.midi) outputs.midi = midiNameFor(st.outputName);
  if (options.musicXml) outputs.musicXml = musicXmlNameFor(st.outputName);
  // The compiler does not copy the chord lines; the score it read still holds them.
  outputs.chordsFrom = st.inputName;
  return playThm(st, st.outputName, outputs);
}

int run(CompilerState& st, int argc, const char* const* argv) {
  clearScreen(st);
  setCursor(st, 0);
  showBanner(st);
  st.errorSeen = false;
  Options options;
  std::vector<const char*> names = takeOptions(argc, argv, options);
  int count = static_cast<int>(names.size());
  if (options.play) return playNamed(st, count, names.data(), options);
  return compileArguments(st, count, names.data(), options);
}

}  // namespace

int runCompiler(int argc, const char* const* argv, FileSystem& files) {
  CompilerState st;
  st.files = &files;
  st.console.out = &files.standardOutput();
  st.console.banner = &files.bannerOutput();
  st.console.terminal = files.standardOutputIsTerminal();
  int status = run(st, argc, argv);
  flushConsole(st);
  return status;
}

}  // namespace kztr
