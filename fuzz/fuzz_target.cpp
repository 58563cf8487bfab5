// The libFuzzer entry: one whole compilation per input, of the score as given (the many-line
// repetition is for the test suite). A broken property aborts, so that libFuzzer keeps the
// input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (kztr::fuzz::splitInput(data, size).manyLines) return 0;
  std::string problem = kztr::fuzz::checkRun(data, size);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "kztr property broken: %s\n", problem.c_str());
  std::abort();
}
