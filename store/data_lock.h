#pragma once
// One running copy per data folder, and a note of whether the last one ended
// cleanly. The program, and the tools that write, hold an exclusive lock on the
// file "zolmar.lck" in the data folder for as long as they run. The file's text
// says "open" while a copy runs and "closed" once it has ended cleanly, so a
// start after a kill, a crash or a failed write knows the index files may not
// match their tables and rebuilds them. The lock file holds no data: deleting
// it by hand is harmless when no copy runs.
#include <string>
#include <vector>

namespace zol {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "zolmar.lck";
  enum class Result {
    Acquired,  // ours until release()
    Busy,      // another running copy holds it
    Failed,    // the lock file cannot be created or written (see osError())
  };
  // What the lock file of a folder says, read without taking the lock.
  enum class State { None, Clean, Unclean, InUse };

  DataFolderLock() = default;
  ~DataFolderLock() { release(); }
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock of `dir` (ending with a separator), learns how the last
  // copy ended and marks the folder as in use. When that copy did not end
  // cleanly the index files are marked suspect (see below).
  Result acquire(const std::string& dir);
  bool held() const { return fd_ >= 0; }
  bool previousRunUnclean() const { return unclean_; }
  // OS error code (OsErr numbering) of a failed acquire.
  int osError() const { return osError_; }
  // Notes a clean end unless the index files are suspect, removes the
  // incomplete index files, then lets go.
  void release();

  static State peek(const std::string& dir);

 private:
  int fd_ = -1;
  bool unclean_ = false;
  int osError_ = 0;
};

// Process-wide: the index files of the data folder may not match their tables
// (a write failed, an index page was found damaged, or the last run did not
// end cleanly). While set, the lock is released as "open", so the next start
// rebuilds every index file. A complete reindex clears it.
void markIndexesSuspect();
bool indexesSuspect();
void clearIndexesSuspect();

// Process-wide: index files whose tag build the user cancelled. They stay in
// use for the rest of the run; a clean release of the lock removes them, so
// the next start finds them missing and rebuilds them. A reindex starts the
// list anew.
void markIndexIncomplete(const std::string& path);
const std::vector<std::string>& incompleteIndexes();
void clearIncompleteIndexes();

}  // namespace zol
