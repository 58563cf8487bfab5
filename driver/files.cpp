// The file layer's two forms: the real disk with DOS-style name lookup, and files in memory.
#include "driver/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kztr {

void dosTextMode(std::string& bytes) {
  std::size_t end = bytes.find('\x1a');
  if (end != std::string::npos) bytes.resize(end);
  // Bytes before the first CR stay where they are.
  std::size_t out = bytes.find('\r');
  if (out == std::string::npos) return;
  for (std::size_t i = out; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    bytes[out++] = bytes[i];
  }
  bytes.resize(out);
}

std::string dosPath(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

namespace {

// The THM file is written in pieces of this size: the page cache takes large writes much
// faster than stdio's default of one disk block.
constexpr std::size_t kOutputChunkBytes = 1 << 20;

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The entry of `dir` whose name equals `component` without regard to case, or "".
std::string matchInDirectory(const std::string& dir, const std::string& component) {
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return "";
  std::string found;
  while (struct dirent* entry = ::readdir(handle)) {
    if (::strcasecmp(entry->d_name, component.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(handle);
  return found;
}

// A FILE* opened for writing; every result is checked. Standard output goes to stdio as it
// comes (the console gathers it already); an output file is gathered here first and handed
// to stdio in large pieces, since a call into stdio costs more than the short lines it takes.
class StdioOutput : public OutputFile {
 public:
  StdioOutput(FILE* file, bool owned) : file_(file), owned_(owned) {}
  ~StdioOutput() override {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  bool write(std::string_view bytes) override {
    if (file_ == nullptr) return false;
    if (!owned_) return put(bytes);
    pending_.append(bytes);
    return pending_.size() < kOutputChunkBytes || putPending();
  }
  bool close() override {
    if (file_ == nullptr) return false;
    bool ok = putPending();
    ok = std::fflush(file_) == 0 && !std::ferror(file_) && ok;
    if (owned_) {
      ok = (std::fclose(file_) == 0) && ok;
      file_ = nullptr;
    }
    return ok;
  }

 private:
  bool put(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  }
  bool putPending() {
    bool ok = put(pending_);
    pending_.clear();
    return ok;
  }

  FILE* file_;
  bool owned_;
  std::string pending_;  // output file bytes not yet handed to stdio
};

}  // namespace

std::string DiskFileSystem::findOnDisk(std::string_view name) {
  std::string path = dosPath(name);
  if (path.empty() || exists(path)) return path;
  std::string resolved;
  std::size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    std::string dir = resolved;
    std::string candidate = dir + component;
    if (!component.empty() && component != "." && component != ".." && !exists(candidate)) {
      std::string match = matchInDirectory(dir, component);
      if (!match.empty()) candidate = dir + match;
    }
    resolved = candidate;
    if (slash == path.size()) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

DiskFileSystem::DiskFileSystem() {
  // On a terminal the console's text must reach the screen when it is handed over: the line
  // counter is redrawn without a newline, and the screen is cleared before the banner is
  // written to the terminal directly. Stdio would hold both back until the next newline.
  if (::isatty(STDOUT_FILENO) == 1) std::setvbuf(stdout, nullptr, _IONBF, 0);
  stdout_ = std::make_unique<StdioOutput>(stdout, false);
  FILE* tty = std::fopen("/dev/tty", "w");
  if (tty != nullptr) {
    banner_ = std::make_unique<StdioOutput>(tty, true);
  } else {
    banner_ = std::make_unique<StdioOutput>(stderr, false);
  }
}

DiskFileSystem::~DiskFileSystem() = default;

DiskFileSystem::FileStamp DiskFileSystem::stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<unsigned long long>(info.st_dev);
  stamp.inode = static_cast<unsigned long long>(info.st_ino);
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modifiedSec = static_cast<long long>(info.st_mtim.tv_sec);
  stamp.modifiedNsec = static_cast<long long>(info.st_mtim.tv_nsec);
  stamp.changedSec = static_cast<long long>(info.st_ctim.tv_sec);
  stamp.changedNsec = static_cast<long long>(info.st_ctim.tv_nsec);
  return stamp;
}

namespace {

// Reads an open file to its end into `contents`, sized by the file; a file that grows
// meanwhile still comes in whole.
bool readWhole(int fd, std::size_t expected, std::string& contents) {
  contents.resize(expected + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == contents.size()) contents.resize(2 * size);
    ssize_t got = ::read(fd, contents.data() + size, contents.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  contents.resize(size);
  return true;
}

}  // namespace

bool DiskFileSystem::stillKept(const std::string& path, const KeptFile& file) {
  struct stat now;
  if (file.found.empty()) return ::stat(path.c_str(), &now) == 0 && stampOf(now) == file.stamp;
  // Found without regard to case: it stands only while the name as written still does not.
  if (::stat(path.c_str(), &now) == 0 || errno != ENOENT) return false;
  return ::stat(file.found.c_str(), &now) == 0 && stampOf(now) == file.stamp;
}

ReadStatus DiskFileSystem::readFile(const std::string& name, std::string& contents) {
  std::string path = dosPath(name);
  auto kept = kept_.find(path);
  if (kept != kept_.end()) {
    if (stillKept(path, kept->second)) {
      contents = kept->second.bytes;
      return ReadStatus::kOk;
    }
    kept_.erase(kept);
  }
  // A name that opens as written needs no lookup without regard to case.
  std::string found;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    found = findOnDisk(name);
    fd = ::open(found.c_str(), O_RDONLY);
  }
  if (fd < 0) return ReadStatus::kCannotOpen;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ReadStatus::kCannotOpen;
  }
  bool read = readWhole(fd, static_cast<std::size_t>(info.st_size), contents);
  ::close(fd);
  if (!read) return ReadStatus::kReadError;
  // The stamp is the one from before the read, so a change during the read shows next time.
  if (contents.size() <= kKeptFileBytes && kept_.size() < kKeptFiles) {
    kept_[path] = KeptFile{stampOf(info), std::move(found), contents};
  }
  return ReadStatus::kOk;
}

std::unique_ptr<OutputFile> DiskFileSystem::createFile(const std::string& name) {
  std::string path = findOnDisk(name);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioOutput>(file, true);
}

void DiskFileSystem::removeFile(const std::string& name) {
  std::string path = findOnDisk(name);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

OutputFile& DiskFileSystem::standardOutput() {
  return *stdout_;
}

bool DiskFileSystem::standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

OutputFile& DiskFileSystem::bannerOutput() {
  return *banner_;
}

// ---- In memory ------------------------------------------------------------------------------

namespace {

// Appends to a string held elsewhere; applies the write and close faults of its owner.
class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(std::string* target, const MemoryFileSystem::Faults* faults)
      : target_(target), faults_(faults) {}
  bool write(std::string_view bytes) override {
    if (closed_) return false;
    if (faults_ != nullptr && faults_->writeFailsAfter >= 0) {
      long room = faults_->writeFailsAfter - written_;
      if (room < static_cast<long>(bytes.size())) {
        if (room > 0) target_->append(bytes.substr(0, static_cast<std::size_t>(room)));
        written_ = faults_->writeFailsAfter;
        return false;
      }
    }
    target_->append(bytes);
    written_ += static_cast<long>(bytes.size());
    return true;
  }
  bool close() override {
    closed_ = true;
    return faults_ == nullptr || !faults_->closeFails;
  }

 private:
  std::string* target_;
  const MemoryFileSystem::Faults* faults_;
  long written_ = 0;
  bool closed_ = false;
};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  stdout_ = std::make_unique<MemoryOutput>(&standardOut, nullptr);
  banner_ = std::make_unique<MemoryOutput>(&banner, nullptr);
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::string MemoryFileSystem::resolve(const std::string& name) const {
  std::string path = dosPath(name);
  if (files.count(path) != 0) return path;
  std::string wanted = lowered(path);
  for (const auto& [stored, bytes] : files) {
    if (lowered(stored) == wanted) return stored;
  }
  return "";
}

ReadStatus MemoryFileSystem::readFile(const std::string& name, std::string& contents) {
  std::string path = dosPath(name);
  auto forced = faults.readStatus.find(path);
  if (forced != faults.readStatus.end() && forced->second != ReadStatus::kOk) {
    return forced->second;
  }
  std::string stored = resolve(path);
  if (stored.empty()) return ReadStatus::kCannotOpen;
  ++reads[stored];
  contents = files[stored];
  return ReadStatus::kOk;
}

std::unique_ptr<OutputFile> MemoryFileSystem::createFile(const std::string& name) {
  if (faults.createFails) return nullptr;
  std::string stored = resolve(name);
  if (stored.empty()) stored = dosPath(name);
  std::string& target = files[stored];
  target.clear();
  return std::make_unique<MemoryOutput>(&target, &faults);
}

void MemoryFileSystem::removeFile(const std::string& name) {
  std::string stored = resolve(name);
  if (!stored.empty()) files.erase(stored);
}

OutputFile& MemoryFileSystem::standardOutput() {
  return *stdout_;
}

OutputFile& MemoryFileSystem::bannerOutput() {
  return *banner_;
}

}  // namespace kztr
