// The run: command line and names, banner, reading the score, creating the output,
// compiling, and the end of the run, which keeps or removes the output. With `--midi` a
// finished THM is also played into a MIDI file and with `--musicxml` written as a MusicXML
// score; `--play` plays a THM without compiling; `--help`, `--version` and `--styles` print
// their text and end.
#include "driver/run.h"

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "accomp/search.h"
#include "audio/soundfont.h"
#include "base/console.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/text.h"
#include "compile/loop.h"
#include "driver/names.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "page/render.h"
#include "play/player.h"
#include "score/header.h"
#include "score/reader.h"

namespace kztr {

namespace {

constexpr std::string_view kTitle = "KZTR numbered notation compiler";
constexpr std::string_view kNotice =
    "Scores to THM files, with bass, chord and rhythm accompaniment.";

void showBanner(Console& console) {
  std::string banner;
  banner += kTitle;
  banner += "   Version ";
  banner += kVersion;
  banner += "\n\r";
  banner += kNotice;
  banner += "\r\n\n";
  if (console.banner != nullptr && !console.banner->write(banner)) {
    console.errFailed = true;
  }
}

// Removes the outputs of a failed compilation: the THM (a partial file never stays behind)
// and the files that were to be written after it, so that none of an earlier run stands
// beside a THM that is gone. A THM still open is dropped without being closed, so on the
// disk it never appears under its name. Files that another run wrote while this one waited
// for the lock of the name stay.
void discardOutput(RunOutputs& written) {
  written.output.reset();
  if (written.outputs) written.outputs->discard();
}

// The output set of a run whose outputs go under `stem` and the extensions of the names.
void startOutputs(RunOutputs& written, FileSystem& files, const std::string& stem,
                  const std::vector<std::string>& names) {
  written.outputs = std::make_unique<OutputSet>(files);
  written.outputs->lock(stem);
  for (const std::string& name : names) {
    if (!name.empty()) written.outputs->plan(name);
  }
}

// Puts every output of the run in place; what announces them is printed only when all of
// them are there. Returns the exit status.
int placeOutputs(CompilerState& st) {
  bool placed = st.written.outputs->commit();
  st.written.outputs.reset();
  releaseAnnouncements(st.console, placed);
  if (placed) return 0;
  try {
    fatalWriteError(st);
  } catch (const FatalError&) {
  }
  return 1;
}

// A run that failed after its compilation: the files written so far go, and the files of an
// earlier run stand as they were.
int dropOutputs(CompilerState& st) {
  st.written.outputs.reset();
  releaseAnnouncements(st.console, false);
  return 1;
}

// Reads, creates the output and compiles; returns the exit status. The MIDI file and the
// MusicXML score of `names` are written after, when named. Until the THM is created the run
// leaves the files of an earlier run as they stand.
int compileScoreNamed(CompilerState& st, const RunNames& names) {
  st.written.outputName = names.thm;
  st.reader.inputName = names.score;
  if (!readScore(st, st.reader.inputName)) return 1;
  std::vector<std::string> planned = {st.written.outputName, names.midi, names.musicXml};
  for (const std::string& name : pageFileNames(names.page)) planned.push_back(name);
  for (const AudioFile& file : names.audio) planned.push_back(file.name);
  startOutputs(st.written, *st.files, names.stem, planned);
  st.written.output = st.files->stageFile(st.written.outputName);
  if (!st.written.output) {
    reportCreateError(st, st.written.outputName);
    st.written.outputs.reset();
    return 1;
  }
  st.written.midiName = names.midi;
  st.written.musicXmlName = names.musicXml;
  try {
    walkHeader(st);
    compileScore(st);
    endScore(st);
    bool finished = st.written.output->finish();
    st.written.outputs->adopt(st.written.outputName, std::move(st.written.output));
    if (!finished) fatalWriteError(st);
  } catch (const FatalError&) {
    discardOutput(st.written);
    st.written.outputs.reset();
    return 1;
  }
  if (st.written.errorSeen) {
    discardOutput(st.written);
    st.written.outputs.reset();
    return 1;
  }
  // In the GNU layout a run that went well prints nothing, as compilers do.
  if (st.options.diagnostics == DiagnosticForm::kPlain) announce(st, "\nJob done.\n");
  return 0;
}

void showUsage(Console& console, bool player) {
  print(console, "Enter:\n");
  print(console, "       KZTR  filename.kzt filename.thm\n");
  if (player) {
    print(console, "       KZTR  --midi filename.kzt filename.thm\n");
    print(console, "       KZTR  --musicxml filename.kzt filename.thm\n");
    print(console, "       KZTR  --play filename.thm filename.mid\n");
  }
  print(console, "\n");
}

// `--play FILE.THM [FILE.MID]`: with `--musicxml` the MusicXML score is written beside the
// MIDI file.
int playNamed(CompilerState& st, const RunNames& names, const AudioRequest& audio) {
  st.written.midiName = names.midi;
  st.written.musicXmlName = names.musicXml;
  std::vector<std::string> planned = {st.written.midiName, st.written.musicXmlName};
  for (const std::string& name : pageFileNames(names.page)) planned.push_back(name);
  for (const AudioFile& file : audio.files) planned.push_back(file.name);
  startOutputs(st.written, *st.files, names.stem, planned);
  PlayOutputs outputs{st.written.midiName, st.written.musicXmlName, ""};
  outputs.page = names.page;
  outputs.audio = audio;
  if (playThm(st, names.thm, outputs) != 0) return dropOutputs(st);
  return placeOutputs(st);
}

// The mistakes that lose music in silence, counted in a plain run without --lint: one line on
// standard error names their kinds and the run that shows them.
void sayLostMusic(Console& console, const LintState& lint, const RunOptions& options,
                  std::string_view given) {
  static constexpr std::string_view kKinds[kLostKinds] = {
      "a block without its blank line", "a chord line never read", "a chord never heard"};
  if (options.lint != LintMode::kCount) return;
  uint32_t count = 0;
  std::string kinds;
  for (int kind = 0; kind < kLostKinds; ++kind) {
    uint32_t found = lint.lost[static_cast<std::size_t>(kind)];
    if (found == 0) continue;
    count += found;
    if (!kinds.empty()) kinds += ", ";
    kinds += kKinds[kind];
  }
  if (count == 0) return;
  printError(console, format("kztr: %u possible mistake%s (%s); kztr --lint %.*s shows them\n",
                             count, count == 1 ? "" : "s", kinds.c_str(),
                             static_cast<int>(given.size()), given.data()));
}

int compileAndPlace(CompilerState& st, const RunNames& names, const AudioRequest& audio) {
  int status = compileScoreNamed(st, names);
  if (status != 0) return status;
  if (!names.midi.empty() || !names.musicXml.empty() || !names.page.formats.empty() ||
      !audio.files.empty()) {
    // The compiler does not copy the chord lines; the score it read still holds them. The
    // THM is read where it waits for the others.
    PlayOutputs outputs{st.written.midiName, st.written.musicXmlName, st.reader.inputName};
    outputs.thmFrom = st.written.outputs->readableName(st.written.outputName);
    outputs.page = names.page;
    outputs.audio = audio;
    if (playThm(st, st.written.outputName, outputs) != 0) return dropOutputs(st);
  }
  return placeOutputs(st);
}

// A fatal message before the run has read or written anything: nothing to remove.
bool failBeforeReading(CompilerState& st, std::string_view message) {
  try {
    fatal(st, message);
  } catch (const FatalError&) {
  }
  return false;
}

// The audio files of the run and how they are rendered: false, after the message, when no
// soundfont is found; before anything is read.
bool audioRequest(CompilerState& st, const CommandLine& line, const RunNames& names,
                  const Environment& env, AudioRequest& audio) {
  auto exists = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  };
  SoundfontChoice soundfont = findSoundfont(line.soundfont, env.soundfont, exists);
  if (soundfont.path.empty()) return failBeforeReading(st, soundfont.error);
  audio.files = names.audio;
  audio.soundfont = soundfont.path;
  audio.sampleRate = line.sampleRate;
  audio.loudness = line.loudness;
  return true;
}

int compileNamed(CompilerState& st, const RunNames& names, const AudioRequest& audio,
                 std::string_view given) {
  int status = compileAndPlace(st, names, audio);
  sayLostMusic(st.console, st.lintState, st.options, given);
  return status;
}

int run(CompilerState& st, int argc, const char* const* argv, const Environment& env) {
  CommandLine line = parseCommandLine(argc, argv);
  // A text asked for is printed alone: no screen clearing, no banner.
  switch (line.action) {
    case Action::kHelp:
      print(st.console, helpText());
      return 0;
    case Action::kVersion:
      print(st.console, "kztr " + std::string(kVersion) + "\n");
      return 0;
    case Action::kStyles:
      return listStyles(st);
    default:
      break;
  }
  st.options.diagnostics = line.diagnostics;
  st.options.lint = line.lint;
  st.options.countIn = line.countIn;
  if (st.options.lint == LintMode::kOff && st.options.diagnostics == DiagnosticForm::kPlain) {
    st.options.lint = LintMode::kCount;
  }
  // The GNU layout is read by editors: the screen is left alone and the banner goes.
  if (st.options.diagnostics == DiagnosticForm::kPlain) {
    clearScreen(st.console);
    setCursor(st.console, 0);
    showBanner(st.console);
  }
  st.written.errorSeen = false;
  if (line.action == Action::kUnknownOption) {
    reportUnknownOption(st.console, line.unknown);
    print(st.console, helpText());
    return 1;
  }
  if (!pageOption(line).empty() && !canPrintPages()) {
    reportUnavailableOption(st.console, pageOption(line), whyNoPages());
    return 1;
  }
  if (!line.audio.empty() && !audioAvailable()) {
    reportUnavailableOption(st.console, "--" + std::string(audioExtension(line.audio.front())),
                            whyNoAudio());
    return 1;
  }
  if (!line.badValue.empty()) return failBeforeReading(st, line.badValue) ? 0 : 1;
  const bool play = line.action == Action::kPlay;
  if (line.names.empty()) {
    showUsage(st.console, play || line.action == Action::kMidi || line.musicXml);
    return 1;
  }
  const RunNames names = runNames(line);
  if (!names.tooLong.empty()) {
    reportLongName(st, names.tooLong);
    return 1;
  }
  AudioRequest audio;
  if (!names.audio.empty() && !audioRequest(st, line, names, env, audio)) return 1;
  return play ? playNamed(st, names, audio) : compileNamed(st, names, audio, line.names.front());
}

// Memory ran out somewhere in the run: what was read goes first, so that the message can
// be printed. During the compilation the run ends as a failed compilation does; after it,
// the files written so far go and the earlier ones stand. The message has a line of its own.
void outOfMemory(CompilerState& st) {
  st.reader.score = ScoreList{};
  st.style.styles.clear();
  if (st.written.output) discardOutput(st.written);
  st.written.outputs.reset();
  releaseAnnouncements(st.console, false);
  startLine(st.console);
  print(st.console, kOutOfMemory);
}

// Standard output or standard error could not be written: the run fails, and says so on
// standard error when it can.
int reportConsoleFailure(Console& console, FileSystem& files) {
  if (console.out != nullptr && !console.outFailed && !console.out->finish()) {
    console.outFailed = true;
    console.outFailure = console.out->failure();
  }
  if (!console.outFailed && !console.errFailed) return 0;
  if (console.outFailed) {
    std::string why = console.outFailure.empty() ? "write error" : console.outFailure;
    OutputFile& err = files.standardError();
    if (!err.write("kztr: standard output: " + why + "\n") || !err.finish()) {
      console.errFailed = true;
    }
  }
  return 1;
}

}  // namespace

int runCompiler(int argc, const char* const* argv, FileSystem& files, const Environment& env) {
  CompilerState st;
  st.files = &files;
  st.places = stylePlaces(files, env);
  st.console.out = &files.standardOutput();
  st.console.banner = &files.bannerOutput();
  st.console.err = &files.standardError();
  st.console.terminal = files.standardOutputIsTerminal();
  int status = 1;
  try {
    status = run(st, argc, argv, env);
  } catch (const std::bad_alloc&) {
    outOfMemory(st);
    status = 1;
  }
  // Nothing is held back past the end of the run.
  st.written.outputs.reset();
  releaseAnnouncements(st.console, false);
  flushConsole(st.console);
  if (reportConsoleFailure(st.console, files) != 0) status = 1;
  return status;
}

}  // namespace kztr
