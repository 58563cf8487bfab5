// Loading a module from the executable's own folder with the dynamic loader.
#include "base/module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace kztr {

namespace {

// The folder of the running executable, with its trailing slash; empty when unknown.
std::string executableFolder() {
  std::string link(4096, '\0');
  ssize_t got = ::readlink("/proc/self/exe", link.data(), link.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= link.size()) return "";
  link.resize(static_cast<std::size_t>(got));
  return link.substr(0, link.rfind('/') + 1);
}

}  // namespace

LoadedModule loadModule(std::string_view file, const char* factory) {
  LoadedModule loaded;
  const std::string bin = executableFolder();
  if (bin.empty()) {
    loaded.why = "the folder of kztr is unknown";
    return loaded;
  }
  const std::string places[] = {bin + "../lib/kztr/" + std::string(file), bin + std::string(file)};
  for (const std::string& path : places) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      loaded.why = error != nullptr ? error : "cannot load " + path;
      return loaded;
    }
    loaded.factory = ::dlsym(handle, factory);
    if (loaded.factory == nullptr) loaded.why = path + " has no " + factory;
    return loaded;
  }
  loaded.why = "its module " + std::string(file) + " is missing";
  return loaded;
}

}  // namespace kztr
