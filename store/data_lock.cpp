/*
 * Keeps the per-folder lock file and two process-wide notes about the index files. acquire takes
 * an exclusive, non-blocking flock on the lock file and reads whether its text starts with "open",
 * which means the last run ended uncleanly. It then overwrites the file with "open pid N". release
 * deletes the incomplete index files, writes "closed" unless the indexes are suspect, and closes
 * the descriptor, which drops the lock. peek opens the file read-only and tries only a shared
 * lock, to tell a folder in use from a clean or unclean one. The suspect flag is atomic, but the
 * incomplete list is a plain vector with no locking.
 */
#include "data_lock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "store/file_io.h"

namespace zol {

namespace {

std::atomic<bool> g_suspect{false};
std::vector<std::string> g_incomplete;

constexpr char kOpen[] = "open";
constexpr char kClosed[] = "closed\n";

// Writes from offset 0, then truncates to the new length so a longer earlier text, such as "open
// pid 12345\n" under "closed\n", leaves no tail behind. The data is synced so the state is on disk
// before the caller goes on. A short write fails.
bool writeState(int fd, const std::string& text) {
  if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
  if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) return false;
  return ::fdatasync(fd) == 0;
}

// Reads at most 63 bytes. A failed or empty read gives an empty string, which does not start with
// "open" and so counts as clean.
std::string readState(int fd) {
  char buf[64] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void markIndexesSuspect() { g_suspect = true; }
bool indexesSuspect() { return g_suspect; }
void clearIndexesSuspect() { g_suspect = false; }

// Linear search, so each path is listed once however often it is marked.
void markIndexIncomplete(const std::string& path) {
  for (const auto& p : g_incomplete)
    if (p == path) return;
  g_incomplete.push_back(path);
}
const std::vector<std::string>& incompleteIndexes() { return g_incomplete; }
void clearIncompleteIndexes() { g_incomplete.clear(); }

DataFolderLock::Result DataFolderLock::acquire(const std::string& dir) {
  release();
  unclean_ = false;
  osError_ = 0;
  const std::string path = dir + kFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    osError_ = osErrorOf(errno);
    return Result::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
      osError_ = OsErr::SharingViolation;
      return Result::Busy;
    }
    osError_ = osErrorOf(e);
    return Result::Failed;
  }
  // An empty file is a folder nobody ran on yet (or a copy that died before
  // it wrote a word): nothing to rebuild that the start-up would not anyway.
  unclean_ = readState(fd).rfind(kOpen, 0) == 0;
  if (unclean_) markIndexesSuspect();
  if (!writeState(fd, std::string(kOpen) + " pid " + std::to_string(::getpid()) + "\n")) {
    osError_ = osErrorOf(errno);
    ::close(fd);
    return Result::Failed;
  }
  fd_ = fd;
  return Result::Acquired;
}

void DataFolderLock::release() {
  if (fd_ < 0) return;
  // Still under the lock: nobody reads them while they go.
  for (const auto& p : g_incomplete) ::unlink(p.c_str());
  g_incomplete.clear();
  // While the indexes are suspect the text stays "open", so the next acquire sees an unclean end
  // and marks them suspect again.
  if (!indexesSuspect()) writeState(fd_, kClosed);
  ::close(fd_);  // lets the lock go
  fd_ = -1;
}

DataFolderLock::State DataFolderLock::peek(const std::string& dir) {
  const std::string path = dir + kFileName;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return State::None;
  State s;
  // A non-blocking shared lock fails only while some copy holds the exclusive one; the state is
  // read only when it succeeds.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    s = State::InUse;
  } else {
    s = readState(fd).rfind(kOpen, 0) == 0 ? State::Unclean : State::Clean;
  }
  ::close(fd);
  return s;
}

}  // namespace zol
