// The places of a run beyond its command line: the style library, found relative to the
// executable so that the build tree and an installed copy each find their own, and the
// folders of KZTR_STYLES.
#include "driver/places.h"

#include <unistd.h>

#include <cstdlib>

#include "base/files.h"

namespace kztr {

namespace {

// The install rules in CMakeLists.txt put kztr in PREFIX/bin and the styles here.
constexpr std::string_view kInstalledLibrary = "share/kztr/styles";
// The build tree's link beside the built kztr (CMakeLists.txt makes it).
constexpr std::string_view kBuildTreeLibrary = "styles";

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string parentOf(const std::string& folder) {
  if (folder.find('/') == std::string::npos) return folder + "/..";
  return folderOf(folder);
}

std::string below(const std::string& folder, std::string_view name) {
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

Environment processEnvironment(const char* argv0) {
  Environment env;
  std::string link(4096, '\0');
  ssize_t got = ::readlink("/proc/self/exe", link.data(), link.size());
  if (got > 0 && static_cast<std::size_t>(got) < link.size()) {
    link.resize(static_cast<std::size_t>(got));
    env.executable = link;
  } else if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
    env.executable = argv0;
  }
  if (const char* folders = std::getenv("KZTR_STYLES")) env.styleFolders = folders;
  if (const char* soundfont = std::getenv("KZTR_SOUNDFONT")) env.soundfont = soundfont;
  return env;
}

std::string findStyleLibrary(FileSystem& files, const std::string& executable) {
  if (executable.empty()) return "";
  std::string bin = folderOf(dosPath(executable));
  const std::string candidates[] = {below(parentOf(bin), kInstalledLibrary),
                                    below(bin, kBuildTreeLibrary)};
  for (const std::string& folder : candidates) {
    std::vector<std::string> entries;
    if (files.listFolder(folder, entries)) return folder;
  }
  return "";
}

std::vector<std::string> splitFolders(std::string_view list) {
  std::vector<std::string> folders;
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    std::string_view folder = list.substr(0, colon);
    if (!folder.empty()) folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

StylePlaces stylePlaces(FileSystem& files, const Environment& env) {
  return StylePlaces{findStyleLibrary(files, env.executable), splitFolders(env.styleFolders)};
}

}  // namespace kztr
