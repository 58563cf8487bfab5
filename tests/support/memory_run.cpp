// The in-memory run fixture: how each part of a run is set up as the compiler would leave it.
#include "tests/support/memory_run.h"

#include "accomp/chord_symbol.h"
#include "accomp/fill.h"
#include "accomp/patterns.h"
#include "accomp/style.h"
#include "base/console.h"
#include "driver/run.h"
#include "score/reader.h"

namespace kztr::test {

void StyleLoading::select(std::string_view value, const SourcePlace& place) {
  selectStyle(st, value, place);
}

// st keeps pointers into fs, so the two must stay together; this is why the header deletes
// copying.
MemoryRun::MemoryRun() {
  st.files = &fs;
  st.console.out = &fs.standardOutput();
  st.console.banner = &fs.bannerOutput();
  st.console.err = &fs.standardError();
}

void MemoryRun::openOutput() {
  st.written.outputName = "OUT.THM";
  st.written.output = fs.createFile(st.written.outputName);
}

void MemoryRun::setScore(const std::vector<std::string>& lines) {
  st.reader.score = heldScore(lines);
}

void MemoryRun::standAt(uint32_t lineNumber, uint32_t bar, const std::string& masterText) {
  std::vector<std::string> lines(lineNumber - 1);
  lines.push_back(masterText);
  setScore(lines);
  st.block.masterLine = lineNumber - 1;
  st.block.barNumber = bar;
}

void MemoryRun::startPatternLists(bool chordOn) {
  st.options.chordOn = chordOn;
  newPatternList(st.style, kBass);
  if (chordOn) newPatternList(st.style, kChord);
  newPatternList(st.style, kRhythm);
}

void MemoryRun::style(PatternKind kind, std::initializer_list<const char*> texts) {
  st.style.styleLoaded = true;
  PatternList& list = st.style.patterns[kind];
  // Starting from a fresh list keeps texts of an earlier call from piling up; the lists of other
  // kinds stay as they were.
  list = PatternList{};
  list.playable = true;
  for (const char* text : texts) addPatternText(list, text);
}

void MemoryRun::bar(PatternKind kind, bool styleLoaded, bool relativeChords, int count,
                    int8_t key) {
  // These settings stay in st after the call, and styleLoaded here overrides what style() set.
  st.style.styleLoaded = styleLoaded;
  st.chord.relativeChords = relativeChords;
  st.bar.key = key;
  fillBar(st, kind, count);
}

void MemoryRun::chordBar(const char* text) {
  st.block.chordBar = text;
  newChordBar(st.chord);
}

std::string MemoryRun::printed() {
  // Text still held by the console would otherwise be missing from standardOut.
  flushConsole(st.console);
  return fs.standardOut;
}

void MemoryRun::clearPrinted() {
  // Without flushing first, text printed earlier could turn up in the next printed().
  flushConsole(st.console);
  fs.standardOut.clear();
}

void MemoryRun::clearVoices() {
  for (VoiceLine& voice : st.voices) voice.size = 0;
}

int MemoryRun::run(std::vector<const char*> args) {
  args.insert(args.begin(), "kztr");
  status = runCompiler(static_cast<int>(args.size()), args.data(), fs, env);
  return status;
}

std::string MemoryRun::file(const std::string& name) const {
  // find() adds no entry for an absent name, and it matches case exactly, unlike readFile(). An
  // empty file also gives "", so has() tells the two apart.
  auto found = fs.files.find(name);
  return found == fs.files.end() ? std::string() : found->second;
}

void MemoryRun::put(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) fs.files[name] = bytes;
}

std::vector<std::string> MemoryRun::filesBeside(
    const std::map<std::string, std::string>& given) const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : fs.files) {
    // Only names are compared, so a given file that the run rewrote is not listed.
    if (given.count(name) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace kztr::test
