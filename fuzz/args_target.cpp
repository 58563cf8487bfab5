// The libFuzzer entry of the command line: one whole run per made-up command line. A broken
// property aborts, so that libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/args_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem = kztr::fuzz::checkArgs(data, size);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "kztr command-line property broken: %s\n", problem.c_str());
  std::abort();
}
