// The file layer: everything the compiler reads and writes goes through a FileSystem.
// The disk form finds names as DOS does (case-blind, '\' as '/'); the in-memory form lets
// a whole run happen in one process and lets tests inject faults.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace kztr {

// A file open for writing. Every write and the close report whether they succeeded. A file
// of the disk appears under its name only when close() succeeds; destroyed without a
// successful close, it leaves nothing behind.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool close() = 0;
};

// kNotFound: nothing stands under the name; kCannotOpen: something does, but it cannot be
// opened as a regular file.
enum class ReadStatus { kOk, kNotFound, kCannotOpen, kReadError };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Reads a whole file into `contents`, bytes as they stand on disk.
  virtual ReadStatus readFile(const std::string& name, std::string& contents) = 0;
  // The path under which readFile finds `name`, the name as DOS writes it when nothing
  // stands there: what a message names, so that an editor opens the file.
  virtual std::string foundPath(const std::string& name) = 0;
  // Creates (or replaces) a file for writing; nullptr when it cannot be created.
  virtual std::unique_ptr<OutputFile> createFile(const std::string& name) = 0;
  virtual void removeFile(const std::string& name) = 0;
  // The names of the entries of a folder ("" the current one), in no particular order;
  // false when there is no such folder.
  virtual bool listFolder(const std::string& folder, std::vector<std::string>& names) = 0;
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

// The real disk, standard output and terminal. A created file is written under a temporary
// name beside it and renamed onto its own name by a successful close, so a run that fails,
// or is killed, never leaves a partial file there, and a link under that name is replaced,
// never written through.
class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem();
  ~DiskFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  std::string foundPath(const std::string& name) override { return findOnDisk(name); }
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  void removeFile(const std::string& name) override;
  bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
  OutputFile& standardOutput() override;
  bool standardOutputIsTerminal() override;
  OutputFile& bannerOutput() override;

  // The path on disk for a DOS name: each component that does not exist as written is
  // matched without regard to case. Components that match nothing stay as written.
  static std::string findOnDisk(std::string_view name);

 private:
  std::unique_ptr<OutputFile> stdout_;
  std::unique_ptr<OutputFile> banner_;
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
  std::map<std::string, int> reads;          // how often each file was read
  std::map<std::string, int> creates;        // how often each file was created or replaced
  std::map<std::string, int> removals;       // how often each file was removed
  std::map<std::string, long> bytesWritten;  // bytes written to each created file, all told
  bool writeFaultHit = false;                // a write failed through writeFailsAfter

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  std::string foundPath(const std::string& name) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  void removeFile(const std::string& name) override;
  // A folder exists while some file is stored below it; its entries are the files directly
  // in it and the first components of the folders below it.
  bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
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
