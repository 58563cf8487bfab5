// The spool in memory: a string that grows.
#include "outputs/spool.h"

#include <string>

namespace kztr {

namespace {

class MemorySpool : public Spool {
 public:
  bool append(std::string_view bytes) override {
    bytes_ += bytes;
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool copyTo(OutputFile& out) override { return out.write(bytes_); }

 private:
  std::string bytes_;  // everything appended
};

}  // namespace

std::unique_ptr<Spool> memorySpool() {
  return std::make_unique<MemorySpool>();
}

}  // namespace kztr
