/*
 * Each file opened through the real file system is wrapped in a class whose reads add to counters
 * on the file system object that opened it. Writes, sizing, truncation, flush and sync pass
 * straight through uncounted.
 */
#pragma once
// The real file system, counting the reads that reach the files it opens:
// how many calls and how many bytes.
#include <memory>
#include <string>

#include "store/file_io.h"

namespace zol::test {

class CountingFileSystem : public FileSystem {
 public:
  // Nothing here resets these counters, so a test zeroes or compares them itself. A read past the
  // end adds only the bytes it actually got, but every call counts, even one that returns nothing.
  uint64_t bytes = 0, calls = 0;

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, bool exclusive, int& osError) override {
    auto f = realFileSystem().open(path, mode, exclusive, osError);
    // A failed open returns the null pointer unwrapped, with osError as the real open set it.
    if (!f) return f;
    // The wrapper keeps a reference to this object, so it must outlive every file it opened.
    return std::make_unique<Counted>(std::move(f), *this);
  }
  bool exists(const std::string& path) override { return realFileSystem().exists(path); }
  bool remove(const std::string& path) override { return realFileSystem().remove(path); }
  bool rename(const std::string& from, const std::string& to) override { return realFileSystem().rename(from, to); }
  bool syncDir(const std::string& dir) override { return realFileSystem().syncDir(dir); }

 private:
  class Counted : public File {
   public:
    Counted(std::unique_ptr<File> f, CountingFileSystem& fs) : f_(std::move(f)), fs_(fs) {}
    size_t readAt(uint64_t offset, void* buf, size_t n) override {
      size_t got = f_->readAt(offset, buf, n);
      fs_.bytes += got;
      ++fs_.calls;
      return got;
    }
    size_t writeAt(uint64_t offset, const void* buf, size_t n) override { return f_->writeAt(offset, buf, n); }
    uint64_t size() override { return f_->size(); }
    bool truncate(uint64_t size) override { return f_->truncate(size); }
    bool flush() override { return f_->flush(); }
    bool sync() override { return f_->sync(); }
    int osError() const override { return f_->osError(); }

   private:
    std::unique_ptr<File> f_;
    CountingFileSystem& fs_;
  };
};

}  // namespace zol::test
