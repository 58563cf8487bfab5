// The file layer on the real disk, with DOS-style name lookup.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

void dropByteOrderMark(std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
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
// faster than stdio's default of one disk block, and a piece this small stays in the
// processor's cache between the copy into it and the write.
constexpr std::size_t kOutputChunkBytes = 1 << 16;

// ---- Temporary files and signals ------------------------------------------------------------
// The temporary names of the outputs being written, and the lock file of the run, for the
// signal handler, which may only read plain memory and call unlink. Signals belong to the
// process, not to one run, so this one table stands beside the runs.
constexpr int kTemporarySlots = 32;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

// The signals of a fault of the process itself, which end it too. Under a sanitizer they are
// the sanitizer's, which reports the fault.
#if defined(__SANITIZE_ADDRESS__)
#define KZTR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZTR_SANITIZED 1
#endif
#endif
#ifdef KZTR_SANITIZED
constexpr int kFaultSignals[] = {SIGTRAP};
#else
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
#endif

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

int realMkstemp(char* pattern) {
  return ::mkstemp(pattern);
}
long realWrite(int fd, const void* bytes, unsigned long size) {
  return ::write(fd, bytes, size);
}
int realFsync(int fd) {
  return ::fsync(fd);
}
int realRename(const char* from, const char* to) {
  return ::rename(from, to);
}
int realOpenFolder(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
bool syncFolder(const SystemCalls& calls, const std::string& path) {
  int fd = calls.openFolder(folderOf(path).c_str());
  if (fd < 0) return true;
  bool ok = calls.fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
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
    ok = owned_ ? std::fflush(file_) == 0 && ok : ok;
    if (!ok) errno_ = errno;
    return ok;
  }
  // Everything written has left stdio's buffer.
  bool finish() override {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (!ok) errno_ = errno;
    return ok;
  }
  bool close() override {
    if (file_ == nullptr) return false;
    bool ok = finish();
    if (owned_) {
      ok = (std::fclose(file_) == 0) && ok;
      file_ = nullptr;
    }
    return ok;
  }
  std::string failure() const override { return errno_ != 0 ? std::strerror(errno_) : ""; }

 private:
  FILE* file_;
  bool owned_;
  int errno_ = 0;  // of the last failure, 0 for none
};

// A file written under a temporary name and renamed onto its own name when published.
class RenamedOutput : public OutputFile {
 public:
  RenamedOutput(const SystemCalls& calls, int fd, std::string temporary, std::string target,
                int slot)
      : calls_(calls),
        fd_(fd),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        slot_(slot) {}
  ~RenamedOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!published_) std::remove(temporary_.c_str());
    forgetTemporary(slot_);
  }
  // Bytes are gathered and go to the file with write(2) in large pieces: a system call
  // costs more than the short lines it would take. A piece that large already goes as it is.
  // Most writes are a line or less, which only a copy into the gathered piece takes.
  bool write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    if (bytes.empty()) return true;
    if (bytes.size() < kOutputChunkBytes - pendingSize_) {
      std::memcpy(pending_.get() + pendingSize_, bytes.data(), bytes.size());
      pendingSize_ += bytes.size();
      return true;
    }
    if (!putPending()) return false;
    if (bytes.size() >= kOutputChunkBytes) return writeAll(bytes);
    std::memcpy(pending_.get(), bytes.data(), bytes.size());
    pendingSize_ = bytes.size();
    return true;
  }
  // The data must be on the disk before the name points at it: a disk that fills up
  // late reports it at the fsync at the latest.
  bool finish() override {
    if (finished_) return true;
    if (fd_ < 0) return false;
    bool ok = putPending();
    if (ok && calls_.fsync(fd_) != 0) ok = fail();
    if (::close(fd_) != 0 && ok) ok = fail();
    fd_ = -1;
    finished_ = ok;
    return ok;
  }
  bool publish() override {
    if (published_) return true;
    if (!finished_) return false;
    if (calls_.rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
    published_ = true;
    forgetTemporary(slot_);
    slot_ = -1;
    return true;
  }
  bool syncFolder() override { return published_ && kztr::syncFolder(calls_, target_); }
  bool close() override { return finish() && publish() && syncFolder(); }
  std::string stagedName() const override { return finished_ && !published_ ? temporary_ : ""; }
  std::string failure() const override { return errno_ != 0 ? std::strerror(errno_) : ""; }

 private:
  bool fail() {
    errno_ = errno;
    return false;
  }
  bool putPending() {
    bool ok = writeAll(std::string_view(pending_.get(), pendingSize_));
    pendingSize_ = 0;
    return ok;
  }
  // A short write goes on with the rest, an interrupted one is made again, and a failed one
  // (a full disk, a file past its size limit) is reported.
  bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      long put = calls_.write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return fail();
      if (put == 0) {
        errno = ENOSPC;
        return fail();
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  SystemCalls calls_;      // through which it is written
  int fd_;                 // the temporary file while it is written, -1 once finished
  std::string temporary_;  // its name
  std::string target_;     // the name it takes when published
  int slot_;               // the temporary's slot for the signal handler, -1 for none
  // bytes not yet written, fewer than kOutputChunkBytes
  std::unique_ptr<char[]> pending_ = std::make_unique_for_overwrite<char[]>(kOutputChunkBytes);
  std::size_t pendingSize_ = 0;  // ... of them
  bool finished_ = false;        // every byte on the disk under the temporary name
  bool published_ = false;       // renamed onto the target
  int errno_ = 0;                // of the last failure, 0 for none
};

// The lock file of a name, locked with flock and removed by the run that holds it before it
// lets go. A run that waited for it may find it removed and takes the new one.
class DiskLock : public OutputLock {
 public:
  DiskLock(int fd, std::string path, int slot, bool waited)
      : fd_(fd), path_(std::move(path)), slot_(slot), waited_(waited) {}
  ~DiskLock() override {
    ::unlink(path_.c_str());
    forgetTemporary(slot_);
    ::close(fd_);
  }
  bool waited() const override { return waited_; }

 private:
  int fd_;            // the lock file, locked
  std::string path_;  // its name
  int slot_;          // its slot for the signal handler, -1 for none
  bool waited_;       // another run held it first
};

// The permissions a newly created file gets, as fopen would give them.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void keepStandardStreamsApart() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one closed.
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

SystemCalls realSystemCalls() {
  return SystemCalls{realMkstemp, realWrite, realFsync, realRename, realOpenFolder};
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t set;
  ::sigemptyset(&set);
  // A fault of the process while they are held ends it at once, without its handler.
  for (int s : kEndingSignals) ::sigaddset(&set, s);
  for (int s : kFaultSignals) ::sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void guardOutputsAgainstSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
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
  // A fault of the process removes the temporary files too, and then ends it as it would
  // have ended: the handler returns to the faulting instruction with the default action.
  for (int s : kFaultSignals) ::sigaction(s, &action, nullptr);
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

DiskFileSystem::DiskFileSystem() : DiskFileSystem(realSystemCalls()) {}

DiskFileSystem::DiskFileSystem(const SystemCalls& calls) : calls_(calls) {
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
  stderr_ = std::make_unique<StdioOutput>(stderr, false);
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

namespace {

// Opens a regular file for reading as readFile finds it; -1 (and the reason) when it cannot.
int openRegular(const std::string& name, ReadStatus& status) {
  std::string path = dosPath(name);
  // Opening a FIFO for reading waits for a writer, and opening a device can act on it:
  // the open does not wait, and only a regular file is read.
  constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A name that opens as written needs no lookup without regard to case.
  std::string found;
  int fd = ::open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    found = DiskFileSystem::findOnDisk(name);
    fd = ::open(found.c_str(), kOpenFlags);
  }
  if (fd < 0) {
    status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::kNotFound : ReadStatus::kCannotOpen;
    return -1;
  }
  struct stat info;
  // A regular file is then read with the usual blocking reads.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    status = ReadStatus::kCannotOpen;
    return -1;
  }
  status = ReadStatus::kOk;
  return fd;
}

// Reads from a descriptor, again after an interruption; 0 at the end or after a failure.
std::size_t readSome(int fd, char* buffer, std::size_t size, bool& failed) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    failed = true;
    return 0;
  }
}

class DiskInput : public InputFile {
 public:
  explicit DiskInput(int fd) : fd_(fd) {}
  ~DiskInput() override { ::close(fd_); }
  DiskInput(const DiskInput&) = delete;
  DiskInput& operator=(const DiskInput&) = delete;
  std::size_t read(char* buffer, std::size_t size) override {
    return failed_ ? 0 : readSome(fd_, buffer, size, failed_);
  }
  bool failed() const override { return failed_; }

 private:
  int fd_;               // open for reading
  bool failed_ = false;  // a read failed
};

// An unnamed file: made in the folder and unlinked at once, so it goes with its descriptor.
class DiskScratch : public ScratchFile {
 public:
  explicit DiskScratch(int fd) : fd_(fd) {}
  ~DiskScratch() override { ::close(fd_); }
  DiskScratch(const DiskScratch&) = delete;
  DiskScratch& operator=(const DiskScratch&) = delete;
  bool write(std::string_view bytes) override {
    while (!failed_ && !bytes.empty()) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failed_ = true;
        break;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return !failed_;
  }
  bool rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) failed_ = true;
    return !failed_;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    return failed_ ? 0 : readSome(fd_, buffer, size, failed_);
  }
  bool failed() const override { return failed_; }

 private:
  int fd_;               // open for reading and writing
  bool failed_ = false;  // a write or read failed
};

}  // namespace

ReadStatus DiskFileSystem::readFile(const std::string& name, std::string& contents) {
  ReadStatus status = ReadStatus::kOk;
  int fd = openRegular(name, status);
  if (fd < 0) return status;
  struct stat info;
  bool read =
      ::fstat(fd, &info) == 0 && readWhole(fd, static_cast<std::size_t>(info.st_size), contents);
  ::close(fd);
  return read ? ReadStatus::kOk : ReadStatus::kReadError;
}

std::unique_ptr<InputFile> DiskFileSystem::openFile(const std::string& name, ReadStatus& status) {
  int fd = openRegular(name, status);
  if (fd < 0) return nullptr;
  return std::make_unique<DiskInput>(fd);
}

std::unique_ptr<ScratchFile> DiskFileSystem::createScratch() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != 0 ? folder : "/tmp";
  int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = path + "/kztr-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
  }
  return std::make_unique<DiskScratch>(fd);
}

std::unique_ptr<OutputFile> DiskFileSystem::createFile(const std::string& name) {
  return stageFile(name);
}

std::unique_ptr<OutputFile> DiskFileSystem::stageFile(const std::string& name) {
  std::string path = findOnDisk(name);
  struct stat info;
  const bool replaces = ::stat(path.c_str(), &info) == 0;
  if (replaces && S_ISDIR(info.st_mode)) return nullptr;
  std::string temporary = path + ".XXXXXX";
  int slot = -1;
  int fd = -1;
  {
    EndingSignalsHeld held;
    fd = calls_.mkstemp(temporary.data());
    if (fd >= 0) slot = noteTemporary(temporary);
  }
  if (fd < 0) return nullptr;
  // A file that is replaced keeps its owner and group where the system allows it (the
  // group alone for a user who may not give files away), and then its permissions.
  mode_t mode = newFileMode();
  if (replaces && S_ISREG(info.st_mode)) {
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      [[maybe_unused]] int group = ::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
    mode = info.st_mode & 07777;
  }
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    std::remove(temporary.c_str());
    forgetTemporary(slot);
    return nullptr;
  }
  return std::make_unique<RenamedOutput>(calls_, fd, std::move(temporary), std::move(path), slot);
}

std::unique_ptr<OutputLock> DiskFileSystem::lockOutputs(const std::string& name) {
  const std::string path = findOnDisk(name + ".kztr-lock");
  bool waited = false;
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0 && errno == EWOULDBLOCK) {
      waited = true;
      do {
        locked = ::flock(fd, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
      ::close(fd);
      return nullptr;
    }
    // The run that held the lock removed the file before it let go: the lock is on a file
    // that no other run finds any more, so the one under the name is taken.
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      EndingSignalsHeld signalsHeld;
      return std::make_unique<DiskLock>(fd, path, noteTemporary(path), waited);
    }
    ::close(fd);
  }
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

OutputFile& DiskFileSystem::standardError() {
  return *stderr_;
}

// ---- The output set -------------------------------------------------------------------------

OutputSet::OutputSet(FileSystem& files) : files_(files) {}

OutputSet::~OutputSet() {
  // The outputs go before the lock, so that no temporary file stays after it is let go.
  entries_.clear();
  lock_.reset();
}

void OutputSet::lock(const std::string& name) {
  if (!lock_) lock_ = files_.lockOutputs(name);
}

bool OutputSet::waited() const {
  return lock_ && lock_->waited();
}

void OutputSet::plan(const std::string& name) {
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

OutputFile* OutputSet::add(const std::string& name) {
  plan(name);
  std::unique_ptr<OutputFile> file = files_.stageFile(name);
  if (!file) return nullptr;
  entries_.push_back(Entry{name, std::move(file)});
  return entries_.back().file.get();
}

void OutputSet::adopt(const std::string& name, std::unique_ptr<OutputFile> file) {
  plan(name);
  entries_.push_back(Entry{name, std::move(file)});
}

std::string OutputSet::readableName(const std::string& name) const {
  for (const Entry& entry : entries_) {
    if (entry.name != name) continue;
    std::string staged = entry.file->stagedName();
    return staged.empty() ? name : staged;
  }
  return name;
}

bool OutputSet::commit() {
  for (Entry& entry : entries_) {
    if (!entry.file->finish()) return false;
  }
  bool ok = true;
  {
    // Between the first rename and the last, a signal would leave a set of two runs.
    EndingSignalsHeld held;
    for (Entry& entry : entries_) {
      ok = ok && entry.file->publish();
    }
  }
  for (Entry& entry : entries_) {
    ok = ok && entry.file->syncFolder();
  }
  if (!ok) removeAll();
  return ok;
}

void OutputSet::discard() {
  entries_.clear();
  if (!waited()) removeAll();
}

void OutputSet::removeAll() {
  entries_.clear();
  for (const std::string& name : names_) files_.removeFile(name);
}

// ---- Reading a piece at a time and scratch files, in memory ----------------------------------

namespace {

class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  bool failed() const override { return false; }

 private:
  std::string bytes_;   // the whole file
  std::size_t at_ = 0;  // bytes read so far
};

class MemoryScratch : public ScratchFile {
 public:
  bool write(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  bool rewind() override {
    at_ = 0;
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  bool failed() const override { return false; }

 private:
  std::string bytes_;   // everything written
  std::size_t at_ = 0;  // bytes read since the rewind
};

}  // namespace

std::unique_ptr<InputFile> FileSystem::openFile(const std::string& name, ReadStatus& status) {
  std::string contents;
  status = readFile(name, contents);
  if (status != ReadStatus::kOk) return nullptr;
  return std::make_unique<MemoryInput>(std::move(contents));
}

std::unique_ptr<ScratchFile> FileSystem::createScratch() {
  return std::make_unique<MemoryScratch>();
}

}  // namespace kztr
