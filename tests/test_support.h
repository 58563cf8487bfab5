// Helpers shared by the tests: a run state over files in memory with captured output.
#pragma once

#include <string>
#include <vector>

#include "base/console.h"
#include "base/files.h"
#include "base/kztr.h"

namespace kztr::test {

// A CompilerState whose files, standard output and output file live in memory.
struct MemoryRun {
  MemoryFileSystem fs;
  CompilerState st;

  MemoryRun() {
    st.files = &fs;
    st.console.out = &fs.standardOutput();
    st.console.banner = &fs.bannerOutput();
  }
  // Opens OUT.THM as the run's output file.
  void openOutput() {
    st.outputName = "OUT.THM";
    st.output = fs.createFile(st.outputName);
  }
  std::string output() { return fs.files["OUT.THM"]; }
  std::string console() {
    flushConsole(st);
    return fs.standardOut;
  }
  // Puts lines into the score as the reader would, numbered from 1.
  void setScore(const std::vector<std::string>& lines) {
    st.score = ScoreList{};
    for (const std::string& line : lines) {
      st.score.lines.push_back(ScoreLine{static_cast<uint32_t>(st.score.text.size()),
                                         static_cast<uint32_t>(line.size()),
                                         static_cast<uint32_t>(st.score.lines.size() + 1)});
      st.score.text += line;
    }
  }
};

}  // namespace kztr::test
