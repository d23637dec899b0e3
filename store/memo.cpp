/*
 * Stores note texts in a memo file as runs of blocks, each run opening with an 8-byte big-endian
 * type and length. Freed runs are reused through a free list, kept only in files carrying the
 * extension tag at offset 512. open reads the header, raises the next-free block to at least the
 * header and the file's length, and loads the stored free list. write takes a run through takeRun
 * and release gives one back through freeRun. Both then store the list before the header, because
 * storing the list can move nextFree_. sync is the separate step that puts written bytes on the
 * disk.
 */
#include "memo.h"

#include <algorithm>
#include <cstring>

#include "store/dbf_types.h"

namespace zol {

namespace {

constexpr uint32_t kTypeText = 1;
constexpr uint32_t kTypeFreeList = 1000;
constexpr uint32_t kTypeFreeRun = 1001;
// With 126 pairs the word count is 3 + 4 * 126 = 507, and the data is 2 + 126 * 8 = 1010 bytes.
constexpr uint32_t kListDataLength = 1010;  // 2-byte word count + 126 pairs of 8 bytes
constexpr size_t kMaxStoredRuns = 126;
// Compared and written as 11 bytes, the terminating zero included.
constexpr char kExtensionTag[] = "FlexFile3\x03";  // followed by a zero byte
constexpr uint32_t kExtensionOffset = 512;
constexpr uint32_t kCopyOffsetField = 524;

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void putBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// Each failed attempt goes to raiseDb, and the loop tries again for as long as raiseDb answers
// true.
bool MemoFile::create(FileSystem& fs, const std::string& path) {
  for (;;) {
    int os = 0;
    auto f = fs.open(path, OpenMode::CreateTruncate, true, os);
    if (f) {
      unsigned char h[kHeaderSize] = {};
      // The next-free field starts just past the header: 1024 / 64 = block 16.
      putBe32(h, kHeaderSize / kBlockSize);
      putBe32(h + 4, kBlockSize);
      std::memcpy(h + 8, "Quorvex", 8);
      std::memcpy(h + kExtensionOffset, kExtensionTag, 11);
      if (f->writeAt(0, h, sizeof h) == sizeof h && f->truncate(kHeaderSize)) return true;
      os = f->osError();
    }
    if (!raiseDb(ErrGen::Create, DbErr::CreateMemo, path, os, true, false)) return false;
  }
}

std::unique_ptr<MemoFile> MemoFile::open(FileSystem& fs, const std::string& path, bool readOnly) {
  std::unique_ptr<File> f;
  for (;;) {
    int os = 0;
    f = fs.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, false, os);
    if (f) break;
    if (!raiseDb(ErrGen::Open, DbErr::OpenMemo, path, os, true, true)) return nullptr;
  }
  std::unique_ptr<MemoFile> m(new MemoFile);
  m->path_ = path;
  m->readOnly_ = readOnly;
  uint64_t size = f->size();
  unsigned char h[kHeaderSize] = {};
  // A file shorter than the full header gets only the first 512 bytes read, and the extension test
  // below then fails on size.
  size_t got = f->readAt(0, h, size >= kHeaderSize ? kHeaderSize : 512);
  if (size < 512 || got < 512) {
    raiseCorruption(path, "memo header of " + std::to_string(size) + " bytes");
    return nullptr;
  }
  uint32_t bs = be32(h + 4);
  // Some writers keep the block size in two bytes at offset 6 and leave 4-5 alone.
  if (bs > 0xFFFF) bs = uint32_t(h[6]) << 8 | h[7];
  if (bs == 0) {
    raiseCorruption(path, "memo block size 0");
    return nullptr;
  }
  m->blockSize_ = bs;
  m->file_ = std::move(f);
  m->extension_ = size >= kHeaderSize && std::memcmp(h + kExtensionOffset, kExtensionTag, 11) == 0;
  // Without the extension only 512 bytes are header: with blocks of 64 that is 8 blocks, against
  // 16 with it.
  uint32_t headerBlocks = ((m->extension_ ? kHeaderSize : 512) + bs - 1) / bs;
  m->firstData_ = headerBlocks;
  // The next free block may lie at most at the end of the file (rounded up
  // to a block: some writers leave the last block short). Beyond it the
  // header is damaged, and trusting it would make the next note land far out
  // in a huge sparse file.
  uint64_t sizeBlocks = (size + bs - 1) / bs;
  if (be32(h) > sizeBlocks) {
    m->corrupt("next free block " + std::to_string(be32(h)) + " past the end of the file (" + std::to_string(size) +
               " bytes, blocks of " + std::to_string(bs) + ")");
    return nullptr;
  }
  // Never hand out a block that holds the header or lies inside the file's
  // current length, whatever the next-free field claims.
  m->nextFree_ = static_cast<uint32_t>(
      std::min<uint64_t>(std::max<uint64_t>({be32(h), headerBlocks, sizeBlocks}), UINT32_MAX));
  if (m->extension_) {
    m->counter_ = le32(h + 532);
    m->readFreeList();  // a damaged list is ignored: its runs just stay unused
  }
  return m;
}

bool MemoFile::corrupt(const std::string& what) { return raiseCorruption(path_, what); }

// The header holds the copy's byte offset at 524 and the list's at 528, both little-endian. The
// list is an 8-byte type and length, then a 2-byte word count, then (start, length) byte pairs.
// The copy holds the same pairs with start and length swapped.
bool MemoFile::readFreeList() {
  unsigned char h[12];
  if (file_->readAt(kCopyOffsetField, h, 12) != 12) return false;
  uint32_t copyOff = le32(h), listOff = le32(h + 4);
  // With blocks of 64: (1010 + 8 + 63) / 64 = 16 blocks.
  uint32_t listBlocks = blocksFor(kListDataLength);
  // Valid means block-aligned, not inside the 1024-byte header, and ending at or before nextFree_,
  // so a list never reaches past the file's allocated blocks.
  auto validRun = [&](uint32_t off) {
    return off != 0 && off % blockSize_ == 0 && off / blockSize_ >= kHeaderSize / blockSize_ &&
           uint64_t(off / blockSize_) + listBlocks <= nextFree_;
  };
  if (!validRun(listOff)) return false;
  std::vector<unsigned char> buf(8 + kListDataLength);
  if (file_->readAt(listOff, buf.data(), buf.size()) != buf.size()) return false;
  if (be32(buf.data()) != kTypeFreeList || be32(buf.data() + 4) < 2) return false;
  uint32_t words = uint32_t(buf[8]) | uint32_t(buf[9]) << 8;
  // Only 3 + 4k words is a whole list of k pairs.
  if (words < 3 || (words - 3) % 4 != 0) return false;
  size_t count = (words - 3) / 4;
  if (count > kMaxStoredRuns) return false;
  // The copy is written after the list: when the two disagree, a write of
  // either was cut short and neither can be trusted. Unlisted runs only stay
  // unused; a wrong entry would hand out a live note.
  std::vector<unsigned char> copy(buf.size());
  const bool haveCopy = validRun(copyOff);
  if (haveCopy) {
    // The first 10 bytes (type, length, word count) must match exactly; only the pairs are stored
    // swapped.
    if (file_->readAt(copyOff, copy.data(), copy.size()) != copy.size() || std::memcmp(copy.data(), buf.data(), 10))
      return false;
    for (size_t i = 0; i < count; ++i)
      if (std::memcmp(copy.data() + 10 + i * 8, buf.data() + 14 + i * 8, 4) ||
          std::memcmp(copy.data() + 14 + i * 8, buf.data() + 10 + i * 8, 4))
        return false;
  }
  listRun_ = {listOff / blockSize_, listBlocks};
  if (haveCopy) copyRun_ = {copyOff / blockSize_, listBlocks};
  uint32_t firstData = kHeaderSize / blockSize_;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = buf.data() + 10 + i * 8;
    uint32_t start = le32(p), len = le32(p + 4);
    // Pairs are in bytes; a pair that is not whole blocks, or is empty, is skipped rather than
    // rounded.
    if (start % blockSize_ || len % blockSize_ || len == 0) continue;
    Run r{start / blockSize_, len / blockSize_};
    if (r.start < firstData || uint64_t(r.start) + r.length > nextFree_) continue;
    auto overlaps = [&](const Run& o) { return o.length && r.start < o.start + o.length && o.start < r.start + r.length; };
    if (overlaps(listRun_) || overlaps(copyRun_)) continue;
    bool clash = false;
    for (const Run& o : free_) clash = clash || overlaps(o);
    // A run freed by us starts with a free-run marker of its own length; a run
    // taken for a note since the list was stored starts with a text block.
    unsigned char mark[8];
    // A marker stores its run's length in bytes minus the 8-byte marker itself, as writeFreeMarker
    // writes it.
    if (clash || file_->readAt(start, mark, 8) != 8 || be32(mark) != kTypeFreeRun || be32(mark + 4) != len - 8)
      continue;
    insertSorted(r);
  }
  return true;
}

// Ordering by length first lets takeRun's first fit be the smallest run that is long enough.
// upper_bound puts an equal run after its equals.
void MemoFile::insertSorted(Run r) {
  auto less = [](const Run& a, const Run& b) {
    return a.length != b.length ? a.length < b.length : a.start < b.start;
  };
  free_.insert(std::upper_bound(free_.begin(), free_.end(), r, less), r);
}

// unsynced_ is set before the write, so a partial write still makes the next sync call the file's
// sync.
bool MemoFile::writeAt(uint64_t offset, const void* buf, size_t n) {
  unsynced_ = true;
  if (file_->writeAt(offset, buf, n) == n) return true;
  raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
  return false;
}

bool MemoFile::writeFreeMarker(const Run& r) {
  unsigned char h[8];
  putBe32(h, kTypeFreeRun);
  putBe32(h + 4, r.length * blockSize_ - 8);
  return writeAt(uint64_t(r.start) * blockSize_, h, 8);
}

void MemoFile::freeRun(uint32_t start, uint32_t length) {
  Run m{start, length};
  if (extension_) {
    // Merge with the free neighbours on both sides.
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < free_.size(); ++i) {
        const Run& o = free_[i];
        // Touching on either side merges; restarting the scan after each merge lets a run join
        // neighbours on both sides. Example: free [20,2] and [25,1], freeing [22,3], gives [20,6].
        if (o.start + o.length == m.start || m.start + m.length == o.start) {
          m = {std::min(o.start, m.start), o.length + m.length};
          free_.erase(free_.begin() + static_cast<long>(i));
          merged = true;
          break;
        }
      }
    }
    listDirty_ = true;
  }
  // A run ending at the allocated end is not listed: the end moves back instead. Example:
  // nextFree_ 25, freeing [22,3] sets it to 22.
  if (m.start + m.length == nextFree_) {
    nextFree_ = m.start;  // the file shrinks at the next header write
    headerDirty_ = true;
    return;
  }
  if (!extension_) return;  // foreign memo file: the run just stays unused
  insertSorted(m);
  // The marker lets a later readFreeList confirm that this run is still free.
  writeFreeMarker(m);
}

bool MemoFile::takeRun(uint32_t need, uint32_t& start) {
  for (size_t i = 0; i < free_.size(); ++i) {
    if (free_[i].length < need) continue;
    Run r = free_[i];
    free_.erase(free_.begin() + static_cast<long>(i));
    start = r.start;
    // Example: need 2 with free lengths 1, 3, 5 takes the 3-block run at its start, and its last
    // block goes back to the list as [start+2,1] with a new marker.
    if (r.length > need) {
      Run rest{r.start + need, r.length - need};
      insertSorted(rest);
      if (!writeFreeMarker(rest)) return false;
    }
    listDirty_ = true;
    return true;
  }
  // Block numbers are 32-bit; running past them is reported as a full disk.
  if (uint64_t(nextFree_) + need > UINT32_MAX) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, OsErr::DiskFull);
    return false;
  }
  start = nextFree_;
  nextFree_ += need;
  headerDirty_ = true;
  return true;
}

// Clears listDirty_ before anything else, so a failure below leaves it cleared.
bool MemoFile::storeFreeList() {
  listDirty_ = false;
  if (!extension_) return true;
  uint32_t listBlocks = blocksFor(kListDataLength);
  if (free_.empty() && listRun_.length) {
    // Give the list's own runs back when nothing follows them.
    Run lo = listRun_, hi = copyRun_;
    if (hi.length && hi.start < lo.start) std::swap(lo, hi);
    bool contiguous = !hi.length || lo.start + lo.length == hi.start;
    uint32_t end = hi.length ? hi.start + hi.length : lo.start + lo.length;
    // Only when both list runs sit together at the very end can nextFree_ move back to the lower
    // one.
    if (contiguous && end == nextFree_) {
      nextFree_ = lo.start;
      listRun_ = copyRun_ = {};
      headerDirty_ = true;
      return true;
    }
  }
  if (free_.empty() && !listRun_.length) return true;
  // The list and its copy are placed together at the end of the file and keep their blocks
  // afterwards.
  if (!listRun_.length) {
    if (uint64_t(nextFree_) + 2 * listBlocks > UINT32_MAX) return false;
    listRun_ = {nextFree_, listBlocks};
    copyRun_ = {nextFree_ + listBlocks, listBlocks};
    nextFree_ += 2 * listBlocks;
  }
  // The list is sorted by length; only its longest runs fit.
  size_t first = free_.size() > kMaxStoredRuns ? free_.size() - kMaxStoredRuns : 0;
  size_t count = free_.size() - first;
  std::vector<unsigned char> a(listBlocks * blockSize_, 0), b;
  putBe32(a.data(), kTypeFreeList);
  putBe32(a.data() + 4, kListDataLength);
  uint32_t words = static_cast<uint32_t>(count * 4 + 3);
  a[8] = static_cast<unsigned char>(words);
  a[9] = static_cast<unsigned char>(words >> 8);
  std::memset(a.data() + 10, 0xAD, kListDataLength - 2);
  b = a;
  for (size_t i = 0; i < count; ++i) {
    const Run& r = free_[first + i];
    putLe32(a.data() + 10 + i * 8, r.start * blockSize_);
    putLe32(a.data() + 14 + i * 8, r.length * blockSize_);
    putLe32(b.data() + 10 + i * 8, r.length * blockSize_);
    putLe32(b.data() + 14 + i * 8, r.start * blockSize_);
  }
  // With blocks of 64 the 1018 list bytes fill a 1024-byte run, so the last byte here is padding.
  if (8 + kListDataLength < a.size()) a.back() = b.back() = 0xAF;
  // The list is written before the copy, matching the order readFreeList relies on when the two
  // differ.
  if (!writeAt(uint64_t(listRun_.start) * blockSize_, a.data(), a.size())) return false;
  if (copyRun_.length && !writeAt(uint64_t(copyRun_.start) * blockSize_, b.data(), b.size())) return false;
  ++counter_;
  // headerDirty_ is set so the new offsets and counter reach the header.
  headerDirty_ = true;
  return true;
}

bool MemoFile::writeHeader() {
  unsigned char n[4];
  putBe32(n, nextFree_);
  if (!writeAt(0, n, 4)) return false;
  if (extension_) {
    unsigned char h[12];
    putLe32(h, copyRun_.length ? copyRun_.start * blockSize_ : 0);
    putLe32(h + 4, listRun_.length ? listRun_.start * blockSize_ : 0);
    putLe32(h + 8, counter_);
    if (!writeAt(kCopyOffsetField, h, 12)) return false;
  }
  // Example: nextFree_ 20 with blocks of 64 cuts the file to 1280 bytes. An extension file never
  // goes below 1024, another file never below 512.
  uint64_t end = std::max<uint64_t>(uint64_t(nextFree_) * blockSize_, extension_ ? kHeaderSize : 512);
  if (file_->size() > end && !file_->truncate(end)) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    return false;
  }
  headerDirty_ = false;
  return true;
}

bool MemoFile::flush() {
  if (readOnly_) return true;
  // The list goes first, since storing it can move nextFree_ and the list's runs, which the header
  // then records.
  if (listDirty_ && !storeFreeList()) return false;
  return headerDirty_ ? writeHeader() : true;
}

bool MemoFile::sync() {
  if (readOnly_ || !unsynced_) return true;
  if (!file_->sync()) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    return false;
  }
  unsynced_ = false;
  return true;
}

bool MemoFile::read(uint32_t block, std::string& text) {
  text.clear();
  if (block == 0) return true;
  unsigned char h[8];
  uint64_t off = uint64_t(block) * blockSize_;
  uint64_t size = file_->size();
  // The header check comes after off and size are taken but before any read, so a header block is
  // never shown as a note.
  if (block < firstData_) return corrupt("memo block " + std::to_string(block) + " inside the header");
  if (file_->readAt(off, h, 8) != 8) {
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  }
  // Freed runs and the free list hold no note: a pointer to one is damage,
  // and showing its bytes would show another article's old note.
  uint32_t type = be32(h);
  if (type == kTypeFreeRun || type == kTypeFreeList)
    return corrupt("memo block " + std::to_string(block) + " is not in use (block type " + std::to_string(type) + ")");
  uint32_t len = be32(h + 4);
  // A length reaching past the file's end reports a read error with the file's last OS code, not a
  // corruption.
  if (off + 8 + len > size) {
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  }
  text.resize(len);
  if (len && file_->readAt(off + 8, text.data(), len) != len) {
    text.clear();
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  }
  return true;
}

bool MemoFile::release(uint32_t block) {
  if (block == 0) return true;
  if (readOnly_) {
    raiseDb(ErrGen::Readonly, DbErr::Readonly, path_);
    return false;
  }
  unsigned char h[8];
  // A block outside the allocated range, an unreadable one, or one already free or holding the
  // list frees nothing and still answers true.
  if (block < firstData_ || block >= nextFree_ || file_->readAt(uint64_t(block) * blockSize_, h, 8) != 8 ||
      be32(h) == kTypeFreeRun || be32(h) == kTypeFreeList)
    return true;
  uint64_t len = blocksFor(be32(h + 4));
  Run r{block, static_cast<uint32_t>(std::min<uint64_t>(len, UINT32_MAX))};
  auto overlaps = [&](const Run& o) {
    return o.length && r.start < o.start + o.length && o.start < r.start + r.length;
  };
  // A length field stretching past nextFree_ or over a known free or list run means the pointer is
  // not a live run, so nothing is freed.
  bool clash = uint64_t(r.start) + r.length > nextFree_ || overlaps(listRun_) || overlaps(copyRun_);
  for (const Run& o : free_) clash = clash || overlaps(o);
  if (clash) return true;
  freeRun(r.start, r.length);
  // The list and header are stored at once, so the freed run is recorded before release returns.
  if (listDirty_ && !storeFreeList()) return false;
  return writeHeader();
}

bool MemoFile::write(std::string_view text, uint32_t& newBlock) {
  newBlock = 0;
  if (readOnly_) {
    raiseDb(ErrGen::Readonly, DbErr::Readonly, path_);
    return false;
  }
  if (text.empty()) return true;
  // The limit keeps blocksFor within 32 bits: size + 8 + blockSize - 1 stays below 2^32.
  if (text.size() > UINT32_MAX - 8 - blockSize_) {
    raiseDb(ErrGen::DataWidth, DbErr::DataWidth, path_);
    return false;
  }
  // Example: 100 bytes with blocks of 64 need (100 + 8 + 63) / 64 = 2 blocks.
  const uint32_t need = blocksFor(text.size());
  // Kept to undo the allocation when the text does not reach the file: the
  // header must never claim blocks that are not there.
  const std::vector<Run> freeBefore = free_;
  const uint32_t nextBefore = nextFree_;
  const bool listDirtyBefore = listDirty_, headerDirtyBefore = headerDirty_;
  auto undo = [&] {
    free_ = freeBefore;
    nextFree_ = nextBefore;
    listDirty_ = listDirtyBefore;
    headerDirty_ = headerDirtyBefore;
    return false;
  };
  uint32_t start = 0;
  if (!takeRun(need, start)) return undo();
  std::vector<unsigned char> run(uint64_t(need) * blockSize_, 0);
  putBe32(run.data(), kTypeText);
  putBe32(run.data() + 4, static_cast<uint32_t>(text.size()));
  std::memcpy(run.data() + 8, text.data(), text.size());
  // Example: 100 bytes fill 108 of a 128-byte run, so the run's last byte is set; a text that
  // fills the run exactly leaves it as written.
  if (text.size() + 8 < run.size()) run.back() = 0xAF;
  if (!writeAt(uint64_t(start) * blockSize_, run.data(), run.size())) return undo();
  newBlock = start;
  if (listDirty_ && !storeFreeList()) return false;
  // The header reaches the file before the caller stores newBlock in a record, so nextFree_
  // already covers the new run.
  return writeHeader();
}

}  // namespace zol
