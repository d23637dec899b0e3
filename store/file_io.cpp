#include "file_io.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zol {

namespace {

int mapErrno(int e) {
  switch (e) {
    case ENOENT: return OsErr::FileNotFound;
    case ENOTDIR: return OsErr::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return OsErr::AccessDenied;
    case EWOULDBLOCK: return OsErr::SharingViolation;
    case ENOSPC: return OsErr::DiskFull;
    default: return OsErr::Generic;
  }
}

// A file can shrink or fail under a mapping (another program cuts it, a disk
// or network share gives an I/O error); touching such bytes raises SIGBUS. A
// copy out of a mapping runs under a guard that turns the signal into a
// failed read, which the caller then retries with a plain read that reports
// the error as usual. Faults outside the guard go on as before.
// Volatile, with signal fences around the copy: the stores must not be moved
// or dropped as unread, the handler reads them.
thread_local sigjmp_buf* volatile g_busJump = nullptr;
struct sigaction g_previousBus;

void onBus(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = g_busJump) {
    g_busJump = nullptr;
    siglongjmp(*jump, 1);
  }
  if (g_previousBus.sa_flags & SA_SIGINFO) {
    if (g_previousBus.sa_sigaction) return g_previousBus.sa_sigaction(sig, info, context);
  } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
    return g_previousBus.sa_handler(sig);
  }
  // Put the previous action back: the faulting access runs again and gets it.
  sigaction(SIGBUS, &g_previousBus, nullptr);
}

bool installBusGuard() {
  static bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBus;
    // Not blocked while handled: the jump out leaves the signal mask as it was.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, &g_previousBus) == 0;
  }();
  return installed;
}

// Copies n bytes out of a mapping; false when the bytes were not there.
bool guardedCopy(void* to, const uint8_t* from, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0)) return false;
  g_busJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_busJump = nullptr;
  return true;
}

}  // namespace

bool File::readMapped(uint64_t, void*, size_t) { return false; }

bool File::viewAt(uint64_t offset, size_t n, const std::function<void(const uint8_t*)>& fn) {
  std::vector<uint8_t> buf(n);
  if (readAt(offset, buf.data(), n) != n) return false;
  fn(buf.data());
  return true;
}

namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, bool exclusive) : fd_(fd), exclusive_(exclusive) {}
  ~PosixFile() override {
    unmap();
    ::close(fd_);  // closing releases the flock
  }

  bool readMapped(uint64_t offset, void* buf, size_t n) override {
    // Only a file held exclusively is mapped: no program that respects the
    // lock changes its size under the mapping.
    if (!exclusive_) return false;
    if (offset + n > mapLen_ && !remap(offset + n)) return false;
    if (guardedCopy(buf, map_ + offset, n)) return true;
    // The file shrank or failed under the mapping: plain reads from now on.
    unmap();
    mapRefused_ = true;
    return false;
  }

  bool viewAt(uint64_t offset, size_t n, const std::function<void(const uint8_t*)>& fn) override {
    // Spans of 64 KB and more inside the file are mapped for the call:
    // nothing is copied. The mapping ends before the call returns.
    static const uint64_t osPage = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    struct stat st;
    if (n >= (size_t{64} << 10) && ::fstat(fd_, &st) == 0 && offset + n <= static_cast<uint64_t>(st.st_size)) {
      const uint64_t start = offset / osPage * osPage;
      const size_t len = n + static_cast<size_t>(offset - start);
      void* m = ::mmap(nullptr, len, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, static_cast<off_t>(start));
      if (m != MAP_FAILED) {
        fn(static_cast<const uint8_t*>(m) + (offset - start));
        ::munmap(m, len);
        return true;
      }
    }
    return File::viewAt(offset, n, fn);
  }

  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        err_ = mapErrno(errno);
        break;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }
  size_t writeAt(uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        err_ = mapErrno(errno);
        break;
      }
      if (r == 0) {
        err_ = OsErr::DiskFull;
        break;
      }
      done += static_cast<size_t>(r);
    }
    return done;
  }
  uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      err_ = mapErrno(errno);
      return 0;
    }
    return static_cast<uint64_t>(st.st_size);
  }
  bool truncate(uint64_t size) override {
    unmap();  // no mapping may reach past the end
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      err_ = mapErrno(errno);
      return false;
    }
    return true;
  }
  bool flush() override { return true; }  // nothing is buffered in the process
  bool sync() override {
    if (::fdatasync(fd_) != 0) {
      err_ = mapErrno(errno);
      return false;
    }
    return true;
  }
  int osError() const override { return err_; }

 private:
  // Maps the file when the bytes up to `need` are in it, with room to grow:
  // bytes appended later are read through the same mapping.
  bool remap(uint64_t need) {
    if (mapRefused_ || !installBusGuard()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || need > static_cast<uint64_t>(st.st_size)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (map_ && size <= mapRoom_) {  // the file grew into the room
      mapLen_ = size;
      return true;
    }
    unmap();
    const uint64_t len = size + std::max<uint64_t>(size / 2, uint64_t{64} << 20);
    if (len > static_cast<uint64_t>(SIZE_MAX)) return false;
    void* m = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED) {
      mapRefused_ = true;
      return false;
    }
    map_ = static_cast<const uint8_t*>(m);
    mapLen_ = size;  // only what the file held is known to be there
    mapRoom_ = len;
    return true;
  }
  void unmap() {
    if (map_) ::munmap(const_cast<uint8_t*>(map_), static_cast<size_t>(mapRoom_));
    map_ = nullptr;
    mapLen_ = mapRoom_ = 0;
  }

  int fd_;
  bool exclusive_;
  int err_ = 0;
  const uint8_t* map_ = nullptr;
  uint64_t mapLen_ = 0, mapRoom_ = 0;
  bool mapRefused_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, bool exclusive, int& osError) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::ReadOnly: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
      osError = mapErrno(errno);
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      osError = OsErr::AccessDenied;
      return nullptr;
    }
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      osError = errno == EWOULDBLOCK ? OsErr::SharingViolation : mapErrno(errno);
      ::close(fd);
      return nullptr;
    }
    // Truncate only once the lock is ours, never under another process's feet.
    if (mode == OpenMode::CreateTruncate && ::ftruncate(fd, 0) != 0) {
      osError = mapErrno(errno);
      ::close(fd);
      return nullptr;
    }
    osError = 0;
    return std::make_unique<PosixFile>(fd, exclusive);
  }
  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool syncDir(const std::string& dir) override {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

class FaultFile : public File {
 public:
  FaultFile(std::unique_ptr<File> inner, FaultFileSystem& fs) : inner_(std::move(inner)), fs_(fs) {}
  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    if (fs_.readLimit_ >= 0) {
      if (static_cast<int64_t>(offset) >= fs_.readLimit_) {
        err_ = OsErr::Generic;
        return 0;
      }
      size_t room = static_cast<size_t>(fs_.readLimit_ - static_cast<int64_t>(offset));
      if (n > room) {
        err_ = OsErr::Generic;
        return inner_->readAt(offset, buf, room);
      }
    }
    return inner_->readAt(offset, buf, n);
  }
  size_t writeAt(uint64_t offset, const void* buf, size_t n) override {
    if (n && !fs_.mutate()) {
      err_ = OsErr::DiskFull;
      if (!fs_.tearsNow()) return 0;
      // Torn: whole sectors up to the last boundary inside the write land.
      uint64_t cut = (offset + n) / FaultFileSystem::kSector * FaultFileSystem::kSector;
      if (cut <= offset) return 0;
      inner_->writeAt(offset, buf, static_cast<size_t>(cut - offset));
      return 0;
    }
    if (fs_.writeBudget_ >= 0) {
      size_t allowed = static_cast<size_t>(std::min<int64_t>(fs_.writeBudget_, static_cast<int64_t>(n)));
      fs_.writeBudget_ -= static_cast<int64_t>(allowed);
      size_t w = allowed ? inner_->writeAt(offset, buf, allowed) : 0;
      if (w < n) err_ = OsErr::DiskFull;
      return w;
    }
    return inner_->writeAt(offset, buf, n);
  }
  uint64_t size() override { return inner_->size(); }
  bool truncate(uint64_t size) override {
    if (!fs_.mutate()) {
      err_ = OsErr::DiskFull;
      return false;
    }
    if (fs_.writeBudget_ == 0) {
      err_ = OsErr::DiskFull;
      return false;
    }
    return inner_->truncate(size);
  }
  bool flush() override { return inner_->flush(); }
  bool sync() override { return !fs_.crashed() && inner_->sync(); }
  int osError() const override { return err_ ? err_ : inner_->osError(); }

 private:
  std::unique_ptr<File> inner_;
  FaultFileSystem& fs_;
  int err_ = 0;
};

}  // namespace

int osErrorOf(int errnoValue) { return mapErrno(errnoValue); }

FileSystem& realFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

std::unique_ptr<File> FaultFileSystem::open(const std::string& path, OpenMode mode, bool exclusive,
                                            int& osError) {
  if (!failOpen_.empty() && path.find(failOpen_) != std::string::npos) {
    osError = failOpenErr_;
    return nullptr;
  }
  // Creating or emptying a file changes the disk.
  if (mode == OpenMode::CreateTruncate && !mutate()) {
    osError = OsErr::DiskFull;
    return nullptr;
  }
  auto f = inner_.open(path, mode, exclusive, osError);
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(std::move(f), *this);
}

void splitPath(const std::string& path, std::string& dir, std::string& file) {
  size_t p = path.find_last_of("/\\");
  if (p == std::string::npos) {
    dir.clear();
    file = path;
  } else {
    dir = path.substr(0, p + 1);
    file = path.substr(p + 1);
  }
}

std::string resolveInDir(const std::string& dir, const std::string& name) {
  std::string d = dir.empty() ? "./" : dir;
  std::string exact = d + name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return dir + name;
  if (DIR* dd = ::opendir(d.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(dd)) {
      if (::strcasecmp(e->d_name, name.c_str()) == 0) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(dd);
    if (!found.empty()) return dir + found;
  }
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return dir + lower;
}

std::string pathStem(const std::string& path) {
  std::string dir, file;
  splitPath(path, dir, file);
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.resize(dot);
  return file;
}

std::string resolvePath(const std::string& path) {
  std::string dir, file;
  splitPath(path, dir, file);
  return resolveInDir(dir, file);
}

}  // namespace zol
