#pragma once
// The one door through which the engine touches files. The real implementation
// talks to the OS; FaultFileSystem wraps it to fail writes after N bytes or cut
// reads short, so error paths are tested instead of hoped for.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zol {

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; returns the count read (short at end of file
  // or on failure). `osError()` tells a failure from the end of the file.
  virtual size_t readAt(uint64_t offset, void* buf, size_t n) = 0;
  // Calls fn with the n bytes at offset and answers true; false, without the
  // call, when they cannot all be read. The real file hands over a mapping
  // of large spans instead of copying them; the default reads them.
  virtual bool viewAt(uint64_t offset, size_t n, const std::function<void(const uint8_t*)>& fn);
  // Reads n bytes at offset, as readAt does, through a lasting mapping of
  // the file where there is one (a file opened exclusively): no system call
  // per read, for small reads at random places (a record). False when the
  // bytes cannot be read that way (no mapping, or the file failed or was cut
  // under it): then use readAt. Bytes cut off in the last page of the file
  // read as zeros, not as a failure.
  virtual bool readMapped(uint64_t offset, void* buf, size_t n);
  // Writes n bytes at offset; returns the count written (short on failure).
  virtual size_t writeAt(uint64_t offset, const void* buf, size_t n) = 0;
  virtual uint64_t size() = 0;
  virtual bool truncate(uint64_t size) = 0;
  // Hands buffered writes to the OS. A killed process loses nothing the OS
  // holds, so this is the commit point against kills.
  virtual bool flush() = 0;
  // Puts the file's data on the disk (fdatasync): the commit point against a
  // power cut. Costs a disk round trip; call it once per accepted change.
  virtual bool sync() = 0;
  // OS error code of the last failed call, 0 when none.
  virtual int osError() const = 0;
};

enum class OpenMode {
  ReadOnly,         // existing file, reads only
  ReadWrite,        // existing file
  CreateTruncate,   // new or emptied file, read and write
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a file. `exclusive` takes an advisory lock that other processes
  // respect; when the file is held elsewhere the open fails with osError 32.
  // On failure returns null and sets `osError` (never 0 on failure).
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, bool exclusive,
                                     int& osError) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool remove(const std::string& path) = 0;
  // Replaces `to` by `from` in one step: a reader sees the old file or the
  // new one, never a mix.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Puts a folder's entries (a rename, a new file) on the disk.
  virtual bool syncDir(const std::string& dir) = 0;
};

// The process's real file system.
FileSystem& realFileSystem();

// OS error codes the engine reports, in the numbering users and support know.
namespace OsErr {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int SharingViolation = 32;
constexpr int DiskFull = 112;
constexpr int Generic = 31;
}  // namespace OsErr

// The OsErr code of a POSIX errno value.
int osErrorOf(int errnoValue);

// Wraps another file system and injects faults into the files it opens.
//
// Crash points: every call that changes the disk (a write, a truncate, a
// create, a remove, a rename) is one mutation, counted from 1 over all files.
// With `crashAtMutation(k)` the k-th mutation and all later ones do not
// happen, as if the process had been killed just before it: the files keep
// what the first k-1 mutations left. Calls after the crash point fail with the
// disk-full code, so the code under test runs its error paths, and nothing it
// does then reaches the disk. A torn crash lets the k-th write land up to its
// last 512-byte sector boundary (disks write whole sectors, so a write inside
// one sector is never torn).
class FaultFileSystem : public FileSystem {
 public:
  static constexpr uint64_t kSector = 512;
  explicit FaultFileSystem(FileSystem& inner) : inner_(inner) {}
  // After this many more bytes written (over all files), writes fail. -1 = never.
  void failWritesAfter(int64_t bytes) { writeBudget_ = bytes; }
  // Reads at or beyond this file offset return nothing (simulating a short read). -1 = never.
  void shortReadsFrom(int64_t offset) { readLimit_ = offset; }
  // Opens whose path contains this text fail with the given OS error.
  void failOpens(const std::string& pathPart, int osError) { failOpen_ = pathPart; failOpenErr_ = osError; }
  // The k-th mutation from now (1-based) is the crash point; 0 = none.
  void crashAtMutation(uint64_t k, bool torn = false) {
    mutations_ = 0;
    crashAt_ = k;
    torn_ = torn;
  }
  // Mutations counted since the last crashAtMutation (or reset).
  uint64_t mutations() const { return mutations_; }
  bool crashed() const { return crashAt_ && mutations_ >= crashAt_; }
  void reset() {
    writeBudget_ = -1;
    readLimit_ = -1;
    failOpen_.clear();
    crashAt_ = mutations_ = 0;
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, bool exclusive,
                             int& osError) override;
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool remove(const std::string& path) override { return mutate() && inner_.remove(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return mutate() && inner_.rename(from, to);
  }
  bool syncDir(const std::string& dir) override { return !crashed() && inner_.syncDir(dir); }

  // Counts one mutation; false when it falls on or after the crash point.
  bool mutate() {
    ++mutations_;
    return !crashAt_ || mutations_ < crashAt_;
  }
  // True when the mutation just counted is the crash point of a torn crash.
  bool tearsNow() const { return torn_ && crashAt_ && mutations_ == crashAt_; }

  int64_t writeBudget_ = -1;
  int64_t readLimit_ = -1;

 private:
  FileSystem& inner_;
  std::string failOpen_;
  int failOpenErr_ = 0;
  uint64_t crashAt_ = 0;
  uint64_t mutations_ = 0;
  bool torn_ = false;
};

// Finds `name` inside `dir` ignoring case (MAEART.DBF finds maeart.dbf). When no
// such file exists, returns dir + the name in lower case, the name new files get.
// `dir` ends with a separator.
std::string resolveInDir(const std::string& dir, const std::string& name);

// Splits "dir/NAME.ext" into the directory (with separator) and the file name.
void splitPath(const std::string& path, std::string& dir, std::string& file);

// The file name without directory and extension ("/d/MAEART.DBF" -> "MAEART").
std::string pathStem(const std::string& path);

// Resolves a full path case-insensitively in its directory (see resolveInDir).
std::string resolvePath(const std::string& path);

}  // namespace zol
