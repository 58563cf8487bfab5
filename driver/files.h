// The file layer: everything the compiler reads and writes goes through a FileSystem.
// The disk form finds names as DOS does (case-blind, '\' as '/'); the in-memory form lets
// a whole run happen in one process and lets tests inject faults.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct stat;

namespace kztr {

// A file open for writing. Every write and the close report whether they succeeded.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool close() = 0;
};

enum class ReadStatus { kOk, kCannotOpen, kReadError };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Reads a whole file into `contents`, bytes as they stand on disk.
  virtual ReadStatus readFile(const std::string& name, std::string& contents) = 0;
  // Creates (or replaces) a file for writing; nullptr when it cannot be created.
  virtual std::unique_ptr<OutputFile> createFile(const std::string& name) = 0;
  virtual void removeFile(const std::string& name) = 0;
  virtual OutputFile& standardOutput() = 0;
  virtual bool standardOutputIsTerminal() = 0;
  // The controlling terminal when there is one, else standard error.
  virtual OutputFile& bannerOutput() = 0;
};

// Turns DOS text-mode bytes into lines as a DOS program reads them: a CR just before an LF
// is dropped, and a byte 0x1A ends the file.
void dosTextMode(std::string& bytes);

// A name as DOS writes it: every '\' becomes '/'.
std::string dosPath(std::string_view name);

// The real disk, standard output and terminal.
class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem();
  ~DiskFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  void removeFile(const std::string& name) override;
  OutputFile& standardOutput() override;
  bool standardOutputIsTerminal() override;
  OutputFile& bannerOutput() override;

  // The path on disk for a DOS name: each component that does not exist as written is
  // matched without regard to case. Components that match nothing stay as written.
  static std::string findOnDisk(std::string_view name);

  // Small files are kept after a read: a style is read again every time it is selected, and
  // a name that still leads to the same unchanged file needs no open, lookup or read then.
  static constexpr std::size_t kKeptFileBytes = 1 << 16;
  static constexpr std::size_t kKeptFiles = 64;

 private:
  // What identifies a file's state on disk; a change to the file changes one of them.
  struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSec = 0, modifiedNsec = 0;
    long long changedSec = 0, changedNsec = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct KeptFile {
    FileStamp stamp;
    std::string found;  // the path on disk when the name as written does not exist, else ""
    std::string bytes;
  };
  static FileStamp stampOf(const struct stat& info);
  // Whether the name still leads to the kept file, unchanged.
  static bool stillKept(const std::string& path, const KeptFile& file);

  std::unique_ptr<OutputFile> stdout_;
  std::unique_ptr<OutputFile> banner_;
  std::map<std::string, KeptFile> kept_;  // small files read, by the name as asked for
};

// Files held in memory, with faults that tests can switch on.
class MemoryFileSystem : public FileSystem {
 public:
  struct Faults {
    bool createFails = false;                      // createFile returns nullptr
    long writeFailsAfter = -1;                     // a write fails once this many bytes are written
    bool closeFails = false;                       // close reports failure (disk full at close)
    std::map<std::string, ReadStatus> readStatus;  // forced results of readFile, by name
  };

  // Files by name as written; a lookup that misses tries the name without regard to case.
  std::map<std::string, std::string> files;
  std::string standardOut;  // everything written to standard output
  std::string banner;       // everything written to the banner device
  bool terminal = false;    // pretend standard output is a terminal
  Faults faults;
  std::map<std::string, int> reads;  // how often each file was read

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  void removeFile(const std::string& name) override;
  OutputFile& standardOutput() override;
  bool standardOutputIsTerminal() override { return terminal; }
  OutputFile& bannerOutput() override;

  // The stored name that `name` resolves to, or "" when there is none.
  std::string resolve(const std::string& name) const;

 private:
  std::unique_ptr<OutputFile> stdout_;
  std::unique_ptr<OutputFile> banner_;
};

}  // namespace kztr
