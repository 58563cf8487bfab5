// The renderers that need large libraries (the printed page, the audio file) are modules,
// shared libraries that kztr loads only for a run that asks for them. A module is looked for
// at fixed places beside the executable: BIN/../lib/kztr/ (installed) and BIN/ (the build
// tree), never at a place taken from the environment or the command line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kztr {

struct LoadedModule {
  void* factory = nullptr;  // the module's factory function, nullptr when it cannot be loaded
  std::string why;          // when it cannot, the loader's reason
};

// Loads the module `file` (e.g. "kztr-page.so") and finds its function `factory`.
LoadedModule loadModule(std::string_view file, const char* factory);

// What a module gives the rest of kztr: the object its factory returns, or why there is none.
template <typename Interface>
struct ModuleInterface {
  const Interface* object = nullptr;  // the module's object, nullptr when it has none
  std::string why;                    // why it has none
};

// Loads the module `file` and asks its function `factory` (taking nothing, returning a
// `const Interface*`) for its object.
template <typename Interface>
ModuleInterface<Interface> loadInterface(std::string_view file, const char* factory) {
  LoadedModule loaded = loadModule(file, factory);
  if (loaded.factory == nullptr) return {nullptr, std::move(loaded.why)};
  using Factory = const Interface* (*)();
  return {reinterpret_cast<Factory>(loaded.factory)(), {}};  // NOLINT: dlsym's function
}

}  // namespace kztr
