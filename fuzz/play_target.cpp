// The libFuzzer entry of the player: one `kztr --play` per input, played at the size given
// (the big sizes are for the test suite). A broken property aborts, so that libFuzzer keeps
// the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/play_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  if (!input.empty()) input[0] &= static_cast<uint8_t>(~kztr::fuzz::kPlaySizeMask);
  std::string problem = kztr::fuzz::checkPlay(input.data(), input.size());
  if (problem.empty()) return 0;
  std::fprintf(stderr, "kztr player property broken: %s\n", problem.c_str());
  std::abort();
}
