// The spools: a string that grows, or a scratch file read back in pieces.
#include "outputs/spool.h"

#include <algorithm>
#include <string>

namespace kztr {

namespace {

// Appending moves only the string's end and reading only read_, so copyTo can run between reads
// without disturbing them.
class MemorySpool : public Spool {
 public:
  bool append(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool copyTo(OutputFile& out) override { return out.write(bytes_); }
  bool rewind() override {
    read_ = 0;
    return true;
  }
  std::size_t read(char* buffer, std::size_t size) override {
    // read_ never passes the string's size, so copy does not throw; at the end it copies nothing
    // and returns 0.
    std::size_t got = bytes_.copy(buffer, size, read_);
    read_ += got;
    return got;
  }

 private:
  std::string bytes_;     // everything appended
  std::size_t read_ = 0;  // bytes read since the last rewind
};

// Holds a file that is never null, since scratchSpool checks it first; the methods use it
// unchecked.
class ScratchSpool : public Spool {
 public:
  explicit ScratchSpool(std::unique_ptr<ScratchFile> file) : file_(std::move(file)) {}
  bool append(std::string_view bytes) override {
    // Counted before the write, so after a failed write size_ may exceed what the file holds.
    size_ += bytes.size();
    return file_->write(bytes);
  }
  uint64_t size() const override { return size_; }
  bool copyTo(OutputFile& out) override {
    // Moves the file's position but leaves read_ alone: call rewind() before read() after a copy.
    if (!file_->rewind()) return false;
    std::string buffer(kCopyBytes, '\0');
    uint64_t left = size_;
    while (left > 0) {
      std::size_t got = file_->read(buffer.data(), buffer.size());
      if (got == 0) return false;
      // The min keeps the unsigned count from wrapping below 0.
      left -= std::min<uint64_t>(left, got);
      if (!out.write(std::string_view(buffer.data(), got))) return false;
    }
    return !file_->failed();
  }
  bool rewind() override {
    read_ = 0;
    return file_->rewind();
  }
  std::size_t read(char* buffer, std::size_t size) override {
    // Asks for no more than is left: with 10 bytes appended and 8 read, a request for 4 becomes 2.
    std::size_t got = file_->read(buffer, std::min<uint64_t>(size, size_ - read_));
    read_ += got;
    return got;
  }

 private:
  static constexpr std::size_t kCopyBytes = 1 << 20;
  std::unique_ptr<ScratchFile> file_;  // the bytes
  uint64_t size_ = 0;                  // bytes appended
  uint64_t read_ = 0;                  // bytes read since the last rewind
};

}  // namespace

std::unique_ptr<Spool> scratchSpool(FileSystem& files) {
  std::unique_ptr<ScratchFile> file = files.createScratch();
  if (!file) return nullptr;
  return std::make_unique<ScratchSpool>(std::move(file));
}

std::unique_ptr<Spool> memorySpool() {
  return std::make_unique<MemorySpool>();
}

}  // namespace kztr
