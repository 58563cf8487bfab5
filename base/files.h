// The file layer: everything the compiler reads and writes goes through a FileSystem.
// The disk form finds names as DOS does (case-blind, '\' as '/'); the tests hold files in
// memory behind the same interface.
#pragma once

#include <csignal>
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
//
// close() is three steps, which an OutputSet takes one by one for all of its files: finish()
// puts every byte where it goes (for a file of the disk: written and synced under its
// temporary name, the file closed); publish() gives a finished file its own name; and
// syncFolder() makes that name last on the disk.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool close() = 0;
  virtual bool finish() { return true; }
  virtual bool publish() { return close(); }
  virtual bool syncFolder() { return true; }
  // The name under which a finished file can be read before it is published, "" for none.
  virtual std::string stagedName() const { return {}; }
  // Why the last write or finish failed, as the system says it ("No space left on device"),
  // "" when it is not known.
  virtual std::string failure() const { return {}; }
};

// An advisory lock on the outputs of one name, held while it exists.
class OutputLock {
 public:
  virtual ~OutputLock() = default;
  // Another run held the lock when it was asked for, and this one waited for its end.
  virtual bool waited() const = 0;
};

// kNotFound: nothing stands under the name; kCannotOpen: something does, but it cannot be
// opened as a regular file.
enum class ReadStatus { kOk, kNotFound, kCannotOpen, kReadError };

// A file open for reading a piece at a time.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; 0 at the end of the file or after a failure.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // A read failed.
  virtual bool failed() const = 0;
};

// A file for bytes a run keeps until its end and then copies elsewhere: written, then read
// back from its start. It is no file of the run's and leaves nothing behind.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual bool write(std::string_view bytes) = 0;
  // Goes back to the start for reading; false when that fails.
  virtual bool rewind() = 0;
  // Reads up to `size` bytes into `buffer`; 0 at the end or after a failure.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // A write or read failed.
  virtual bool failed() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Reads a whole file into `contents`, bytes as they stand on disk.
  virtual ReadStatus readFile(const std::string& name, std::string& contents) = 0;
  // Opens a file to be read a piece at a time, as readFile finds it; nullptr (and the
  // reason in `status`) when it cannot be read. Here, the file read whole into memory.
  virtual std::unique_ptr<InputFile> openFile(const std::string& name, ReadStatus& status);
  // A new scratch file, nullptr when none can be made. Here, one in memory.
  virtual std::unique_ptr<ScratchFile> createScratch();
  // The path under which readFile finds `name`, the name as DOS writes it when nothing
  // stands there: what a message names, so that an editor opens the file.
  virtual std::string foundPath(const std::string& name) = 0;
  // Creates (or replaces) a file for writing; nullptr when it cannot be created.
  virtual std::unique_ptr<OutputFile> createFile(const std::string& name) = 0;
  // Creates a file of an output set: written under a temporary name beside `name`, which it
  // takes only when published; nullptr when it cannot be created.
  virtual std::unique_ptr<OutputFile> stageFile(const std::string& name) {
    return createFile(name);
  }
  // Takes the advisory lock of the outputs under `name` (a name without its extension),
  // waiting while another run holds it; nullptr when no lock can be had there, and the run
  // goes on without one.
  virtual std::unique_ptr<OutputLock> lockOutputs(const std::string& /*name*/) { return nullptr; }
  virtual void removeFile(const std::string& name) = 0;
  // The names of the entries of a folder ("" the current one), in no particular order;
  // false when there is no such folder.
  virtual bool listFolder(const std::string& folder, std::vector<std::string>& names) = 0;
  virtual OutputFile& standardOutput() = 0;
  virtual bool standardOutputIsTerminal() = 0;
  // The controlling terminal when there is one, else standard error.
  virtual OutputFile& bannerOutput() = 0;
  virtual OutputFile& standardError() { return bannerOutput(); }
};

// The files one run writes, put in place together: each is written under a temporary name,
// and only when all of them are finished do they take their names, one rename after
// another with the ending signals held back, so that a run that fails or is ended before
// leaves the files of an earlier run as they stood. The lock of the run's name is held from
// the first output to the last rename, so that runs on one name follow one another.
class OutputSet {
 public:
  explicit OutputSet(FileSystem& files);
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Every output not yet published is dropped, its temporary file removed; the lock goes.
  ~OutputSet();

  // Takes the lock of the outputs under `name` (see FileSystem::lockOutputs).
  void lock(const std::string& name);
  // Another run held the lock, so the files that stand under the names are that run's.
  bool waited() const;
  // Names a file the run writes at a later step, so that discard() removes an earlier one.
  void plan(const std::string& name);
  // A new output of the set, owned by it; nullptr when it cannot be created.
  OutputFile* add(const std::string& name);
  // Takes an output made by FileSystem::stageFile into the set.
  void adopt(const std::string& name, std::unique_ptr<OutputFile> file);
  // The name under which the output `name` can be read once finished, before commit().
  std::string readableName(const std::string& name) const;
  // Finishes every output and puts all of them under their names. False when one fails:
  // when the failure comes before any rename, nothing under the names has changed; when a
  // rename or a folder's sync fails, every name of the set is removed, so that no file of
  // an earlier run stands beside a new one.
  bool commit();
  // Drops every output not yet published and, unless another run held the lock before
  // this one, removes the files of an earlier run under every name of the set.
  void discard();
  // The names of the set, in the order they were planned or added.
  const std::vector<std::string>& names() const { return names_; }

 private:
  struct Entry {
    std::string name;                  // the file's own name
    std::unique_ptr<OutputFile> file;  // written under its temporary name until published
  };
  void removeAll();

  FileSystem& files_;
  std::unique_ptr<OutputLock> lock_;  // held from lock() until the set goes
  std::vector<Entry> entries_;        // the outputs, in the order they were made
  std::vector<std::string> names_;    // every name of the set, planned or made
};

// Holds back the signals that end the process (as guardOutputsAgainstSignals lists them,
// those of a fault included) while it exists.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;  // the signal mask before
};

// Turns DOS text-mode bytes into lines as a DOS program reads them: a CR just before an LF
// is dropped, and a byte 0x1A ends the file.
void dosTextMode(std::string& bytes);

// Drops a UTF-8 byte order mark at the start of a text file (Notepad writes one): it is no
// character of the text.
void dropByteOrderMark(std::string& bytes);

// A name as DOS writes it: every '\' becomes '/'.
std::string dosPath(std::string_view name);

// Makes the process's signals safe for the disk's outputs: SIGXFSZ and SIGPIPE are ignored,
// so that a write past the file-size limit or into a closed pipe fails and is reported; every
// other signal that ends a process by default and can be caught (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF), unless it was ignored when
// the process started, removes the temporary files of the outputs still being written and
// the lock file of the run, and then ends the process as the signal does by default. So do
// the signals of a fault of the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS,
// SIGTRAP), except under a sanitizer, which keeps them to report the fault.
void guardOutputsAgainstSignals();

// Standard input, output and error closed when the process started are opened on /dev/null
// for reading, so that no file the run opens takes their places: a write to standard output
// or standard error then fails, and is reported.
void keepStandardStreamsApart();

// The system calls through which the disk's outputs are written, so that a test can make
// any one of them fail. Each is called as the system call of its name is.
struct SystemCalls {
  int (*mkstemp)(char* pattern);                                 // a temporary file
  long (*write)(int fd, const void* bytes, unsigned long size);  // output bytes
  int (*fsync)(int fd);                                          // a file or folder
  int (*rename)(const char* from, const char* to);               // publishing
  int (*openFolder)(const char* path);                           // for its sync
};
// The real ones.
SystemCalls realSystemCalls();

// The real disk, standard output and terminal. A created file is written under a temporary
// name beside it and renamed onto its own name by a successful close, after which its folder
// is synced, so a run that fails, or is killed, never leaves a partial file there, and a link
// under that name is replaced, never written through. Only regular files are read: a
// folder, a FIFO or a device is a file that cannot be opened.
//
// A replaced file keeps the permissions of the file it replaces, and its owner and group
// where the system allows it. The lock of a name is the file NAME.kztr-lock, which the run
// that holds it removes before it lets go.
class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem();
  explicit DiskFileSystem(const SystemCalls& calls);
  ~DiskFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  // The file read with plain reads from an open descriptor.
  std::unique_ptr<InputFile> openFile(const std::string& name, ReadStatus& status) override;
  // An unnamed file in the folder of temporary files ($TMPDIR, else /tmp).
  std::unique_ptr<ScratchFile> createScratch() override;
  std::string foundPath(const std::string& name) override { return findOnDisk(name); }
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  std::unique_ptr<OutputFile> stageFile(const std::string& name) override;
  std::unique_ptr<OutputLock> lockOutputs(const std::string& name) override;
  void removeFile(const std::string& name) override;
  bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
  OutputFile& standardOutput() override;
  bool standardOutputIsTerminal() override;
  OutputFile& bannerOutput() override;
  OutputFile& standardError() override;

  // The path on disk for a DOS name: each component that does not exist as written is
  // matched without regard to case. Components that match nothing stay as written.
  static std::string findOnDisk(std::string_view name);

 private:
  SystemCalls calls_;
  std::unique_ptr<OutputFile> stdout_;
  std::unique_ptr<OutputFile> banner_;
  std::unique_ptr<OutputFile> stderr_;
};

}  // namespace kztr
