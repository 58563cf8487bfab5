// The file layer on the real disk, with DOS-style name lookup.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/text.h"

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

// ---- Temporary files and signals ------------------------------------------------------------
// The temporary names of the outputs being written, for the signal handler, which may only
// read plain memory and call unlink. Signals belong to the process, not to one run, so this
// one table stands beside the runs. A run writes at most a THM and a MIDI file at once.
constexpr int kTemporarySlots = 8;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct TemporarySlot {
  volatile std::sig_atomic_t used = 0;  // `path` names a temporary file; set while it exists
  char path[PATH_MAX] = {};             // written before `used` is set, read by the handler
};

TemporarySlot temporaries[kTemporarySlots];

extern "C" void removeTemporariesAndEnd(int signal) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used != 0) ::unlink(slot.path);
  }
  // The action was reset to the default when the handler was entered; the signal stays
  // blocked until the handler returns, and then ends the process with its usual status.
  ::raise(signal);
}

// The ending signals blocked while a temporary file is created and noted, so that none
// can fall between the two.
struct EndingSignalsBlocked {
  sigset_t previous;
  EndingSignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int s : kEndingSignals) ::sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~EndingSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

// Notes a temporary file for the handler; the slot, or -1 when the table is full.
int noteTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    TemporarySlot& slot = temporaries[i];
    if (slot.used != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) temporaries[slot].used = 0;
}

// The folder that holds `path`, for syncing it after a rename.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is an entry of the folder: until the folder reaches the disk, a power cut can
// lose the new name. A folder that cannot be opened for reading, or a file system that
// does not sync folders, leaves the rename as it stands.
bool syncFolder(const std::string& path) {
  int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  ::close(fd);
  return ok;
}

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

// Standard output or the terminal: text goes to stdio as it comes (the console gathers it
// already); every result is checked.
class StdioOutput : public OutputFile {
 public:
  StdioOutput(FILE* file, bool owned) : file_(file), owned_(owned) {}
  ~StdioOutput() override {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  bool write(std::string_view bytes) override {
    if (file_ == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    return owned_ ? std::fflush(file_) == 0 && ok : ok;
  }
  bool close() override {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (owned_) {
      ok = (std::fclose(file_) == 0) && ok;
      file_ = nullptr;
    }
    return ok;
  }

 private:
  FILE* file_;
  bool owned_;
};

// A file written under a temporary name and renamed onto its own name by close().
class RenamedOutput : public OutputFile {
 public:
  RenamedOutput(FILE* file, std::string temporary, std::string target, int slot)
      : file_(file), temporary_(std::move(temporary)), target_(std::move(target)), slot_(slot) {}
  ~RenamedOutput() override {
    if (file_ != nullptr) {
      std::fclose(file_);
      std::remove(temporary_.c_str());
    }
    forgetTemporary(slot_);
  }
  // Bytes are gathered and go to the file with write(2) in large pieces: a system call
  // costs more than the short lines it would take. A piece that large already goes as it is.
  bool write(std::string_view bytes) override {
    if (file_ == nullptr) return false;
    if (pending_.empty() && bytes.size() >= kOutputChunkBytes) return writeAll(bytes);
    pending_.append(bytes);
    return pending_.size() < kOutputChunkBytes || putPending();
  }
  // The data must be on the disk before the name points at it: a disk that fills up
  // late reports it at the fsync at the latest.
  bool close() override {
    if (file_ == nullptr) return false;
    bool ok = putPending();
    ok = std::fflush(file_) == 0 && std::ferror(file_) == 0 && ::fsync(::fileno(file_)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    ok = ok && std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) std::remove(temporary_.c_str());
    forgetTemporary(slot_);
    return ok && syncFolder(target_);
  }

 private:
  bool putPending() {
    bool ok = writeAll(pending_);
    pending_.clear();
    return ok;
  }
  // Every byte goes past stdio, whose buffer stays empty: a short write goes on with the
  // rest, an interrupted one is made again, and a failed one (a full disk, a file past its
  // size limit) is reported.
  bool writeAll(std::string_view bytes) {
    const int fd = ::fileno(file_);
    while (!bytes.empty()) {
      ssize_t put = ::write(fd, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  FILE* file_;
  std::string temporary_;
  std::string target_;
  int slot_;             // the temporary's slot for the signal handler, -1 for none
  std::string pending_;  // bytes not yet written
};

// The permissions a newly created file gets, as fopen would give them.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void guardOutputsAgainstSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  action.sa_flags = SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) ::sigaddset(&action.sa_mask, s);
  for (int s : kEndingSignals) {
    struct sigaction old {};
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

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

ReadStatus DiskFileSystem::readFile(const std::string& name, std::string& contents) {
  std::string path = dosPath(name);
  // Opening a FIFO for reading waits for a writer, and opening a device can act on it:
  // the open does not wait, and only a regular file is read.
  constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A name that opens as written needs no lookup without regard to case.
  std::string found;
  int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    found = findOnDisk(name);
    fd = ::open(found.c_str(), kOpenFlags);
  }
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? ReadStatus::kNotFound : ReadStatus::kCannotOpen;
  struct stat info;
  // A regular file is then read with the usual blocking reads.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return ReadStatus::kCannotOpen;
  }
  bool read = readWhole(fd, static_cast<std::size_t>(info.st_size), contents);
  ::close(fd);
  return read ? ReadStatus::kOk : ReadStatus::kReadError;
}

std::unique_ptr<OutputFile> DiskFileSystem::createFile(const std::string& name) {
  std::string path = findOnDisk(name);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  std::string temporary = path + ".XXXXXX";
  int slot = -1;
  int fd = -1;
  {
    EndingSignalsBlocked blocked;
    fd = ::mkstemp(temporary.data());
    if (fd >= 0) slot = noteTemporary(temporary);
  }
  if (fd < 0) return nullptr;
  FILE* file = ::fchmod(fd, newFileMode()) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    ::close(fd);
    std::remove(temporary.c_str());
    forgetTemporary(slot);
    return nullptr;
  }
  return std::make_unique<RenamedOutput>(file, std::move(temporary), std::move(path), slot);
}

void DiskFileSystem::removeFile(const std::string& name) {
  std::string path = findOnDisk(name);
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

bool DiskFileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
  std::string path = findOnDisk(folder);
  DIR* handle = ::opendir(path.empty() ? "." : path.c_str());
  if (handle == nullptr) return false;
  while (struct dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(handle);
  return true;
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

}  // namespace kztr
