// Files in memory: outputs that append to strings, with the write and close faults of
// their file system, and a lookup that falls back to the name without regard to case.
#include "tests/support/memory_files.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace kztr {

namespace {

// Appends to a string held elsewhere. An output of a created file applies the write and
// close faults of its file system and keeps its count of bytes written.
class MemoryOutput : public OutputFile {
 public:
  // Without an owner there are no faults and no byte count.
  explicit MemoryOutput(std::string* target) : target_(target) {}
  MemoryOutput(std::string* target, MemoryFileSystem* owner, std::string name)
      : target_(target), owner_(owner), name_(std::move(name)) {}
  // The out-of-memory fault throws before anything is appended; the byte limit instead keeps the
  // part that still fits. With a limit of 10 and 8 bytes written, a write of 5 appends 2 and
  // fails, while a write of 2 succeeds.
  bool write(std::string_view bytes) override {
    if (closed_) return false;
    if (owner_ != nullptr && owner_->faulty(name_) && owner_->faults.writeRunsOutOfMemory) {
      throw std::bad_alloc();
    }
    std::size_t room = bytes.size();
    long failsAfter =
        owner_ != nullptr && owner_->faulty(name_) ? owner_->faults.writeFailsAfter : -1;
    if (failsAfter >= 0 && failsAfter - written_ < static_cast<long>(bytes.size())) {
      room = static_cast<std::size_t>(std::max(0L, failsAfter - written_));
    }
    target_->append(bytes.substr(0, room));
    written_ += static_cast<long>(room);
    // This total runs on over every output of the name, whereas written_, which the limit is
    // measured against, starts at 0 with each output.
    if (owner_ != nullptr) owner_->bytesWritten[name_] += static_cast<long>(room);
    if (room == bytes.size()) return true;
    // Only a fault limit can shorten room, and that needs an owner, so owner_ is not null here.
    owner_->writeFaultHit = true;
    return false;
  }
  bool close() override {
    // Set even when the close fault reports failure, so later writes are refused either way.
    closed_ = true;
    return owner_ == nullptr || !owner_->faulty(name_) || !owner_->faults.closeFails;
  }

 protected:
  std::string* target_;
  MemoryFileSystem* owner_ = nullptr;
  std::string name_;
  long written_ = 0;
  bool closed_ = false;
};

// A file of an output set: written to its staged name, a file of its own, and moved onto
// its name when published. Dropped unpublished, the staged file goes.
class StagedMemoryOutput : public MemoryOutput {
 public:
  // The base is initialized first, so the map entry is made from staged before staged is moved
  // into staged_. Faults and counts go by the final name, not the staged one.
  StagedMemoryOutput(MemoryFileSystem* owner, std::string name, std::string staged)
      : MemoryOutput(&owner->files[staged], owner, std::move(name)), staged_(std::move(staged)) {}
  // Reaches into the file system, which must therefore outlive its outputs.
  ~StagedMemoryOutput() override {
    if (!published_) owner_->files.erase(staged_);
  }
  // Once it has succeeded, further calls do not close again, so close() may follow an earlier
  // finish().
  bool finish() override {
    if (!finished_) finished_ = MemoryOutput::close();
    return finished_;
  }
  // Whatever stood under the final name stays until this succeeds. Afterwards target_ points at an
  // erased entry, which is harmless only because finish() has closed the output and write()
  // returns before using it.
  bool publish() override {
    if (!finished_) return false;
    if (owner_->faulty(name_) && owner_->faults.publishFails) return false;
    std::string bytes = std::move(owner_->files[staged_]);
    owner_->files.erase(staged_);
    owner_->files[name_] = std::move(bytes);
    published_ = true;
    return true;
  }
  bool close() override { return finish() && publish(); }
  std::string stagedName() const override { return finished_ && !published_ ? staged_ : ""; }

 private:
  std::string staged_;  // the name it is written under
  bool finished_ = false;
  bool published_ = false;
};

// Counts itself in and out of locksHeld, so a test can see whether a lock was let go. It excludes
// nobody and never waits.
class MemoryLock : public OutputLock {
 public:
  explicit MemoryLock(MemoryFileSystem* owner) : owner_(owner) { ++owner_->locksHeld; }
  ~MemoryLock() override { --owner_->locksHeld; }
  bool waited() const override { return false; }

 private:
  MemoryFileSystem* owner_;
};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = lowerAscii(c);
  }
  return out;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  stdout_ = std::make_unique<MemoryOutput>(&standardOut);
  banner_ = std::make_unique<MemoryOutput>(&banner);
  stderr_ = std::make_unique<MemoryOutput>(&standardErr);
}

MemoryFileSystem::~MemoryFileSystem() = default;

// An exact match wins. Otherwise the first match in the map's byte order is taken: "Song.kzt"
// finds "SONG.KZT" before "song.kzt".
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
  // Forced results are looked up by the requested path, before the stored name is resolved, so the
  // case must match and the file need not exist. An entry of kOk forces nothing.
  auto forced = faults.readStatus.find(path);
  if (forced != faults.readStatus.end() && forced->second != ReadStatus::kOk) {
    return forced->second;
  }
  std::string stored = resolve(path);
  if (stored.empty()) return ReadStatus::kNotFound;
  // Only successful reads are counted, under the stored name.
  ++reads[stored];
  contents = files[stored];
  return ReadStatus::kOk;
}

std::unique_ptr<InputFile> MemoryFileSystem::openFile(const std::string& name, ReadStatus& status) {
  std::unique_ptr<InputFile> file = FileSystem::openFile(name, status);
  auto change = faults.afterOpening.find(dosPath(name));
  if (file && change != faults.afterOpening.end()) {
    std::string stored = resolve(dosPath(name));
    if (change->second) {
      files[stored] = *change->second;
    } else {
      files.erase(stored);
    }
    // Dropped once made, so a change happens at one opening only.
    faults.afterOpening.erase(change);
  }
  return file;
}

std::string MemoryFileSystem::foundPath(const std::string& name) {
  std::string stored = resolve(name);
  return stored.empty() ? dosPath(name) : stored;
}

std::unique_ptr<OutputFile> MemoryFileSystem::createFile(const std::string& name) {
  if (faults.createFails) return nullptr;
  // An existing file keeps its stored spelling when it is created again under another case.
  std::string stored = resolve(name);
  if (stored.empty()) stored = dosPath(name);
  // The output holds a pointer to this entry. Adding other files to the map does not move it, but
  // erasing it while the output is open would leave the pointer dangling.
  std::string& target = files[stored];
  target.clear();
  ++creates[stored];
  return std::make_unique<MemoryOutput>(&target, this, stored);
}

std::unique_ptr<OutputFile> MemoryFileSystem::stageFile(const std::string& name) {
  if (faults.createFails) return nullptr;
  std::string stored = resolve(name);
  if (stored.empty()) stored = dosPath(name);
  // Counted at staging, so a file that is never published counts as well.
  ++creates[stored];
  return std::make_unique<StagedMemoryOutput>(this, stored, stored + "~");
}

std::unique_ptr<OutputLock> MemoryFileSystem::lockOutputs(const std::string& name) {
  ++locks[name];
  return std::make_unique<MemoryLock>(this);
}

void MemoryFileSystem::removeFile(const std::string& name) {
  std::string stored = resolve(name);
  // Removing a file that is not there does nothing and is not counted.
  if (stored.empty()) return;
  files.erase(stored);
  ++removals[stored];
}

bool MemoryFileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
  std::string prefix = dosPath(folder);
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix == ".") prefix.clear();
  // The closing slash keeps the folder "songs" from matching "songs2/a". An empty prefix, from
  // ".", matches every file.
  if (!prefix.empty() && prefix != "/") prefix += '/';
  prefix = lowered(prefix);
  bool found = false;
  for (const auto& [stored, bytes] : files) {
    if (lowered(stored).rfind(prefix, 0) != 0) continue;
    found = true;
    std::string entry = stored.substr(prefix.size());
    // Cuts at the first slash: for "songs", the stored "Songs/old/a.KZT" leaves "old/a.KZT" and
    // then "old". Without a slash find gives npos, and the minimum keeps the whole name.
    entry.resize(std::min(entry.size(), entry.find('/')));
    if (std::find(names.begin(), names.end(), entry) == names.end()) names.push_back(entry);
  }
  return found;
}

OutputFile& MemoryFileSystem::standardOutput() {
  return *stdout_;
}

OutputFile& MemoryFileSystem::bannerOutput() {
  return *banner_;
}

OutputFile& MemoryFileSystem::standardError() {
  return *stderr_;
}

}  // namespace kztr
