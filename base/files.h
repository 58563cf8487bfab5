// The file layer: everything the compiler reads and writes goes through a FileSystem.
// The disk form finds names as DOS does (case-blind, '\' as '/'); the tests hold files in
// memory behind the same interface.
#pragma once

#include <cstddef>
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

// Makes the process's signals safe for the disk's outputs: SIGXFSZ is ignored, so that a
// write past the file-size limit fails and is reported like a full disk; SIGTERM, SIGINT and
// SIGHUP (unless they were ignored when the process started) remove the temporary files of
// the outputs still being written and then end the process as the signal does by default.
void guardOutputsAgainstSignals();

// The real disk, standard output and terminal. A created file is written under a temporary
// name beside it and renamed onto its own name by a successful close, after which its folder
// is synced, so a run that fails, or is killed, never leaves a partial file there, and a link
// under that name is replaced, never written through. Only regular files are read: a
// folder, a FIFO or a device is a file that cannot be opened.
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

}  // namespace kztr
