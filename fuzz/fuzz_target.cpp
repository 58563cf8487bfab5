// The libFuzzer entry: one whole compilation per input. A broken property aborts, so that
// libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = kztr::fuzz::checkRun(data, size);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "kztr property broken: %s\n", problem.c_str());
  std::abort();
}
