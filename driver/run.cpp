// The run: command line and names, banner, reading the score, creating the output,
// compiling, and the end of the run, which keeps or removes the output. With `--midi` a
// finished THM is also played into a MIDI file and with `--musicxml` written as a MusicXML
// score; `--play` plays a THM without compiling; `--help`, `--version` and `--styles` print
// their text and end.
#include "driver/run.h"

#include <new>
#include <string>
#include <vector>

#include "accomp/search.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "compile/loop.h"
#include "driver/options.h"
#include "driver/outputs.h"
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
  banner += "   Version ";
  banner += kVersion;
  banner += "\n\r";
  banner += kNotice;
  banner += "\r\n\n";
  if (st.console.banner != nullptr) st.console.banner->write(banner);
}

// The argument up to the first '.' of its last path component, which drops any extension
// the user gave. DOS names had one dot and folders none; here folders such as `..` or
// `my.dir` keep their dots.
std::string stem(std::string_view argument) {
  std::size_t slash = argument.find_last_of("/\\");
  std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(argument.substr(0, argument.find('.', base)));
}

// Removes the files that were to be written after the THM: the MIDI file and the MusicXML
// score, so that none of an earlier run stands beside a THM that is gone or new.
void discardPlayed(CompilerState& st) {
  if (!st.midiName.empty()) st.files->removeFile(st.midiName);
  if (!st.musicXmlName.empty()) st.files->removeFile(st.musicXmlName);
}

// Removes the outputs of a failed run: the THM (a partial file never stays behind) and the
// files that were to be written after it. A THM still open is dropped without being closed,
// so on the disk it never appears under its name.
void discardOutput(CompilerState& st) {
  st.output.reset();
  st.files->removeFile(st.outputName);
  discardPlayed(st);
}

// Reads, creates the output and compiles; returns the exit status. `midiName` and
// `musicXmlName` are the files a --midi or --musicxml run writes after, "" for none. Until
// the THM is created the run leaves the files of an earlier run as they stand.
int compileNamed(CompilerState& st, const std::string& midiName, const std::string& musicXmlName) {
  if (!readScore(st, st.inputName)) return 1;
  st.output = st.files->createFile(st.outputName);
  if (!st.output) {
    reportCreateError(st, st.outputName);
    return 1;
  }
  st.midiName = midiName;
  st.musicXmlName = musicXmlName;
  try {
    walkHeader(st);
    compileScore(st);
    freeScore(st);
    bool closed = st.output->close();
    st.output.reset();
    if (!closed) fatalWriteError(st);
  } catch (const FatalError&) {
    discardOutput(st);
    return 1;
  }
  if (st.errorSeen) {
    discardOutput(st);
    return 1;
  }
  // In the GNU layout a run that went well prints nothing, as compilers do.
  if (st.diagnostics == DiagnosticForm::kPlain) print(st, "\nJob done.\n");
  return 0;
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

// `--play FILE.THM [FILE.MID]`: names lose their extension as the compiler's own do. With
// `--musicxml` the MusicXML score is written beside the MIDI file.
int playNamed(CompilerState& st, int argc, const char* const* argv, bool musicXml) {
  if (argc < 3) {
    showUsage(st, true);
    return 1;
  }
  std::string in = stem(argv[2]);
  std::string out = argc >= 4 ? stem(argv[3]) : in;
  if (in.size() > kMaxNameChars) {
    reportLongName(st, "Filename too long.\n");
    return 1;
  }
  if (out.size() > kMaxNameChars) {
    reportLongName(st, "MIDI file filename too long.\n");
    return 1;
  }
  std::string thmName = in + ".THM";
  st.midiName = out + ".MID";
  // The THM is read as the compiler reads its score: by its name upper-cased.
  upperAscii(thmName);
  if (musicXml) st.musicXmlName = out + ".musicxml";
  return playThm(st, thmName, PlayOutputs{st.midiName, st.musicXmlName, ""});
}

int compileArguments(CompilerState& st, int argc, const char* const* argv, bool midi,
                     bool musicXml) {
  if (argc >= 3) {
    std::string out = stem(argv[2]);
    if (out.size() > kMaxNameChars) {
      reportLongName(st, "THM file filename too long.\n");
      return 1;
    }
    st.outputName = out + ".THM";
  }
  if (argc < 2) {
    showUsage(st, midi || musicXml);
    return 1;
  }
  std::string in = stem(argv[1]);
  if (in.size() > kMaxNameChars) {
    reportLongName(st, "Filename too long.\n");
    return 1;
  }
  if (st.outputName.empty()) st.outputName = in + ".THM";
  st.inputName = in + ".KZT";
  int status = compileNamed(st, midi ? midiNameFor(st.outputName) : "",
                            musicXml ? musicXmlNameFor(st.outputName) : "");
  if (status != 0 || !(midi || musicXml)) return status;
  // The compiler does not copy the chord lines; the score it read still holds them.
  status = playThm(st, st.outputName, PlayOutputs{st.midiName, st.musicXmlName, st.inputName});
  // A file of an earlier run must not stand beside the new THM.
  if (status != 0) discardPlayed(st);
  return status;
}

int run(CompilerState& st, int argc, const char* const* argv) {
  CommandLine line = parseCommandLine(argc, argv);
  // A text asked for is printed alone: no screen clearing, no banner.
  switch (line.action) {
    case Action::kHelp:
      print(st, helpText());
      return 0;
    case Action::kVersion:
      print(st, "kztr " + std::string(kVersion) + "\n");
      return 0;
    case Action::kStyles:
      return listStyles(st);
    default:
      break;
  }
  st.diagnostics = line.diagnostics;
  st.lint = line.lint;
  // The GNU layout is read by editors: the screen is left alone and the banner goes.
  if (st.diagnostics == DiagnosticForm::kPlain) {
    clearScreen(st);
    setCursor(st, 0);
    showBanner(st);
  }
  st.errorSeen = false;
  if (line.action == Action::kUnknownOption) {
    reportUnknownOption(st, line.unknown);
    print(st, helpText());
    return 1;
  }
  // The names in the form in which the run reads them: the program, `--play` for the
  // player, then the names in the order given.
  std::vector<const char*> args = {argc > 0 ? argv[0] : "kztr"};
  if (line.action == Action::kPlay) args.push_back("--play");
  for (const std::string& name : line.names) args.push_back(name.c_str());
  int count = static_cast<int>(args.size());
  if (line.action == Action::kPlay) return playNamed(st, count, args.data(), line.musicXml);
  return compileArguments(st, count, args.data(), line.action == Action::kMidi, line.musicXml);
}

// Memory ran out somewhere in the run: what was read goes first, so that the message can
// be printed; a THM still being written is removed, and so are the MIDI file and the
// MusicXML score that were being written or were to be written after it.
void outOfMemory(CompilerState& st) {
  st.score = ScoreList{};
  st.styles.clear();
  if (st.output) {
    discardOutput(st);
  } else {
    discardPlayed(st);
  }
  print(st, kOutOfMemory);
}

}  // namespace

int runCompiler(int argc, const char* const* argv, FileSystem& files, const Environment& env) {
  CompilerState st;
  st.files = &files;
  setStylePlaces(st, env);
  st.console.out = &files.standardOutput();
  st.console.banner = &files.bannerOutput();
  st.console.terminal = files.standardOutputIsTerminal();
  int status = 1;
  try {
    status = run(st, argc, argv);
  } catch (const std::bad_alloc&) {
    outOfMemory(st);
    status = 1;
  }
  flushConsole(st);
  return status;
}

}  // namespace kztr
