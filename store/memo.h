#pragma once
// The memo file (.fpt) of a table: texts in runs of 64-byte blocks, freed runs
// kept in a free-block list that later writes reuse.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_io.h"

namespace zol {

class MemoFile {
 public:
  static constexpr uint32_t kHeaderSize = 1024;
  static constexpr uint32_t kBlockSize = 64;

  struct Run {
    uint32_t start = 0;  // block number
    uint32_t length = 0;  // in blocks
    friend bool operator==(const Run&, const Run&) = default;
  };

  // Writes a new memo file holding the header alone. Raises the create error
  // (driver code 1005) on failure and returns false.
  static bool create(FileSystem& fs, const std::string& path);
  // Opens an existing memo file. Raises the open error (1002) or the
  // corruption error for a bad header; returns null then.
  static std::unique_ptr<MemoFile> open(FileSystem& fs, const std::string& path, bool readOnly);

  // Reads the text at `block`; block 0 is the empty text. A run past the end
  // of the file raises the read error, a block that holds no text (a freed run,
  // the free list, the header) the corruption error; both give the empty text
  // and false.
  bool read(uint32_t block, std::string& text);
  // Stores `text` in a run that no record points to (a free one or a new one
  // at the end); `newBlock` gets its first block, 0 for the empty text. Frees
  // nothing: the caller releases the old run once the record pointing to the
  // new one is in the file, so a kill in between leaves the old text readable.
  // Raises the write error on failure and leaves the file as it was.
  bool write(std::string_view text, uint32_t& newBlock);
  // Frees the run at `block` once no record points to it. A number that does
  // not start a live run of ours frees nothing (a damaged pointer must never
  // free another note).
  bool release(uint32_t block);
  // Writes the header (cutting the file after the last run when it shrank).
  bool flush();
  // Puts what was written since the last sync on the disk.
  bool sync();

  uint32_t blockSize() const { return blockSize_; }
  uint32_t nextFree() const { return nextFree_; }
  // Free runs, sorted by length then start. Only tracked in files that carry
  // our free-list extension; other memo files just leave freed runs unused.
  const std::vector<Run>& freeRuns() const { return free_; }
  bool hasFreeListExtension() const { return extension_; }
  // Runs holding the stored free list and its copy (length 0 when not stored).
  Run listRun() const { return listRun_; }
  Run listCopyRun() const { return copyRun_; }
  const std::string& path() const { return path_; }
  File& file() { return *file_; }

  // Length in blocks of a run holding `bytes` bytes of data.
  uint32_t blocksFor(uint64_t bytes) const {
    return static_cast<uint32_t>((bytes + 8 + blockSize_ - 1) / blockSize_);
  }

 private:
  MemoFile() = default;
  bool readFreeList();
  void freeRun(uint32_t start, uint32_t length);
  bool takeRun(uint32_t need, uint32_t& start);
  bool storeFreeList();
  bool writeFreeMarker(const Run& r);
  bool writeAt(uint64_t offset, const void* buf, size_t n);
  bool corrupt(const std::string& what);
  bool writeHeader();
  void insertSorted(Run r);

  std::unique_ptr<File> file_;
  std::string path_;
  bool readOnly_ = false;
  uint32_t blockSize_ = kBlockSize;
  uint32_t nextFree_ = kHeaderSize / kBlockSize;
  bool extension_ = false;
  std::vector<Run> free_;
  Run listRun_{}, copyRun_{};
  uint32_t counter_ = 0;
  bool listDirty_ = false;
  bool headerDirty_ = false;
  bool unsynced_ = false;
  uint32_t firstData_ = kHeaderSize / kBlockSize;  // first block after the header
  uint64_t cutAt_ = 0;  // file length to cut to at the next header write, 0 = none
};

}  // namespace zol
