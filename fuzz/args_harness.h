// One whole run of kztr in memory on a command line that the fuzzer makes up, over a fixed
// set of files (a score, its styles in the three places a style is found, a THM), and the
// properties every run must keep whatever the arguments: the libFuzzer target and the
// regression tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kztr::fuzz {

// An input is a flags byte, then the arguments after the program name, each ended by a NUL
// byte (the last may lack it). Flags: bit 0 pretends standard output is a terminal; bit 1
// makes every created file fail at close (a full disk).
inline constexpr std::size_t kMaxArguments = 16;

struct ArgsInput {
  std::vector<std::string> args;
  bool terminal = false;
  bool fullAtClose = false;
};

ArgsInput splitArgsInput(const uint8_t* data, std::size_t size);
// The inverse of splitArgsInput, for seeds and regressions.
std::string joinArgsInput(const ArgsInput& input);

struct ArgsOutcome {
  int status = -1;
  std::string standardOut;
  std::vector<std::string> created;  // files that stand after the run and did not before
};

// Runs kztr with the input's arguments in memory. Returns "" when every property holds,
// else what broke.
std::string checkArgs(const uint8_t* data, std::size_t size, ArgsOutcome* outcome = nullptr);

}  // namespace kztr::fuzz
