// In-process benchmarks of kztr's hot procedures: bar counting, the bar filler of each
// generator, style loading, reading a score with its line counter, and a whole run over
// files in memory. Each measures one procedure in isolation, so that a change to it can be
// judged apart from the disk and the rest of the run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "accomp/fill.h"
#include "accomp/patterns.h"
#include "accomp/style.h"
#include "bar/count.h"
#include "base/console.h"
#include "base/kztr.h"
#include "score/reader.h"
#include "tests/support/memory_run.h"

namespace kztr {
namespace {

// Styles as the benchmark scores use them: quarters, eighths, triplets and dots.
const char* const kPop =
    "; POP: a steady pop accompaniment in 4/4\n"
    "Bass [I=33,V=100] | 1 5 1 5 | 1 3 5 3 |\n"
    "Chord [I=1,V=70]  | z z z z | z z/ z/ z z |\n"
    "Rhythm [V=90]     | 1 3 2 3 | 1 3 2 33/ |\n";
const char* const kRock =
    "; ROCK: driving eighths in 4/4\n"
    "Bass [I=34,V=110] | 11/ 11/ 55/ 55/ | 11/ 33/ 55/ 33/ |\n"
    "Bass              | 11/ 11/ 11/ 11/ | 55/ 55/ 66/ 77/ |\n"
    "Chord [I=30]      | z - z z | z. z/ z z |\n"
    "Rhythm            | 1X/ 3X/ 1X/ 3X/ | 1X/ 3X/ 11/ 3X/ |\n";
const char* const kSwing =
    "; SWING: walking bass, shuffled drums in 4/4\n"
    "Bass [I=32]  | 1 3 5 6 | 5 4 3 2 | 1 2 3 5 | 6 5 4 3 |\n"
    "Chord [I=5]  | 0 z 0 z | z0zT z z |\n"
    "Rhythm       | 1X3T/ 2X3T/ 1X3T/ 2X3T/ | 1X3T/ 2X3T/ 1XXT/ 2 |\n";

// Master bars of 96 ticks as nextBar hands them over.
const std::vector<std::string> kBars = {
    " 1 2 3 4 ",     " 5. 6/ 5 3 ",  " 12/ 34/ 5 6 ",   " 123T 4 5 ",  " 1 - - - ", " +5 3 - #2 ",
    " 5 - 643T/ 3 ", " 2. 1/ 1 - ",  " 1234// 5 6 _7 ", " 3 3 4 5 ",   " 5 4 3 2 ", " 0 5 5. +4/ ",
    " 7 4. 4/ 3 ",   " 62/ _4 5 - ", " 1 - 3 1 ",       " 4 243T +5 ",
};

// A run over files in memory, standard output and the THM file captured there.
struct BenchRun : test::MemoryRun {
  BenchRun() { openOutput(); }
  // Starts the pattern lists of every generator and loads a style.
  void loadStyles(const char* name, const char* text) {
    fs.files[name] = text;
    startPatternLists();
    loadStyle(st, name);
    clearVoices();
  }
};

void BM_CountBar(benchmark::State& state) {
  BenchRun run;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(countBar(run.st, kBars[i++ % kBars.size()], 0, run.styles).ticks);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountBar);

// One bar of a generator from a style in force; range(0) is the PatternKind, range(1) picks
// the style. The chord bar changes every bar, as a chord line does.
void BM_FillBar(benchmark::State& state) {
  const auto kind = static_cast<PatternKind>(state.range(0));
  const char* const styles[] = {kPop, kRock, kSwing};
  BenchRun run;
  run.loadStyles("STYLE.BCD", styles[state.range(1)]);
  const char* const chordBars[] = {" C ", " F G ", " AM ", " GS ", " D@ E@S "};
  std::size_t i = 0;
  for (auto _ : state) {
    run.chordBar(chordBars[i++ % 5]);
    fillBar(run.st, kind, 96);
    if (run.st.voices[kM10].size > 4096 || run.st.voices[kM6].size > 4096 ||
        run.st.voices[kM11].size > 4096) {
      run.clearVoices();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillBar)
    ->ArgNames({"kind", "style"})
    ->ArgsProduct({{kBass, kChord, kRhythm}, {0, 1, 2}});

// A bar of rests, as every generator writes without a style.
void BM_FillRests(benchmark::State& state) {
  BenchRun run;
  run.st.style.styleLoaded = false;
  for (auto _ : state) {
    fillBar(run.st, kChord, 84);
    if (run.st.voices[kM6].size > 4096) run.clearVoices();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillRests);

// Selecting a style: the file read from memory, its lines stored, its settings bars written.
void BM_LoadStyle(benchmark::State& state) {
  BenchRun run;
  run.loadStyles("ROCK.BCD", kRock);
  for (auto _ : state) {
    loadStyle(run.st, "ROCK.BCD");
    run.clearVoices();
    run.clearPrinted();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadStyle);

// A score of realistic blocks, repeated to `lines` lines.
std::string benchScore(std::size_t lines) {
  const std::vector<std::string> block = {
      "M1| [R=POP,T=4/4,1=C] 3 3 4 5 | 5 4 3 2 | 1 1 2 3 | 3. 2/ 2 - | 5 - 643T/ 3 |",
      "A | C | G | C | C G G G | F |",
      "M2| 1 1 2 3 | 3 2 1 7 | 1 1 7 1 | 1. 7/ 7 - | 1 2 3 4 |",
      "; second half",
      "M1| 12/ 34/ 5 6 | 1234// 5 6 _7 | [R=ROCK] 2. 1/ 1 - | +5 3 - #2 | 7 4. 4/ 3 |",
      "A | F G | AM | GS | D@ E@S | C |",
      "",
      "M1| [R=SWING,1=G] 1 - - - | 123T 4 5 | 62/ _4 5 - | 1 - 3 1 | 4 243T +5 |",
      "AR| 1 | 4 5S | 6M | 2M 5S | 1 |",
      "",
  };
  std::string score = "Benchmark score\n";
  for (std::size_t n = 0; n + 1 < lines; ++n) {
    score += block[n % block.size()];
    score += '\n';
  }
  return score;
}

constexpr std::size_t kBaseLines = 65535;

// Reading the score into lines; range(0) says whether standard output is a terminal, where
// the line counter is redrawn in place. The counter's redraws per read are reported.
void BM_ReadScore(benchmark::State& state) {
  const std::string score = benchScore(kBaseLines);
  double redraws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchRun run;
    run.fs.files["SONG.KZT"] = score;
    run.st.console.terminal = state.range(0) != 0;
    const std::string name = "SONG.KZT";
    state.ResumeTiming();
    benchmark::DoNotOptimize(readScore(run.st, name));
    state.PauseTiming();
    flushConsole(run.st.console);
    std::size_t at = 0;
    // Every redraw returns to the saved cursor position first.
    while ((at = run.fs.standardOut.find("\x1b"
                                         "8",
                                         at)) != std::string::npos) {
      ++redraws;
      ++at;
    }
    state.ResumeTiming();
  }
  state.counters["redraws_per_read"] =
      benchmark::Counter(redraws, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * score.size()));
}
BENCHMARK(BM_ReadScore)->ArgName("terminal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole run over files in memory: read, compile, write.
void BM_Run(benchmark::State& state) {
  const std::string score = benchScore(kBaseLines);
  for (auto _ : state) {
    state.PauseTiming();
    test::MemoryRun run;
    run.fs.files["SONG.KZT"] = score;
    run.fs.files["POP.BCD"] = kPop;
    run.fs.files["ROCK.BCD"] = kRock;
    run.fs.files["SWING.BCD"] = kSwing;
    state.ResumeTiming();
    int status = run.run({"song"});
    if (status != 0) state.SkipWithError("the run did not end with Job done.");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * score.size()));
}
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kztr

BENCHMARK_MAIN();
