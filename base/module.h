// The renderers that need large libraries (the printed page, the audio file) are modules,
// shared libraries that kztr loads only for a run that asks for them. A module is looked for
// at fixed places beside the executable: BIN/../lib/kztr/ (installed) and BIN/ (the build
// tree), never at a place taken from the environment or the command line.
#pragma once

#include <string>
#include <string_view>

namespace kztr {

struct LoadedModule {
  void* factory = nullptr;  // the module's factory function, nullptr when it cannot be loaded
  std::string why;          // when it cannot, the loader's reason
};

// Loads the module `file` (e.g. "kztr-page.so") and finds its function `factory`.
LoadedModule loadModule(std::string_view file, const char* factory);

}  // namespace kztr
