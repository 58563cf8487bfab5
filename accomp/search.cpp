// Style search: a style named by `R=` is looked for in the current folder, then beside the
// score, then in the style library, then in each folder of KZTR_STYLES. Every look goes
// through the file layer, so names are matched as DOS matches them, without regard to case.
#include "accomp/search.h"

#include <algorithm>
#include <string_view>

#include "base/console.h"
#include "base/text.h"

namespace kztr {

namespace {

constexpr std::string_view kStyleExtension = ".bcd";

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder of the score being compiled, or "" when it is the current one.
std::string scoreFolder(const ScoreReader& reader) {
  std::string path = dosPath(reader.inputName);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The stem of a folder entry that `R=` can select: a name ending in ".bcd" (any case) whose
// stem holds no '.' and fits kMaxStyleNameChars, since `R=` cuts its value there. "" for
// any other entry.
std::string selectableStem(const std::string& entry) {
  if (entry.size() <= kStyleExtension.size()) return "";
  std::size_t stemChars = entry.size() - kStyleExtension.size();
  if (lowerAscii(entry.substr(stemChars)) != kStyleExtension) return "";
  std::string stem = entry.substr(0, stemChars);
  if (stem.size() > kMaxStyleNameChars || stem.find('.') != std::string::npos) return "";
  return stem;
}

void listFolderStyles(CompilerState& st, const std::string& folder) {
  std::vector<std::string> entries;
  if (!st.files->listFolder(folder, entries)) {
    print(st.console, format("Styles in %s: no such folder.\n", folder.c_str()));
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    std::string la = lowerAscii(a);
    std::string lb = lowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  print(st.console, format("Styles in %s:\n", folder.c_str()));
  bool any = false;
  for (const std::string& entry : entries) {
    std::string stem = selectableStem(entry);
    std::string contents;
    if (stem.empty() || st.files->readFile(joinPath(folder, entry), contents) != ReadStatus::kOk) {
      continue;
    }
    std::string summary = styleSummary(std::move(contents));
    print(st.console, summary.empty() ? "  " + stem + "\n"
                                      : format("  %-15s %s\n", stem.c_str(), summary.c_str()));
    any = true;
  }
  if (!any) print(st.console, "  (none)\n");
}

}  // namespace

std::vector<std::string> stylePaths(const StylePlaces& places, const ScoreReader& reader,
                                    const std::string& name) {
  std::vector<std::string> paths = {name};
  if (dosPath(name).rfind('/', 0) == 0) return paths;
  std::string beside = scoreFolder(reader);
  if (!beside.empty()) paths.push_back(joinPath(beside, name));
  if (!places.styleLibrary.empty()) paths.push_back(joinPath(places.styleLibrary, name));
  for (const std::string& folder : places.styleFolders) paths.push_back(joinPath(folder, name));
  return paths;
}

ReadStatus readStyleText(CompilerState& st, const std::string& name, std::string& contents,
                         std::string* found) {
  if (st.files == nullptr) return ReadStatus::kNotFound;
  for (const std::string& path : stylePaths(st.places, st.reader, name)) {
    ReadStatus status = st.files->readFile(path, contents);
    if (status == ReadStatus::kNotFound) continue;
    if (found != nullptr) *found = st.files->foundPath(path);
    return status;
  }
  return ReadStatus::kNotFound;
}

std::string styleSummary(std::string contents) {
  dropByteOrderMark(contents);
  dosTextMode(contents);
  std::size_t position = 0;
  while (position < contents.size()) {
    std::size_t newline = contents.find('\n', position);
    if (newline == std::string::npos) newline = contents.size();
    std::string_view line = std::string_view(contents).substr(position, newline - position);
    position = newline + 1;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != ';') continue;
    std::string text(line.substr(first + 1, kMaxLineChars));
    for (char& c : text) {
      auto code = static_cast<unsigned char>(c);
      if (code < 32 || code >= 128) c = ' ';
    }
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
  }
  return "";
}

int listStyles(CompilerState& st) {
  if (st.places.styleLibrary.empty()) {
    print(st.console, "No style library found.\n");
  } else {
    listFolderStyles(st, st.places.styleLibrary);
  }
  for (const std::string& folder : st.places.styleFolders) listFolderStyles(st, folder);
  return st.places.styleLibrary.empty() ? 1 : 0;
}

}  // namespace kztr
