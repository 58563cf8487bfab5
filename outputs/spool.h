// Bytes an output writes now and copies into its file at the end: the tracks of a MIDI file
// and the parts of a MusicXML score are made side by side but stand one after another in
// the file. A spool holds them in memory or in a temporary file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/files.h"

namespace kztr {

class Spool {
 public:
  virtual ~Spool() = default;
  // Adds bytes at the end; false when they could not be kept.
  virtual bool append(std::string_view bytes) = 0;
  // Bytes kept so far.
  virtual uint64_t size() const = 0;
  // Writes every byte kept, from the first, to `out`; false when a read or write failed.
  virtual bool copyTo(OutputFile& out) = 0;
  // Goes back to the first byte kept, to read them back in order once every byte is
  // appended; false when that fails (and for a spool that cannot be read back).
  virtual bool rewind() { return false; }
  // Reads up to `size` of the bytes kept into `buffer`, from where the last read ended; 0 at
  // their end or after a failure.
  virtual std::size_t read(char* /*buffer*/, std::size_t /*size*/) { return 0; }
};

// Makes a new, empty spool; nullptr when none can be made.
using SpoolMaker = std::function<std::unique_ptr<Spool>()>;

// A spool in memory.
std::unique_ptr<Spool> memorySpool();
// A spool in a scratch file of the file layer, so that memory does not grow with the piece;
// nullptr when no scratch file can be made.
std::unique_ptr<Spool> scratchSpool(FileSystem& files);

// An output file in memory: what is written is appended to `bytes`.
class StringOutput : public OutputFile {
 public:
  bool write(std::string_view more) override {
    bytes += more;
    return true;
  }
  bool close() override { return true; }
  std::string bytes;  // everything written
};

}  // namespace kztr
