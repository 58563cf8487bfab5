// Files in memory behind the file layer's interface, for tests, the fuzzer and the
// benchmarks: a whole run happens in one process, every read, create and remove is counted,
// and faults of a full or broken disk can be switched on.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

namespace kztr {

// Files held in memory, with faults that a test can switch on.
class MemoryFileSystem : public FileSystem {
 public:
  struct Faults {
    bool createFails = false;           // createFile returns nullptr
    long writeFailsAfter = -1;          // a write fails once this many bytes are written
    bool closeFails = false;            // close reports failure (disk full at close)
    bool publishFails = false;          // a staged file cannot take its name
    bool writeRunsOutOfMemory = false;  // a write throws std::bad_alloc
    std::string onlyFile;  // when set, the write, close and publish faults hit only this name
    std::map<std::string, ReadStatus> readStatus;  // forced results of readFile, by name
    // What a file becomes once it has been opened for reading a piece at a time, by name:
    // its new bytes, or nothing when it is removed.
    std::map<std::string, std::optional<std::string>> afterOpening;
  };

  // Files by name as written; a lookup that misses tries the name without regard to case.
  std::map<std::string, std::string> files;
  std::string standardOut;  // everything written to standard output
  std::string banner;       // everything written to the banner device
  std::string standardErr;  // everything written to standard error
  bool terminal = false;    // pretend standard output is a terminal
  Faults faults;
  std::map<std::string, int> reads;          // how often each file was read
  std::map<std::string, int> creates;        // how often each file was created or replaced
  std::map<std::string, int> removals;       // how often each file was removed
  std::map<std::string, long> bytesWritten;  // bytes written to each created file, all told
  bool writeFaultHit = false;                // a write failed through writeFailsAfter
  std::map<std::string, int> locks;          // the locks taken, by name, all told
  int locksHeld = 0;                         // the locks held now

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  ReadStatus readFile(const std::string& name, std::string& contents) override;
  // As the file layer opens a file, with the change of faults.afterOpening made after.
  std::unique_ptr<InputFile> openFile(const std::string& name, ReadStatus& status) override;
  std::string foundPath(const std::string& name) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  // Written under the name and "~", which is a file too, until it is published.
  std::unique_ptr<OutputFile> stageFile(const std::string& name) override;
  std::unique_ptr<OutputLock> lockOutputs(const std::string& name) override;
  void removeFile(const std::string& name) override;
  // A folder exists while some file is stored below it; its entries are the files directly
  // in it and the first components of the folders below it.
  bool listFolder(const std::string& folder, std::vector<std::string>& names) override;
  OutputFile& standardOutput() override;
  bool standardOutputIsTerminal() override { return terminal; }
  OutputFile& bannerOutput() override;
  OutputFile& standardError() override;
  // Whether the faults apply to the file `name`.
  bool faulty(const std::string& name) const {
    return faults.onlyFile.empty() || faults.onlyFile == name;
  }

  // The stored name that `name` resolves to, or "" when there is none.
  std::string resolve(const std::string& name) const;

 private:
  std::unique_ptr<OutputFile> stdout_;
  std::unique_ptr<OutputFile> banner_;
  std::unique_ptr<OutputFile> stderr_;
};

}  // namespace kztr
