// Where a run looks for what its command line does not name: the style library beside the
// kztr executable and the folders of KZTR_STYLES. Only the entry reads the process's
// environment; the run gets these places in its state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/kztr.h"

namespace kztr {

class FileSystem;

// What the process is given besides its arguments.
struct Environment {
  std::string executable;      // path of the running kztr, "" when unknown
  std::string styleFolders;    // KZTR_STYLES as set, "" when unset
  std::string soundfont = {};  // KZTR_SOUNDFONT as set, "" when unset
};

// The running process's environment: the executable from /proc/self/exe, else argv[0] when
// it names a path; KZTR_STYLES from the environment.
Environment processEnvironment(const char* argv0);

// The style library of the kztr at `executable`: BIN/../share/kztr/styles after install,
// else BIN/styles, the build tree's link to the source's styles folder. "" when neither
// folder exists.
std::string findStyleLibrary(FileSystem& files, const std::string& executable);

// The folders of a ':'-separated list, in order, without empty entries.
std::vector<std::string> splitFolders(std::string_view list);

// The style library and the folders of KZTR_STYLES of the environment.
StylePlaces stylePlaces(FileSystem& files, const Environment& env);

}  // namespace kztr
