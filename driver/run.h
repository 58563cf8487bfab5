// The run of the compiler: command line, names, banner, reading, compiling, the end.
#pragma once

#include "base/kztr.h"

namespace kztr {

class FileSystem;

// Runs the compiler over `files`; returns the exit status (0 after "Job done.", else 1).
int runCompiler(int argc, const char* const* argv, FileSystem& files);

}  // namespace kztr
