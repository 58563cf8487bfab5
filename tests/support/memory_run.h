// The one fixture for a run in memory: the state of a compilation over a MemoryFileSystem,
// with its console writing there too. A test of one procedure sets up only what that
// procedure reads (a score, a bar position, a style in force, a chord bar, an open THM);
// a test of a whole run calls run() with the command line and reads the files afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bar/params.h"
#include "base/kztr.h"
#include "driver/places.h"
#include "tests/support/memory_files.h"

namespace kztr::test {

// Takes the styles that counted bars select and loads each into the run, as the compile loop
// does.
struct StyleLoading final : StyleSelector {
  explicit StyleLoading(CompilerState& run) : st(run) {}
  void select(std::string_view value, const SourcePlace& place) override;
  CompilerState& st;  // the run the styles go into
};

struct MemoryRun {
  MemoryFileSystem fs;      // the score, the styles and every file a run writes
  CompilerState st;         // reads and writes fs; its console writes to fs.standardOut
  int status = -1;          // exit status of the last run()
  Environment env;          // where run() looks for styles beyond the current and the score's
                            // folder: the executable and KZTR_STYLES; none unless a test says
  StyleLoading styles{st};  // loads the styles that the bars counted in st select

  MemoryRun();
  MemoryRun(const MemoryRun&) = delete;
  MemoryRun& operator=(const MemoryRun&) = delete;

  // ---- Setting up a procedure's run ----

  // Opens OUT.THM as the run's output file.
  void openOutput();
  // Puts lines into the score as the reader would, numbered from 1.
  void setScore(const std::vector<std::string>& lines);
  // Stands on bar `bar` of a master line that is line `lineNumber` of the score, so that
  // reports say "Line <lineNumber> (Bar <bar>)"; the lines above it are empty.
  void standAt(uint32_t lineNumber, uint32_t bar, const std::string& masterText = "M1|");
  // Turns the generators on, the chord generator only with `chordOn`, each with an empty
  // pattern list, as a score starts before it selects a style.
  void startPatternLists(bool chordOn = true);
  // Puts a style in force for one kind; each text is a stored style line, beginning with
  // a separator.
  void style(PatternKind kind, std::initializer_list<const char*> texts);
  // The chord bar of the next master bar, read from its start.
  void chordBar(const char* text);
  // One bar of the kind's generator, with the style switch, the kind of chord line and the
  // key set first.
  void bar(PatternKind kind, bool styleLoaded, bool relativeChords, int count, int8_t key);

  // ---- Reading back ----

  // Everything printed to standard output so far.
  std::string printed();
  void clearPrinted();
  std::string output() { return fs.files["OUT.THM"]; }
  std::string voice(int v) const {
    return std::string(st.voices[static_cast<std::size_t>(v)].text());
  }
  void clearVoices();

  // ---- A whole run ----

  // Puts files into fs, by name.
  void put(const std::map<std::string, std::string>& files);
  // Runs `kztr` with the arguments over fs and env, a state of its own; returns the exit
  // status.
  int run(std::vector<const char*> args);
  // The files that the run left besides the given ones, by name.
  std::vector<std::string> filesBeside(const std::map<std::string, std::string>& given) const;
  bool has(const std::string& name) const { return fs.files.count(name) != 0; }
  // A file's bytes after the run, "" when there is none.
  std::string file(const std::string& name) const;
};

}  // namespace kztr::test
