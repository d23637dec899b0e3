/*
 * Reads and writes dBASE-style table files. create builds the header and field descriptors, plus a
 * memo file when a memo field exists. open loads and checks the header. Records on disk are read
 * through a cache of consecutive records and written in place. Appended records collect in an
 * in-memory tail that flushTail writes after the last on-disk record. recCount_ counts every
 * record and diskCount_ only those in the file; records past diskCount_ live in tail_. The
 * header's count is only ever set from diskCount_. pack and zap refuse shared opens, and pack
 * rebuilds the table in a side file that is then renamed over it.
 */
#include "dbf.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/date.h"

namespace zol {

namespace {

// The read cache holds as many whole records as fit in this many bytes, and at least one.
constexpr size_t kCacheBytes = 256 * 1024;
// Appended records stay in memory until they reach this size and are then written in one piece;
// pack reads the table in chunks of this size too.
constexpr size_t kTailBytes = 1024 * 1024;

// Only the first header byte is checked, against this fixed list; any other value fails the open
// as corruption.
bool versionAccepted(unsigned char v) {
  static const unsigned char ok[] = {0x02, 0x03, 0x04, 0x06, 0x30, 0x31, 0x32, 0x7B,
                                     0x83, 0x86, 0x8B, 0xE5, 0xE6, 0xF5, 0xF6};
  return std::find(std::begin(ok), std::end(ok), v) != std::end(ok);
}

bool typeKnown(char t) {
  return t == FieldType::Character || t == FieldType::Numeric || t == FieldType::Date ||
         t == FieldType::Memo || t == FieldType::Logical || t == FieldType::Float;
}

void putLe16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void putLe32(unsigned char* p, uint32_t v) {
  putLe16(p, v);
  putLe16(p + 2, v >> 16);
}
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// The year goes into one byte as an offset from 1900, then the month and the day, in header bytes
// 1 to 3.
void stampDate(unsigned char* h) {
  Date t = Date::today();
  h[1] = static_cast<unsigned char>(t.year() - 1900);
  h[2] = static_cast<unsigned char>(t.month());
  h[3] = static_cast<unsigned char>(t.day());
}

// The memo file sits in the table's folder, named by the table's stem with ".fpt", found through
// resolveInDir.
std::string memoPathFor(const std::string& tablePath) {
  std::string dir, file;
  splitPath(tablePath, dir, file);
  return resolveInDir(dir, pathStem(tablePath) + ".fpt");
}

// Changes only the ASCII letters a to z; every other byte is left as it is.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool DbfFile::create(FileSystem& fs, const std::string& path, const Structure& structure) {
  // Build the header and descriptors first: a structure we cannot store is a
  // create error before any file is touched.
  std::vector<FieldDesc> fields;
  bool memo = false;
  int recLen = 1;
  for (const FieldSpec& s : structure) {
    FieldDesc d;
    // Names are cut to 10 characters, so the zero-filled 11-byte name area always keeps at least
    // one zero byte after the name.
    d.name = upper(s.name.substr(0, 10));
    d.type = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
    d.width = s.width;
    d.decimals = s.decimals;
    // Date, memo and logical fields get fixed widths and no decimals, whatever the spec asks for.
    if (d.type == FieldType::Date) d.width = 8, d.decimals = 0;
    if (d.type == FieldType::Memo) d.width = 10, d.decimals = 0;
    if (d.type == FieldType::Logical) d.width = 1, d.decimals = 0;
    // Character widths may reach 65535 because they span two descriptor bytes; every other type
    // must fit in one. Decimals must leave two places, so width 9 allows at most 7.
    bool ok = typeKnown(d.type) && !d.name.empty() && d.width > 0 &&
              (d.type == FieldType::Character ? d.width <= 65535 : d.width <= 255) &&
              d.decimals >= 0 && (d.decimals == 0 || d.decimals < d.width - 1);
    if (!ok || fields.size() >= kMaxFields) {
      raiseDbError(ErrGen::Create, DbErr::CreateTable, "Create error: bad field " + s.name, path);
      return false;
    }
    memo = memo || d.type == FieldType::Memo;
    // Offsets start at 1 because byte 0 of each record is the deletion flag.
    d.offset = recLen;
    recLen += d.width;
    fields.push_back(d);
  }
  // The record length is stored in two bytes, so a sum above 65535 cannot be written.
  if (fields.empty() || recLen > 65535) {
    raiseDbError(ErrGen::Create, DbErr::CreateTable, "Create error: bad structure", path);
    return false;
  }
  // A 32-byte header, one 32-byte descriptor per field, then the 0x0D terminator and a zero byte;
  // 7 fields give 32 + 224 + 2 = 258. The buffer has one byte more for the 0x1A that ends a table
  // with no records.
  const uint32_t hdrLen = 32 + 32 * static_cast<uint32_t>(fields.size()) + 2;
  std::vector<unsigned char> h(hdrLen + 1, 0);
  // The first byte depends only on whether a memo field exists; both values are in the accepted
  // list.
  h[0] = memo ? 0xF5 : 0x03;
  stampDate(h.data());
  putLe16(&h[8], hdrLen);
  putLe16(&h[10], static_cast<uint32_t>(recLen));
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = &h[32 + 32 * i];
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = static_cast<unsigned char>(fields[i].type);
    int w = fields[i].width;
    // A character width is split low byte then high byte, and loadHeader adds the high byte back;
    // width 300 is stored as 44 and 1.
    if (fields[i].type == FieldType::Character) {
      d[16] = static_cast<unsigned char>(w & 0xFF);
      d[17] = static_cast<unsigned char>(w >> 8);
    } else {
      d[16] = static_cast<unsigned char>(w);
      d[17] = static_cast<unsigned char>(fields[i].decimals);
    }
  }
  h[hdrLen - 2] = 0x0D;
  h[hdrLen - 1] = 0x00;
  h[hdrLen] = 0x1A;
  // Retries until the whole header is written. raiseDb's result decides whether to try again, and
  // false gives up.
  for (;;) {
    int os = 0;
    auto f = fs.open(path, OpenMode::CreateTruncate, true, os);
    if (f) {
      if (f->writeAt(0, h.data(), h.size()) == h.size()) break;
      os = f->osError();
    }
    if (!raiseDb(ErrGen::Create, DbErr::CreateTable, path, os, true, false)) return false;
  }
  // The memo file is created after the table, so a failure here returns false with the table file
  // already written.
  if (memo && !MemoFile::create(fs, memoPathFor(path))) return false;
  return true;
}

std::unique_ptr<DbfFile> DbfFile::open(FileSystem& fs, const std::string& path, bool shared,
                                       bool readOnly) {
  std::unique_ptr<DbfFile> t(new DbfFile);
  t->fs_ = &fs;
  t->path_ = path;
  t->shared_ = shared;
  t->readOnly_ = readOnly;
  for (;;) {
    int os = 0;
    // The file is opened exclusively unless shared is requested.
    t->file_ = fs.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, !shared, os);
    if (t->file_) break;
    if (!raiseDb(ErrGen::Open, DbErr::OpenTable, path, os, true, true)) return nullptr;
  }
  // loadHeader raises its own errors, so a fault there only returns null here.
  if (!t->loadHeader()) return nullptr;
  bool hasMemo = std::any_of(t->fields_.begin(), t->fields_.end(),
                             [](const FieldDesc& f) { return f.type == FieldType::Memo; });
  if (hasMemo) {
    t->memo_ = MemoFile::open(fs, memoPathFor(path), readOnly);
    if (!t->memo_) return nullptr;
  }
  // A record length of 100 gives 2621 records per fill, which is 262100 bytes. A record longer
  // than 256 KiB gets a cache of one record.
  size_t per = std::max<size_t>(1, kCacheBytes / static_cast<size_t>(t->recLen_));
  t->cache_.resize(per * static_cast<size_t>(t->recLen_));
  return t;
}

DbfFile::~DbfFile() { flush(true); }

bool DbfFile::loadHeader() {
  if (file_->readAt(0, header_, 32) != 32) {
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  }
  if (!versionAccepted(header_[0])) {
    raiseDb(ErrGen::Corruption, DbErr::Corrupt, path_);
    return false;
  }
  recCount_ = diskCount_ = le32(header_ + 4);
  hdrLen_ = static_cast<int>(le16(header_ + 8));
  recLen_ = static_cast<int>(le16(header_ + 10));
  // The header must hold at least one descriptor and the terminator, and a record at least the
  // flag byte plus one byte.
  if (hdrLen_ < 32 + 32 + 1 || recLen_ < 2) {
    raiseDb(ErrGen::Corruption, DbErr::Corrupt, path_);
    return false;
  }
  std::vector<unsigned char> d(static_cast<size_t>(hdrLen_ - 32));
  if (file_->readAt(32, d.data(), d.size()) != d.size()) {
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  }
  int offset = 1;
  bool terminated = false;
  // Descriptors are read 32 bytes at a time until a 0x0D byte at a descriptor start. A partial
  // last descriptor ends the loop without that terminator, which the check below reports.
  for (size_t i = 0; i < d.size(); i += 32) {
    if (d[i] == 0x0D) {
      terminated = true;
      break;
    }
    if (i + 32 > d.size()) break;
    const unsigned char* p = &d[i];
    FieldDesc f;
    size_t n = 0;
    while (n < 11 && p[n]) ++n;
    // The name is read up to 11 bytes, stopping at a zero byte; trailing spaces are then trimmed.
    f.name = upper(std::string(reinterpret_cast<const char*>(p), n));
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = static_cast<char>(p[11]);
    f.width = p[16];
    f.decimals = p[17];
    // Character widths keep their high byte in the decimals byte, as create writes them.
    if (f.type == FieldType::Character) {
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    if (!typeKnown(f.type) || f.width == 0 || f.name.empty() ||
        (f.type == FieldType::Memo && f.width != 10 && f.width != 4)) {
      raiseDb(ErrGen::Corruption, DbErr::Corrupt, path_);
      return false;
    }
    f.offset = offset;
    offset += f.width;
    fields_.push_back(f);
  }
  // Fields that run past the record length are damage. A record longer than its fields is
  // accepted.
  if (!terminated || fields_.empty() || offset > recLen_) {
    raiseDb(ErrGen::Corruption, DbErr::Corrupt, path_);
    return false;
  }
  // A header that counts records the file does not hold (a truncated copy)
  // is damage: an append would otherwise fill the gap with empty records.
  uint64_t need = static_cast<uint64_t>(hdrLen_) + uint64_t(recCount_) * static_cast<uint64_t>(recLen_);
  // With hdrLen 258, recLen 100 and a count of 10, need is 1258; a 958-byte file is reported as
  // holding (958 − 258) / 100 = 7 records.
  uint64_t size = file_->size();
  if (size < need)
    return raiseCorruption(path_, "header counts " + std::to_string(recCount_) + " records, the file holds " +
                                      std::to_string(size > uint64_t(hdrLen_) ? (size - hdrLen_) / recLen_ : 0));
  return true;
}

int DbfFile::fieldIndex(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& n = fields_[i].name;
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

void DbfFile::setIndexFlag(bool on) {
  unsigned char v = on ? 1 : 0;
  // Writes header byte 28 only when it changes. Both change flags are set so the next commit also
  // writes the header.
  if (header_[28] != v) {
    header_[28] = v;
    changed_ = countChanged_ = true;
  }
}

bool DbfFile::readRecord(uint32_t recno, char* buf) {
  const size_t rl = static_cast<size_t>(recLen_);
  if (recno == 0 || recno > recCount_) return false;
  // Appended records not yet on disk are served from the tail.
  if (recno > diskCount_) {
    std::memcpy(buf, &tail_[(recno - diskCount_ - 1) * rl], rl);
    return true;
  }
  if (recno < cacheFirst_ || recno >= cacheFirst_ + cacheCount_) {
    uint32_t per = static_cast<uint32_t>(cache_.size() / rl);
    // Going backwards, fill the cache with the records before this one.
    uint32_t first = recno;
    // A step just before the cached block refills it with the per records that end at recno. With
    // per 2621 and the block starting at 5000, recno 4999 gives first 2379. Near record 1 the
    // start clamps to 1. A step just past the block reads per records starting at recno.
    bool backwards = cacheCount_ && recno + 1 == cacheFirst_;
    bool forwards = cacheCount_ && recno == cacheFirst_ + cacheCount_;
    if (backwards) first = recno >= per ? recno - per + 1 : 1;
    // A jump anywhere else (goto, seek) reads the record alone: random access
    // must not pay for the neighbours it will not use. Walking on from there
    // fills blocks.
    uint32_t want = backwards || forwards ? per : 1;
    // The count never runs past the records on disk.
    uint32_t count = std::min(want, diskCount_ - first + 1);
    // When exactly one record is wanted, a mapped copy is used only if its flag byte is ' ' or
    // '*'. Anything else, such as zeros from a file cut short, goes through readAt, which reports
    // the short read.
    uint64_t off = static_cast<uint64_t>(hdrLen_) + uint64_t(first - 1) * rl;
    // A record alone is copied out of the file's mapping when it has one. A
    // file cut short by another program reads zeros in its last page: a
    // record without its deletion flag is read again plainly, which reports it.
    size_t got = count == 1 && file_->readMapped(off, cache_.data(), rl) && (cache_[0] == ' ' || cache_[0] == '*')
                     ? rl
                     : file_->readAt(off, cache_.data(), count * rl);
    cacheFirst_ = first;
    cacheCount_ = static_cast<uint32_t>(got / rl);
    // cacheCount_ holds only whole records read, so a short read leaves recno outside the block
    // and becomes a read error.
    if (recno >= cacheFirst_ + cacheCount_) {
      raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
      return false;
    }
  }
  std::memcpy(buf, &cache_[(recno - cacheFirst_) * rl], rl);
  return true;
}

bool DbfFile::checkWritable() {
  if (readOnly_) {
    raiseDb(ErrGen::Readonly, DbErr::Readonly, path_);
    return false;
  }
  return true;
}

bool DbfFile::writeRecord(uint32_t recno, const char* buf) {
  const size_t rl = static_cast<size_t>(recLen_);
  if (recno == 0 || recno > recCount_ || !checkWritable()) return false;
  changed_ = true;
  // A record still in the tail is changed in memory only.
  if (recno > diskCount_) {
    std::memcpy(&tail_[(recno - diskCount_ - 1) * rl], buf, rl);
    return true;
  }
  uint64_t off = static_cast<uint64_t>(hdrLen_) + uint64_t(recno - 1) * rl;
  // Set before the write, so sync later covers even a write that failed partway.
  unsynced_ = true;
  if (file_->writeAt(off, buf, rl) != rl) {
    // After a failed write the file's bytes are unknown, so the cached copies are dropped.
    dropCache();
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    return false;
  }
  // The cached copy is updated so later reads see the new bytes.
  if (recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_)
    std::memcpy(&cache_[(recno - cacheFirst_) * rl], buf, rl);
  return true;
}

uint32_t DbfFile::appendRecord(const char* buf) {
  if (!checkWritable()) return 0;
  // Record numbers are 32-bit, so a full count cannot grow.
  if (recCount_ == UINT32_MAX) {
    raiseDb(ErrGen::Write, DbErr::Write, path_);
    return 0;
  }
  tail_.insert(tail_.end(), buf, buf + recLen_);
  ++recCount_;
  changed_ = countChanged_ = true;
  // Reaching 1 MiB of tail writes it out; a failed write returns 0.
  if (tail_.size() >= kTailBytes && !flushTail()) return 0;
  return recCount_;
}

bool DbfFile::flushTail() {
  if (tail_.empty()) return true;
  const size_t rl = static_cast<size_t>(recLen_);
  // The tail goes right after the last on-disk record.
  uint64_t off = static_cast<uint64_t>(hdrLen_) + uint64_t(diskCount_) * rl;
  unsynced_ = true;
  size_t w = file_->writeAt(off, tail_.data(), tail_.size());
  bool ok = w == tail_.size();
  // Only whole records that reached the file count; the header never claims more.
  diskCount_ += static_cast<uint32_t>(w / rl);
  // With rl 100, writing 250 of 300 bytes adds 2 records. The rest of the tail is discarded, and
  // the header is rewritten to match.
  recCount_ = diskCount_;
  tail_.clear();
  if (!ok) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    writeHeader();
    return false;
  }
  return true;
}

bool DbfFile::writeHeader() {
  if (readOnly_) return true;
  // A read-only table reports success without writing. The header count is diskCount_, never the
  // tail's records.
  stampDate(header_);
  putLe32(header_ + 4, diskCount_);
  unsynced_ = true;
  if (file_->writeAt(0, header_, 32) != 32) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    return false;
  }
  // End-of-file byte only when the file runs past the records (after a pack,
  // a zap or a failed append); a table that just grew ends with its last record.
  uint64_t end = static_cast<uint64_t>(hdrLen_) + uint64_t(diskCount_) * static_cast<uint64_t>(recLen_);
  // A file longer than header plus records is cut to one byte past them, which holds the 0x1A.
  if (file_->size() > end) {
    const char eof = 0x1A;
    if (file_->writeAt(end, &eof, 1) != 1 || !file_->truncate(end + 1)) {
      raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
      return false;
    }
  }
  changed_ = countChanged_ = false;
  return true;
}

bool DbfFile::flush(bool closing) {
  if (!file_) return false;
  bool ok = true;
  if (!readOnly_) {
    // The tail is written first so the header count that follows includes the appended records.
    if (!flushTail()) ok = false;
    // A commit stamps the header only when the record count moved; closing
    // after any change.
    if ((closing ? changed_ : countChanged_) && !writeHeader()) ok = false;
  }
  // The memo file is flushed whatever happened to the table.
  if (memo_ && !memo_->flush()) ok = false;
  return ok;
}

bool DbfFile::sync() {
  // Does nothing unless something was written since the last sync.
  if (!file_ || readOnly_ || !unsynced_) return true;
  if (!file_->sync()) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, file_->osError());
    return false;
  }
  unsynced_ = false;
  return true;
}

bool DbfFile::pack() {
  if (shared_) {
    raiseDb(ErrGen::ExclusiveRequired, DbErr::Exclusive, path_);
    return false;
  }
  if (!checkWritable() || !flushTail()) return false;
  const size_t rl = static_cast<size_t>(recLen_);
  // Chunks of whole records of about 1 MiB, and at least one record.
  const uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kTailBytes / rl));
  std::vector<char> buf(per * rl);
  auto readChunk = [&](uint32_t first, uint32_t count) {
    uint64_t off = static_cast<uint64_t>(hdrLen_) + uint64_t(first - 1) * rl;
    if (file_->readAt(off, buf.data(), count * rl) == count * rl) return true;
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return false;
  };
  // Find the first flagged record: a table without any is left in place.
  uint32_t firstDeleted = 0;
  // Scans chunk by chunk and stops at the first record flagged '*'.
  for (uint32_t first = 1; first <= diskCount_ && !firstDeleted; first += per) {
    uint32_t count = std::min(per, diskCount_ - first + 1);
    if (!readChunk(first, count)) return false;
    for (uint32_t i = 0; i < count && !firstDeleted; ++i)
      if (buf[i * rl] == '*') firstDeleted = first + i;
  }
  // Records are about to move, so no cached block stays valid.
  dropCache();
  // With nothing to remove, only the header is rewritten, which also trims anything past the
  // records.
  if (!firstDeleted) {
    changed_ = true;
    return writeHeader();
  }

  // Copy the header area and the kept records into a new file beside the table.
  const std::string tmp = path_ + ".tmp";
  int os = 0;
  auto out = fs_->open(tmp, OpenMode::CreateTruncate, true, os);
  if (!out) {
    raiseDb(ErrGen::Create, DbErr::CreateTable, tmp, os);
    return false;
  }
  // A write error is raised here, while read errors were raised already by their callers. Either
  // way the side file is closed and removed, and the table is left as it was.
  auto fail = [&](bool reading) {
    if (!reading) raiseDb(ErrGen::Write, DbErr::Write, tmp, out->osError());
    out.reset();
    fs_->remove(tmp);
    return false;
  };
  // The whole header area is copied so the descriptors carry over; only its first 32 bytes get the
  // new count and date.
  std::vector<char> head(static_cast<size_t>(hdrLen_));
  if (file_->readAt(0, head.data(), head.size()) != head.size()) {
    raiseDb(ErrGen::Read, DbErr::Read, path_, file_->osError());
    return fail(true);
  }
  uint32_t kept = 0;
  uint64_t dst = static_cast<uint64_t>(hdrLen_);
  for (uint32_t first = 1; first <= diskCount_; first += per) {
    uint32_t count = std::min(per, diskCount_ - first + 1);
    if (!readChunk(first, count)) return fail(true);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (buf[i * rl] == '*') continue;
      // Kept records are packed to the front of the chunk in place; n never passes i, so memmove
      // is enough.
      if (n != i) std::memmove(&buf[n * rl], &buf[i * rl], rl);
      ++n;
    }
    if (n && out->writeAt(dst, buf.data(), n * rl) != n * rl) return fail(false);
    dst += uint64_t(n) * rl;
    kept += n;
  }
  unsigned char newHeader[32];
  std::memcpy(newHeader, header_, 32);
  stampDate(newHeader);
  putLe32(newHeader + 4, kept);
  std::memcpy(head.data(), newHeader, 32);
  const char eof = 0x1A;
  // The 0x1A goes right after the last kept record, and the truncate drops anything beyond it.
  if (out->writeAt(0, head.data(), head.size()) != head.size() || out->writeAt(dst, &eof, 1) != 1 ||
      !out->truncate(dst + 1))
    return fail(false);
  // On the disk before it takes the table's name: a power cut after the
  // rename must not find an empty file there.
  if (!out->sync()) return fail(false);
  // A failed rename is reported as access denied.
  if (!fs_->rename(tmp, path_)) {
    raiseDb(ErrGen::Write, DbErr::Write, path_, OsErr::AccessDenied);
    return fail(true);
  }
  std::string dir, file;
  splitPath(path_, dir, file);
  // Syncs the folder so the rename itself reaches the disk.
  fs_->syncDir(dir);
  // The new file is ours and locked; the old one goes with its handle.
  file_ = std::move(out);
  // The in-memory header and counts now describe the packed file, with nothing left to write or
  // sync.
  std::memcpy(header_, newHeader, 32);
  diskCount_ = recCount_ = kept;
  changed_ = countChanged_ = unsynced_ = false;
  return true;
}

bool DbfFile::zap() {
  if (shared_) {
    raiseDb(ErrGen::ExclusiveRequired, DbErr::Exclusive, path_);
    return false;
  }
  if (!checkWritable()) return false;
  // Pending appends and cached records are discarded. writeHeader then cuts the file to the header
  // plus the 0x1A byte, because the file runs past zero records.
  tail_.clear();
  dropCache();
  diskCount_ = recCount_ = 0;
  changed_ = true;
  if (!writeHeader()) return false;
  // The memo file is created anew empty and reopened; if either step fails the table is left
  // without an open memo file.
  if (memo_) {
    std::string mp = memo_->path();
    memo_.reset();
    if (!MemoFile::create(*fs_, mp)) return false;
    memo_ = MemoFile::open(*fs_, mp, false);
    if (!memo_) return false;
  }
  return true;
}

}  // namespace zol
