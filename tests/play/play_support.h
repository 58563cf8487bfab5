// Helpers of the player's tests: a THM played in memory, step by step as the player does.
#pragma once

#include <string>
#include <vector>

#include "play/player.h"
#include "play/reader.h"
#include "play/timing.h"
#include "tests/support/memory_run.h"

namespace kztr::test {

inline std::string thmText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A THM read, placed and played, with what the player printed.
struct Played {
  PlayScore score;
  Performance perf;
  std::string printed;
};

inline Played playLines(const std::vector<std::string>& lines) {
  MemoryRun run;
  Played played;
  readThm(thmText(lines), played.score);
  placeBars(played.score);
  played.perf = performScore(played.score);
  std::vector<PlayWarning> warnings = played.score.warnings;
  warnings.insert(warnings.end(), played.perf.warnings.begin(), played.perf.warnings.end());
  printWarnings(run.st, warnings);
  played.printed = run.printed();
  return played;
}

}  // namespace kztr::test
