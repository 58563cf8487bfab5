// The run of the compiler: command line, names, banner, reading, compiling, the end.
#pragma once

#include "base/kztr.h"
#include "driver/places.h"

namespace kztr {

class FileSystem;

// Runs the compiler over `files`; returns the exit status (0 after "Job done.", else 1).
// `env` gives the places where styles are looked for beyond the current and the score's
// folder; without it there are none.
int runCompiler(int argc, const char* const* argv, FileSystem& files, const Environment& env = {});

}  // namespace kztr
