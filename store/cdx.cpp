/*
 * Reads and changes compound index files: a structure tag lists the other tags by name and header
 * offset, and each tag is a B-tree of fixed-length keys with record numbers. CdxFile owns the
 * file, a page cache whose pointers last until trimCache empties it, a list of dirty pages that
 * flush writes in offset order, a free-page chain whose head sits in page 0, and cached key counts
 * per interior page. CdxTag descends, inserts, removes, splits and merges pages through that cache
 * and bumps its version on every change. CdxCursor walks the leaves by their sibling links and
 * finds its entry again when the version has moved. Edits, searches, counts and cursor moves start
 * with trimCache, so page pointers must not be kept across them; check() walks everything and
 * reports instead of raising errors.
 */
#include "store/cdx.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/error_event.h"
#include "store/data_lock.h"
#include "store/dbf_types.h"

namespace zol {

using namespace cdxpage;

namespace {

// Bound on tree depth for every descent and walk, so a loop of page pointers in a damaged file
// ends in a corruption error rather than running forever.
constexpr int kMaxDepth = 32;
constexpr uint32_t kFirstTreePage = 1024;  // offsets 0 and 512 hold the structure tag's header

// Orders entries by key bytes, then by record number, so equal keys sort by ascending record; the
// sign follows memcmp.
int compareEntry(const uint8_t* k, uint32_t r, const uint8_t* key, uint32_t rec, int kl) {
  int c = std::memcmp(k, key, static_cast<size_t>(kl));
  if (c) return c;
  return r < rec ? -1 : r > rec ? 1 : 0;
}

// First index in a decoded node whose entry is >= the search (prefix of `len`
// bytes, then the record number when `useRec`).
int lowerBound(const Node& n, int kl, const uint8_t* key, size_t len, uint32_t rec, bool useRec) {
  // With len 0 every key compares equal, so the result is 0, or with useRec the first entry whose
  // record number is not below rec.
  int lo = 0, hi = n.n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const uint8_t* k = n.key(mid, kl);
    int c = len ? std::memcmp(k, key, len) : 0;
    // Only a strictly smaller record number counts as smaller, so an entry with the same key and
    // record stops the search on itself.
    if (c == 0 && useRec) c = n.recs[static_cast<size_t>(mid)] < rec ? -1 : 0;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Length of the common prefix of a[0..len) and b[0..len), known to be at least `from`.
size_t commonPrefix(const uint8_t* a, const uint8_t* b, size_t from, size_t len) {
  // Starting at `from` skips the bytes the caller already knows to match.
  size_t d = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (uint64_t x, y; d + 8 <= len; d += 8) {
      std::memcpy(&x, a + d, 8);
      std::memcpy(&y, b + d, 8);
      // Little-endian loads put byte k of the block in bits 8k to 8k+7, so the lowest set bit of
      // x^y marks the first differing byte: a first difference at byte 2 gives countr_zero between
      // 16 and 23, and /8 gives 2.
      if (x != y) return d + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (d < len && a[d] == b[d]) ++d;
  return d;
}

// Asks for every line of a page at once: a search or a decode then waits for
// memory once rather than line after line.
inline void prefetchPage(const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
  // Steps of 64 bytes, a common cache-line size, cover the whole page.
  for (uint32_t i = 0; i < kPage; i += 64) __builtin_prefetch(p + i);
#else
  (void)p;
#endif
}

// Page offsets in messages: 1024 reads "0x400".
std::string hexOffset(uint32_t off) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", off);
  return buf;
}

}  // namespace

// Tag names are compared in this form: ASCII letters upper-cased, trailing blanks cut, at most 10
// characters, and blanks cut again since the cut can expose some. "ent01" gives "ENT01";
// "abcdefghi xyz" is cut to "ABCDEFGHI " and ends as "ABCDEFGHI". Leading blanks stay.
std::string cdxTagName(std::string_view orderName) {
  std::string r(orderName);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  while (!r.empty() && r.back() == ' ') r.pop_back();
  if (r.size() > 10) r.resize(10);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// ---------------------------------------------------------------- CdxFile

CdxFile::CdxFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

// A writable file writes its remaining dirty pages on close; failures are raised through ioError
// as in any flush, and nothing is synced to the disk here.
CdxFile::~CdxFile() {
  if (file_ && !readOnly_) flush();
}

// The open is tried again for as long as raiseDb returns true; then the size and the structure tag
// are checked and every tag listed is registered. Null after any failure, with the error already
// raised.
std::unique_ptr<CdxFile> CdxFile::open(FileSystem& fs, const std::string& path, bool readOnly, bool exclusive) {
  std::unique_ptr<File> f;
  for (;;) {
    int os = 0;
    f = fs.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite, exclusive, os);
    if (f) break;
    if (!raiseDb(ErrGen::Open, DbErr::OpenIndex, path, os, true, true)) return nullptr;
  }
  std::unique_ptr<CdxFile> cf(new CdxFile(fs, path));
  cf->file_ = std::move(f);
  cf->readOnly_ = readOnly;
  cf->size_ = cf->file_->size();
  // A file no bigger than the two header pages has no room for a root page, so it cannot be a
  // valid index.
  if (cf->size_ <= 2 * kPage) {
    cf->corrupt("index file of " + std::to_string(cf->size_) + " bytes");
    return nullptr;
  }
  if (!cf->readTags()) return nullptr;
  return cf;
}

// Makes a file holding only the structure tag: its two-page header at offsets 0 and kPage and an
// empty root leaf at kFirstTreePage, three pages in all, written out before returning.
std::unique_ptr<CdxFile> CdxFile::create(FileSystem& fs, const std::string& path, bool exclusive) {
  std::unique_ptr<File> f;
  for (;;) {
    int os = 0;
    f = fs.open(path, OpenMode::CreateTruncate, exclusive, os);
    if (f) break;
    if (!raiseDb(ErrGen::Create, DbErr::CreateIndex, path, os, true, false)) return nullptr;
  }
  std::unique_ptr<CdxFile> cf(new CdxFile(fs, path));
  cf->file_ = std::move(f);
  TagHeader h;
  h.root = kFirstTreePage;
  // Key length 10 matches the longest name cdxTagName keeps.
  h.keyLen = 10;
  h.options = CdxOption::Structure | CdxOption::Compound | CdxOption::Compact;
  uint8_t hdr[2 * kPage];
  encodeTagHeader(h, hdr);
  // The header bytes go to pages 0 and kPage; the root page is filled by encodeLeaf below. All
  // three are marked dirty so the flush writes them.
  for (uint32_t off : {0u, kPage, kFirstTreePage}) {
    CachedPage& cp = *cf->slot(off, true);
    cf->markDirty(cp, off);
    if (off < kFirstTreePage) std::memcpy(cp.b.data(), hdr + off, kPage);
  }
  Node empty;
  // The lone root leaf has no neighbours; kNone in both links ends every leaf-chain walk.
  encodeLeaf(empty, 0, 0, 10, ' ', kAttrRoot | kAttrLeaf, kNone, kNone, cf->slot(kFirstTreePage, false)->b.data());
  cf->size_ = kFirstTreePage + kPage;
  cf->structure_.reset(new CdxTag(cf.get(), 0, h, ""));
  if (!cf->flush()) {
    cf->file_.reset();  // nothing more to write
    return nullptr;
  }
  return cf;
}

// Sets the suspect mark that start-up reads before rebuilding the index files, then raises the
// corruption error; it always returns false so callers can return its result.
bool CdxFile::corrupt(const std::string& what) {
  markIndexesSuspect();
  ErrorEvent e;
  e.genCode = ErrGen::Corruption;
  e.subsystem = "DBFCDX";
  e.subCode = 1012;
  e.description = "Corruption detected";
  e.fileName = path_;
  e.operation = "INDEX";
  e.args.push_back(what);
  e.canDefault = true;
  raiseError(e);
  return false;
}

// Only a failed write marks the indexes suspect, since a failed read leaves the file as it was.
// The offset in the message is the page where the read or write began.
bool CdxFile::ioError(bool write, uint64_t offset) {
  if (write) markIndexesSuspect();
  ErrorEvent e;
  e.genCode = write ? ErrGen::Write : ErrGen::Read;
  e.subsystem = "DBFCDX";
  e.subCode = write ? 1011 : 1010;
  e.description = write ? "Write error" : "Read error";
  e.fileName = path_;
  e.operation = "INDEX";
  e.osCode = file_ ? file_->osError() : 0;
  e.args.push_back("offset " + std::to_string(offset));
  e.canDefault = true;
  raiseError(e);
  return false;
}

// Valid means page-aligned with the whole page inside the known size: in a three-page file offset
// 2*kPage passes and 3*kPage does not.
bool CdxFile::validOffset(uint32_t off) const {
  return off % kPage == 0 && static_cast<uint64_t>(off) + kPage <= size_;
}

// Returns the cached bytes of the page at `off`, reading it on a miss; forWrite also queues it for
// the next flush. The pointer lasts until trimCache empties the cache. Null once an error has been
// raised.
uint8_t* CdxFile::page(uint32_t off, bool forWrite) {
  if (forWrite && readOnly_) {
    ErrorEvent e;
    e.genCode = ErrGen::Readonly;
    e.subsystem = "DBFCDX";
    e.subCode = 1025;
    e.description = "Write not allowed";
    e.fileName = path_;
    e.operation = "INDEX";
    raiseError(e);
    return nullptr;
  }
  CachedPage* cp = slot(off, false);
  if (!cp) {
    if (!validOffset(off)) {
      corrupt("page offset " + hexOffset(off) + " outside the file");
      return nullptr;
    }
    // Reading into a local buffer first means a failed read leaves no zero-filled slot that later
    // calls would take for the page.
    uint8_t fresh[kPage];
    if (file_->readAt(off, fresh, kPage) != kPage) {
      ioError(false, off);
      return nullptr;
    }
    cp = slot(off, true);
    std::memcpy(cp->b.data(), fresh, kPage);
  }
  if (forWrite) markDirty(*cp, off);
  return cp->b.data();
}

// Slots are indexed by page number and point into arena chunks that never move, so slot pointers
// stay good while the arena grows. A miss without `create` returns null and reads nothing.
CdxFile::CachedPage* CdxFile::slot(uint32_t off, bool create) {
  size_t i = off / kPage;
  if (i >= slots_.size()) {
    if (!create) return nullptr;
    slots_.resize(i + 1);
  }
  if (!slots_[i] && create) {
    // A new chunk is added only when every page of the existing chunks has been handed out; after
    // trimCache the old chunks are handed out again from the start.
    if (cached_ == arena_.size() * kArenaChunk) arena_.emplace_back(new CachedPage[kArenaChunk]());
    CachedPage* cp = &arena_[cached_ / kArenaChunk][cached_ % kArenaChunk];
    ++cached_;
    // Reused arena pages still hold older bytes and flags, so every new slot starts zeroed and
    // clean.
    cp->b.fill(0);
    cp->dirty = false;
    slots_[i] = cp;
  }
  return slots_[i];
}

// The dirty flag keeps repeated writes to one page from listing it again before the next flush.
void CdxFile::markDirty(CachedPage& cp, uint32_t off) {
  if (cp.dirty) return;
  cp.dirty = true;
  dirty_.push_back(off);
}

// Writes the dirty pages in offset order, then flushes the file's own buffers; reaching the disk
// is left to sync().
bool CdxFile::flush() {
  if (!file_ || readOnly_) return true;
  if (dirty_.empty()) return true;
  if (beforePageWrites_) beforePageWrites_();
  // From here the disk may lag behind the file, so sync() has work to do.
  unsynced_ = true;
  std::sort(dirty_.begin(), dirty_.end());
  // Sorting and dropping duplicates lets neighbouring pages join into one write.
  dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
  std::vector<uint8_t> buf;
  size_t i = 0;
  bool ok = true;
  while (i < dirty_.size()) {
    // Consecutive pages go out in one write.
    size_t j = i;
    buf.clear();
    // A run ends at a gap or after 128 pages: dirty offsets k, k+kPage, k+2*kPage and k+5*kPage go
    // out as one three-page write and one single-page write.
    while (j < dirty_.size() && (j == i || dirty_[j] == dirty_[j - 1] + kPage) && j - i < 128) {
      const auto& b = slot(dirty_[j], false)->b;
      buf.insert(buf.end(), b.begin(), b.end());
      ++j;
    }
    if (file_->writeAt(dirty_[i], buf.data(), buf.size()) != buf.size()) {
      ok = ioError(true, dirty_[i]);
      break;
    }
    // Flags are cleared only for the pages of a write that succeeded.
    for (size_t k = i; k < j; ++k) slot(dirty_[k], false)->dirty = false;
    i = j;
  }
  // Pages not written stay dirty and listed for the next flush.
  dirty_.erase(dirty_.begin(), dirty_.begin() + static_cast<ptrdiff_t>(i));
  // After a failure the file's own flush is skipped; the pages still in dirty_ are tried by the
  // next call.
  if (ok) file_->flush();
  return ok;
}

// Syncs only when a flush has written since the last sync; a failed sync is raised as a write
// error at offset 0 and leaves unsynced_ set for a later try.
bool CdxFile::sync() {
  if (!file_ || readOnly_ || !unsynced_) return true;
  if (!file_->sync()) return ioError(true, 0);
  unsynced_ = false;
  return true;
}

// Above cacheLimit_ the whole cache is dropped at once after a flush; bumping cacheEra_ tells tags
// that decoded copies taken from it may be stale. When the flush fails nothing is dropped, so the
// cache can grow past the limit until one succeeds.
void CdxFile::trimCache() {
  if (cached_ <= cacheLimit_) return;
  if (!flush()) return;  // keep dirty pages rather than lose them
  slots_.clear();
  cached_ = 0;  // the arena's pages are handed out again
  ++cacheEra_;
}

// The free chain's head is the 32-bit value at byte 4 of page 0; 0 means an empty chain, and 0
// also comes back when page 0 cannot be read.
uint32_t CdxFile::freeHead() {
  const uint8_t* p = page(0, false);
  return p ? get32(p + 4) : 0;
}

void CdxFile::setFreeHead(uint32_t off) {
  if (uint8_t* p = page(0, true)) put32(p + 4, off);
}

// Takes the head of the free chain, or grows the file by one page when the chain is empty. The
// page comes back zeroed and already dirty; 0 after a corruption error.
uint32_t CdxFile::allocPage() {
  uint32_t head = freeHead();
  if (head) {
    if (head < kFirstTreePage || !validOffset(head)) {
      corrupt("free page " + hexOffset(head) + " outside the file");
      return 0;
    }
    uint8_t* p = page(head, true);
    if (!p) return 0;
    uint32_t next = get32(p);
    // Only a page that names itself as next is caught here; longer loops in the chain are caught
    // when the file is opened.
    if (next == head) {
      corrupt("free page chain loops at " + hexOffset(head));
      return 0;
    }
    setFreeHead(next);
    std::memset(p, 0, kPage);
    // A reused page may still have a count cached from its earlier use.
    counts_.erase(head);
    return head;
  }
  // The limit keeps every offset, plus one page, inside 32 bits.
  if (size_ + kPage > 0xFFFFF000u) {
    corrupt("index file would pass 4 GB");
    return 0;
  }
  uint32_t off = static_cast<uint32_t>(size_);
  size_ += kPage;
  CachedPage& cp = *slot(off, true);
  cp.b.fill(0);
  markDirty(cp, off);
  return off;
}

// Returns the first offset of two new zeroed, dirty pages, or 0 after the corruption error.
uint32_t CdxFile::allocHeader() {
  // A header needs two adjacent pages; it always comes from the end of the file.
  if (size_ + 2 * kPage > 0xFFFFF000u) {
    corrupt("index file would pass 4 GB");
    return 0;
  }
  uint32_t off = static_cast<uint32_t>(size_);
  size_ += 2 * kPage;
  for (uint32_t o : {off, off + kPage}) {
    CachedPage& cp = *slot(o, true);
    cp.b.fill(0);
    markDirty(cp, o);
  }
  return off;
}

// Puts the page at the head of the free chain: its first four bytes hold the old head and page 0
// then points at it. The page is zeroed and its cached count dropped.
bool CdxFile::freePage(uint32_t off) {
  uint32_t head = freeHead();
  // The page is made writable before the head moves, so a failure here leaves the chain as it was.
  uint8_t* p = page(off, true);
  if (!p) return false;
  std::memset(p, 0, kPage);
  put32(p, head);
  setFreeHead(off);
  counts_.erase(off);
  return true;
}

// Reads the structure tag and every tag it lists; each offset is checked before it is used, so a
// damaged file stops with a corruption error rather than a read outside the file.
bool CdxFile::readTags() {
  uint8_t hdr[2 * kPage];
  for (uint32_t off : {0u, kPage}) {
    const uint8_t* p = page(off, false);
    if (!p) return false;
    std::memcpy(hdr + off, p, kPage);
  }
  TagHeader h;
  if (const char* err = decodeTagHeader(hdr, h)) return corrupt(std::string("structure tag: ") + err);
  if (h.root < kFirstTreePage || !validOffset(h.root)) return corrupt("structure tag root outside the file");
  structure_.reset(new CdxTag(this, 0, h, ""));

  // A loop or a page outside the file in the free chain would hand out live pages later.
  {
    std::unordered_set<uint32_t> seen;
    // `seen` catches a chain that comes back to a page already passed, so each page is visited
    // once.
    uint32_t f = h.freeHead;
    while (f) {
      if (f < kFirstTreePage || !validOffset(f) || !seen.insert(f).second)
        return corrupt("free page chain broken at " + hexOffset(f));
      const uint8_t* p = page(f, false);
      if (!p) return false;
      f = get32(p);
    }
  }

  CdxCursor c(*structure_);
  for (bool ok = c.first(); ok; ok = c.next()) {
    // The key is kept as stored, padding included, because removeTag must delete this exact entry;
    // the copy in `name` is trimmed and normalised for lookups.
    std::string stored(c.key());
    std::string name = stored;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    name = cdxTagName(name);
    uint32_t off = c.recno();
    // The record number of a structure entry is the offset of that tag's two-page header, so both
    // pages must lie inside the file.
    if (off < kFirstTreePage || !validOffset(off) || !validOffset(off + kPage))
      return corrupt("header of tag " + name + " outside the file");
    for (uint32_t o : {0u, kPage}) {
      const uint8_t* p = page(off + o, false);
      if (!p) return false;
      std::memcpy(hdr + o, p, kPage);
    }
    TagHeader th;
    if (const char* err = decodeTagHeader(hdr, th)) return corrupt("tag " + name + ": " + err);
    if (th.root < kFirstTreePage || !validOffset(th.root)) return corrupt("root of tag " + name + " outside the file");
    // Tags read from a file are registered as character keys; the key type sets the pad byte used
    // when their keys are decoded.
    registerTag(off, th, name, KeyType::Character)->structKey_ = stored;
  }
  // True once the walk has passed every entry; false when it stopped on an error, which has been
  // raised already.
  return !c.failed();
}

// The file owns each tag; the returned pointer stays good until removeTag erases it.
CdxTag* CdxFile::registerTag(uint32_t header, const TagHeader& h, const std::string& name, KeyType type) {
  tags_.emplace_back(new CdxTag(this, header, h, name));
  tags_.back()->setKeyType(type);
  return tags_.back().get();
}

// Both sides go through cdxTagName, so lookups ignore case and trailing blanks; -1 when no tag
// matches.
int CdxFile::tagIndex(std::string_view name) const {
  std::string n = cdxTagName(name);
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i]->name() == n) return static_cast<int>(i);
  return -1;
}

CdxTag* CdxFile::findTag(std::string_view name) {
  int i = tagIndex(name);
  return i < 0 ? nullptr : tags_[static_cast<size_t>(i)].get();
}

// The tag leaves the structure tag first, and its pages are freed only afterwards, only when its
// tree could be walked whole.
bool CdxFile::removeTag(std::string_view name) {
  trimCache();
  int i = tagIndex(name);
  if (i < 0) return false;
  CdxTag& t = *tags_[static_cast<size_t>(i)];
  // Unchanged means no structure entry has this stored name and header offset.
  CdxTag::Edit e = structure_->remove(t.structKey_, t.headerOffset());
  if (e == CdxTag::Edit::Failed) return false;
  // Freeing pages the structure tag still points to would damage the file.
  if (e == CdxTag::Edit::Unchanged) return corrupt("tag " + t.name() + " missing from the structure tag");
  std::vector<uint32_t> pages;
  // A damaged tree leaks its pages rather than risk freeing live ones twice.
  bool whole = t.collectPages(pages);
  if (whole) {
    for (uint32_t p : pages)
      if (!freePage(p)) return false;
    if (!freePage(t.headerOffset()) || !freePage(t.headerOffset() + kPage)) return false;
  }
  // The CdxTag is destroyed here; pointers and cursors to it must not be used afterwards.
  tags_.erase(tags_.begin() + i);
  return true;
}

// ---------------------------------------------------------------- CdxTag

CdxTag::CdxTag(CdxFile* file, uint32_t header, const TagHeader& h, std::string name)
    : file_(file),
      header_(header),
      root_(h.root),
      name_(std::move(name)),
      keyExpr_(h.keyExpr),
      forExpr_(h.forExpr),
      keyLen_(h.keyLen),
      options_(h.options),
      descending_(h.descending),
      caseFolded_(h.caseFolded) {}

// A new key type changes the pad byte, so bumping version_ throws away the insert's decoded leaf
// and makes open cursors find their place again.
void CdxTag::setKeyType(KeyType t) {
  type_ = t;
  pad_ = keyPadByte(t);
  ++version_;
}

// Decodes a whole tree page into `node` and records its offset; offsets inside the header are
// refused before any read.
bool CdxTag::loadNode(uint32_t off, Node& node) {
  if (off < kFirstTreePage) return file_->corrupt("tree page " + hexOffset(off) + " inside the header");
  const uint8_t* p = file_->page(off, false);
  if (!p) return false;
  if (const char* err = decodeNode(p, keyLen_, pad_, node))
    return file_->corrupt(std::string(err) + " at " + hexOffset(off) + " in tag " + name_);
  node.off = off;
  return true;
}

// Writes entries [from, to) of `node` into the page at `off` with the given attribute and links.
// An interior page is assumed to fit; a leaf that does not fit is reported as corruption.
bool CdxTag::storeNode(const Node& node, int from, int to, uint16_t attr, uint32_t left, uint32_t right,
                       uint32_t off) {
  uint8_t* p = file_->page(off, true);
  if (!p) return false;
  if (attr & kAttrLeaf) {
    if (!encodeLeaf(node, from, to, keyLen_, pad_, attr, left, right, p))
      return file_->corrupt("leaf overflow while writing " + hexOffset(off));
  } else {
    encodeInterior(node, from, to, keyLen_, attr, left, right, p);
  }
  return true;
}

// The root offset is the first 32 bits of the tag's header page.
bool CdxTag::setRoot(uint32_t off) {
  uint8_t* p = file_->page(header_, true);
  if (!p) return false;
  put32(p, off);
  root_ = off;
  return true;
}

// A tree page's left link is at byte 4 and its right link at byte 8, after the 16-bit attribute
// and the 16-bit key count.
bool CdxTag::setLeftLink(uint32_t pageOff, uint32_t left) {
  uint8_t* p = file_->page(pageOff, true);
  if (!p) return false;
  put32(p + 4, left);
  return true;
}

// Checks a page cheaply without decoding it: its attribute bits and, for an interior page, a key
// count from 1 to maxInteriorKeys. A leaf is returned as it is, and `keys` is set only for
// interior pages.
const uint8_t* CdxTag::treePage(uint32_t off, bool& leaf, int& keys) {
  if (off < kFirstTreePage) {
    file_->corrupt("tree page " + hexOffset(off) + " inside the header");
    return nullptr;
  }
  const uint8_t* p = file_->page(off, false);
  if (!p) return nullptr;
  prefetchPage(p);
  uint16_t attr = get16(p);
  if (attr > kAttrKnown) {
    file_->corrupt("bad page attribute at " + hexOffset(off));
    return nullptr;
  }
  leaf = attr & kAttrLeaf;
  if (leaf) return p;
  keys = get16(p + 2);
  if (keys == 0 || keys > maxInteriorKeys(keyLen_)) {
    file_->corrupt("bad key count in interior page " + hexOffset(off));
    return nullptr;
  }
  return p;
}

// Follows separators from the root to the leaf for the search, recording each interior page and
// the entry taken in `path`. A separator is the largest entry of its child, so the first separator
// at or above the search picks the child.
bool CdxTag::descend(const uint8_t* key, size_t len, uint32_t rec, bool useRec, std::vector<Step>& path,
                     uint32_t& leaf) {
  path.clear();
  uint32_t off = root_;
  const int esize = keyLen_ + 8;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    bool isLeaf = false;
    int n = 0;
    const uint8_t* p = treePage(off, isLeaf, n);
    if (!p) return false;
    if (isLeaf) {
      leaf = off;
      return true;
    }
    int lo = 0, hi = n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      const uint8_t* e = p + kInteriorHeader + mid * esize;
      int c = len ? std::memcmp(e, key, len) : 0;
      if (c == 0 && useRec) c = getBE32(e + keyLen_) < rec ? -1 : 0;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // A search above every separator goes to the last child: new largest keys land in the
    // rightmost leaf, and the caller raises the separators afterwards.
    int idx = lo == n ? n - 1 : lo;
    path.push_back({off, idx});
    // An interior entry is the key, a big-endian 32-bit record number and a big-endian 32-bit
    // child offset: with keyLen_ 10, entry 2 starts at kInteriorHeader + 36 and its child pointer
    // at kInteriorHeader + 50.
    off = getBE32(p + kInteriorHeader + idx * esize + keyLen_ + 4);
  }
  return file_->corrupt("tree of tag " + name_ + " deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Takes the first or last child at every level to reach the leftmost or rightmost leaf, without a
// search and without recording a path.
bool CdxTag::descendEdge(bool last, uint32_t& leaf) {
  uint32_t off = root_;
  const int esize = keyLen_ + 8;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    bool isLeaf = false;
    int n = 0;
    const uint8_t* p = treePage(off, isLeaf, n);
    if (!p) return false;
    if (isLeaf) {
      leaf = off;
      return true;
    }
    int idx = last ? n - 1 : 0;
    off = getBE32(p + kInteriorHeader + idx * esize + keyLen_ + 4);
  }
  return file_->corrupt("tree of tag " + name_ + " deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Writes key and rec as the separator taken at each level above `level`, going up. It stops at the
// first parent where that entry is not the last, because the separators higher up name that
// parent's largest entry, which did not change.
bool CdxTag::fixSeparators(const std::vector<Step>& path, size_t level, const uint8_t* key, uint32_t rec) {
  const int esize = keyLen_ + 8;
  for (size_t i = level; i-- > 0;) {
    uint8_t* p = file_->page(path[i].off, true);
    if (!p) return false;
    uint8_t* e = p + kInteriorHeader + path[i].idx * esize;
    std::memcpy(e, key, static_cast<size_t>(keyLen_));
    putBE32(e + keyLen_, rec);
    if (path[i].idx != get16(p + 2) - 1) break;  // the parent's largest key stays
  }
  return true;
}

// Keeps cached subtree counts in step with one insert or delete: each page on the path and the
// leaf gain `delta`, a negative one wrapping through uint64_t as a subtraction. Counts not cached
// stay unknown.
void CdxTag::adjustCounts(const std::vector<Step>& path, uint32_t leaf, int delta) {
  auto& counts = file_->counts_;
  for (const Step& s : path) {
    auto it = counts.find(s.off);
    if (it != counts.end()) it->second += static_cast<uint64_t>(static_cast<int64_t>(delta));
  }
  auto it = counts.find(leaf);
  if (it != counts.end()) it->second += static_cast<uint64_t>(static_cast<int64_t>(delta));
}

// `node` (at depth `level`: the child of path[level-1], or the root) holds
// more than one page can; write it as several pages and link them in.
bool CdxTag::insertPieces(std::vector<Step>& path, size_t level, Node& node, bool appendSplit) {
  const int kl = keyLen_;
  const int n = node.n;
  // `cuts` holds the first entry index of each piece; n is appended below as the end of the last
  // piece.
  std::vector<int> cuts{0};
  if (node.leaf()) {
    // Per-entry sizes when a key follows its neighbour, and when it starts a page.
    std::vector<int> withPrev(static_cast<size_t>(n)), alone(static_cast<size_t>(n));
    // preMax[i] is the largest record number among the first i entries and sufMax[i] among entries
    // i onward, because leafFormat sizes every entry of a page from the page's largest record
    // number.
    std::vector<uint32_t> preMax(static_cast<size_t>(n) + 1, 0), sufMax(static_cast<size_t>(n) + 1, 0);
    int prevTrail = 0;
    for (int i = 0; i < n; ++i) {
      int t = trailCount(node.key(i, kl), kl, pad_);
      int d = i ? dupCount(node.key(i - 1, kl), prevTrail, node.key(i, kl), t, kl) : 0;
      // Key bytes a compressed leaf stores: the key minus the bytes repeated from the previous key
      // and the trailing pad bytes. The first key of a page has no previous key, so `alone` drops
      // only the pad.
      withPrev[static_cast<size_t>(i)] = kl - d - t;
      alone[static_cast<size_t>(i)] = kl - t;
      prevTrail = t;
      preMax[static_cast<size_t>(i) + 1] = std::max(preMax[static_cast<size_t>(i)], node.recs[static_cast<size_t>(i)]);
    }
    for (int i = n - 1; i >= 0; --i)
      sufMax[static_cast<size_t>(i)] = std::max(sufMax[static_cast<size_t>(i) + 1], node.recs[static_cast<size_t>(i)]);
    std::vector<long> sumWithPrev(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) sumWithPrev[static_cast<size_t>(i) + 1] = sumWithPrev[static_cast<size_t>(i)] + withPrev[static_cast<size_t>(i)];
    int best = -1;
    long bestDiff = 0;
    for (int s = 1; s < n; ++s) {
      // Bytes of the left piece [0, s): s fixed parts, the first key alone, the rest after their
      // predecessors. Were leafFormat to give 4 bytes, keys storing 10, 6 and 4 bytes would need
      // 3*4 + 10 + 6 + 4 = 32.
      long left = static_cast<long>(s) * leafFormat(kl, preMax[static_cast<size_t>(s)]).bytes + alone[0] +
                  (sumWithPrev[static_cast<size_t>(s)] - sumWithPrev[1]);
      long right = static_cast<long>(n - s) * leafFormat(kl, sufMax[static_cast<size_t>(s)]).bytes +
                   alone[static_cast<size_t>(s)] + (sumWithPrev[static_cast<size_t>(n)] - sumWithPrev[static_cast<size_t>(s) + 1]);
      // Only cuts where both pieces fit are candidates; the first one found is kept until a better
      // one turns up.
      if (left > kLeafRoom || right > kLeafRoom) continue;
      long diff = std::labs(left - right);
      // Appending at the end of the tag keeps the left page full: keys that
      // arrive in order then fill pages instead of leaving them half empty.
      if (best < 0 || (appendSplit ? s > best : diff < bestDiff)) {
        best = s;
        bestDiff = diff;
      }
    }
    // No single cut fits both halves, so pieces are filled greedily, each taking entries while
    // leafBytes stays within kLeafRoom; three or more pages can result.
    if (best > 0) {
      cuts.push_back(best);
    } else {
      int start = 0;
      while (start < n) {
        int end = start + 1;
        while (end < n && leafBytes(node, start, end + 1, kl, pad_) <= kLeafRoom) ++end;
        if (end < n) cuts.push_back(end);
        start = end;
      }
    }
  } else {
    // Usually one entry too many; a leaf split into three can add two.
    const int maxK = maxInteriorKeys(kl);
    // At least two pieces, and enough that none exceeds maxInteriorKeys: n = 2*maxK + 1 gives
    // three.
    const int pieces = std::max(2, (n + maxK - 1) / maxK);
    // Appending fills the leading pieces to maxK; otherwise entries are shared evenly, so n = 7 in
    // two pieces cuts at 3.
    for (int j = 1; j < pieces; ++j) cuts.push_back(appendSplit ? j * maxK : static_cast<int>(static_cast<long>(n) * j / pieces));
  }
  const size_t pieces = cuts.size();
  cuts.push_back(n);

  std::vector<uint32_t> offs(pieces);
  // The first piece keeps the node's own page, so the parent's pointer to it stays right; the
  // others take new pages.
  offs[0] = node.off;
  for (size_t j = 1; j < pieces; ++j)
    if (!(offs[j] = file_->allocPage())) return false;
  // No piece is the root; when the node was the root a new root is built above the pieces.
  const uint16_t attr = node.attr & ~kAttrRoot;
  const uint32_t oldRight = node.right;
  for (size_t j = 0; j < pieces; ++j) {
    uint32_t left = j == 0 ? node.left : offs[j - 1];
    uint32_t right = j + 1 < pieces ? offs[j + 1] : oldRight;
    if (!storeNode(node, cuts[j], cuts[j + 1], attr, left, right, offs[j])) return false;
    // Each piece's key count has changed, so any cached count for its page is dropped.
    file_->counts_.erase(offs[j]);
  }
  // The old right neighbour now follows the last piece.
  if (oldRight != kNone && !setLeftLink(oldRight, offs.back())) return false;

  // The split node was the root: the new root holds one separator per piece, the last entry of
  // each.
  if (level == 0) {
    uint32_t r = file_->allocPage();
    if (!r) return false;
    Node root;
    root.attr = kAttrRoot;
    root.off = r;
    for (size_t j = 0; j < pieces; ++j) {
      int last = cuts[j + 1] - 1;
      root.insert(root.n, node.key(last, kl), node.recs[static_cast<size_t>(last)], offs[j], kl);
    }
    // Long keys leave room for only two entries in an interior page.
    if (root.n > maxInteriorKeys(kl)) return insertPieces(path, 0, root, appendSplit);
    if (!storeNode(root, 0, root.n, kAttrRoot, kNone, kNone, r)) return false;
    return setRoot(r);
  }

  // The first piece keeps the parent entry that pointed to the node, its separator lowered to that
  // piece's last entry; each further piece gets a new entry right after it.
  Step ps = path[level - 1];
  Node parent;
  if (!loadNode(ps.off, parent)) return false;
  // The parent must still be interior and hold the entry the path took; anything else means the
  // tree is not the one descend saw.
  if (parent.leaf() || ps.idx >= parent.n) return file_->corrupt("tree changed under a split in tag " + name_);
  int firstLast = cuts[1] - 1;
  std::memcpy(parent.key(ps.idx, kl), node.key(firstLast, kl), static_cast<size_t>(kl));
  parent.recs[static_cast<size_t>(ps.idx)] = node.recs[static_cast<size_t>(firstLast)];
  for (size_t j = 1; j < pieces; ++j) {
    int last = cuts[j + 1] - 1;
    parent.insert(ps.idx + static_cast<int>(j), node.key(last, kl), node.recs[static_cast<size_t>(last)], offs[j], kl);
  }
  // When the new entries end the parent its largest key may have risen, so the separators above
  // follow; an overflowing parent is split in turn, in append mode only at the right edge of its
  // level.
  bool atEnd = ps.idx + static_cast<int>(pieces) - 1 == parent.n - 1;
  if (parent.n > maxInteriorKeys(kl)) return insertPieces(path, level - 1, parent, atEnd && parent.right == kNone);
  if (!storeNode(parent, 0, parent.n, parent.attr, parent.left, parent.right, parent.off)) return false;
  if (atEnd) return fixSeparators(path, level - 1, parent.key(parent.n - 1, kl), parent.recs.back());
  return true;
}

// Adds (keyText, recno). Unchanged when that exact entry exists, or, in a unique tag, when any
// entry has the same key; Failed on a key of the wrong length or after a raised error.
CdxTag::Edit CdxTag::insert(std::string_view keyText, uint32_t recno) {
  file_->trimCache();
  if (keyText.size() != static_cast<size_t>(keyLen_)) return Edit::Failed;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(keyText.data());
  if (unique()) {
    CdxCursor c(*this);
    // seek compares the full key here, so finding an equal key means the unique key is taken,
    // whatever its record number.
    if (c.seek(keyText) && c.key() == keyText) return Edit::Unchanged;
    if (c.failed()) return Edit::Failed;
  }
  uint32_t leafOff = 0;
  if (!descend(key, static_cast<size_t>(keyLen_), recno, true, path_, leafOff)) return Edit::Failed;
  Node& leaf = scratch_;
  // Inserts in a row often land in the same leaf (rising dates): its decoded
  // form is kept from the last insert while nothing has changed the tag or
  // emptied the page cache since.
  const bool kept = leaf.off == leafOff && scratchVersion_ == version_ && scratchCacheEra_ == file_->cacheEra_;
  // scratch_ is marked stale before any step can fail, and marked current again only on the paths
  // that leave it matching the page.
  scratchVersion_ = ~uint64_t{0};
  if (!kept && !loadNode(leafOff, leaf)) return Edit::Failed;
  int pos = lowerBound(leaf, keyLen_, key, static_cast<size_t>(keyLen_), recno, true);
  // The exact entry, key and record, is already there: nothing changes and scratch_ still matches
  // the page.
  if (pos < leaf.n && compareEntry(leaf.key(pos, keyLen_), leaf.recs[static_cast<size_t>(pos)], key, recno, keyLen_) == 0) {
    scratchVersion_ = version_;
    scratchCacheEra_ = file_->cacheEra_;
    return Edit::Unchanged;
  }
  if (!file_->page(leafOff, true)) return Edit::Failed;  // read-only files stop here, untouched
  leaf.insert(pos, key, recno, 0, keyLen_);
  // The tag changes from here on: open cursors will find their place again.
  ++version_;
  adjustCounts(path_, leafOff, +1);
  // A new last entry raises the leaf's largest key, which the separators above must follow.
  bool last = pos == leaf.n - 1;
  uint8_t* p = file_->page(leafOff, true);
  if (!p) return Edit::Failed;
  // Where it fits, the entry goes into the page as it stands; else the leaf
  // is written whole, or split when it no longer fits in one page.
  uint8_t buf[kPage];
  bool fits = insertIntoLeaf(p, leaf, pos, keyLen_, pad_);
  if (fits) put16(p, leaf.attr);  // our own attribute bits on every page we change
  if (!fits && encodeLeaf(leaf, 0, leaf.n, keyLen_, pad_, leaf.attr, leaf.left, leaf.right, buf)) {
    std::memcpy(p, buf, kPage);
    fits = true;
  }
  if (fits) {
    if (last && !fixSeparators(path_, path_.size(), key, recno)) return Edit::Failed;
    scratchVersion_ = version_;
    scratchCacheEra_ = file_->cacheEra_;
    return Edit::Done;
  }
  // A split writes its own pages and separators; scratch_ stays stale because the page now holds
  // only part of it.
  if (!insertPieces(path_, path_.size(), leaf, last && leaf.right == kNone)) return Edit::Failed;
  return Edit::Done;
}

// The interior page path[level] has lost an entry (already gone from `node`,
// its decoded form); `lastGone` when it was the page's largest.
bool CdxTag::removeChild(std::vector<Step>& path, size_t level) {
  // Removes entry path[level].idx after its child page was freed or merged away, then repairs
  // upward: an emptied page is unlinked, freed and removed from its own parent, a lost largest key
  // lowers the separators above, a root left with one child gives way to it, and other pages try
  // to merge.
  Node node;
  if (!loadNode(path[level].off, node)) return false;
  int j = path[level].idx;
  if (node.leaf() || j >= node.n) return file_->corrupt("tree changed under a delete in tag " + name_);
  bool lastGone = j == node.n - 1;
  node.erase(j, keyLen_);
  file_->counts_.erase(node.off);
  if (node.n == 0) {
    if (level == 0) {
      // Every key is gone: the root becomes an empty leaf again.
      Node empty;
      // The page stays the root with the same offset, so the tag header needs no change.
      return storeNode(empty, 0, 0, kAttrRoot | kAttrLeaf, kNone, kNone, node.off);
    }
    if (node.left != kNone) {
      uint8_t* p = file_->page(node.left, true);
      if (!p) return false;
      put32(p + 8, node.right);
    }
    if (node.right != kNone && !setLeftLink(node.right, node.left)) return false;
    if (!file_->freePage(node.off)) return false;
    return removeChild(path, level - 1);
  }
  if (!storeNode(node, 0, node.n, node.attr, node.left, node.right, node.off)) return false;
  if (lastGone && !fixSeparators(path, level, node.key(node.n - 1, keyLen_), node.recs.back())) return false;
  if (level == 0) {
    // A root with one child hands the root over to it.
    for (int guard = 0; guard < kMaxDepth; ++guard) {
      const uint8_t* p = file_->page(root_, false);
      if (!p) return false;
      if ((get16(p) & kAttrLeaf) || get16(p + 2) != 1) break;
      // The single entry's child pointer sits at kInteriorHeader + keyLen_ + 4.
      uint32_t child = getBE32(p + kInteriorHeader + keyLen_ + 4);
      uint8_t* c = file_->page(child, true);
      if (!c) return false;
      put16(c, get16(c) | kAttrRoot);
      uint32_t old = root_;
      if (!setRoot(child) || !file_->freePage(old)) return false;
    }
    return true;
  }
  return mergeWithRight(path, level, node);
}

// Joins the page at depth `level` with a neighbour under the same parent when
// both fit in one page, so deletes do not leave a trail of near-empty pages.
bool CdxTag::mergeWithRight(std::vector<Step>& path, size_t level, Node& node) {
  // The root has no siblings to merge with.
  if (level == 0) return true;
  Step ps = path[level - 1];
  const uint8_t* pp = file_->page(ps.off, false);
  if (!pp) return false;
  int pn = get16(pp + 2);
  int a, b;
  // The right neighbour under the same parent is preferred, else the left one; an only child is
  // left alone.
  if (ps.idx + 1 < pn) {
    a = ps.idx;
    b = ps.idx + 1;
  } else if (ps.idx > 0) {
    a = ps.idx - 1;
    b = ps.idx;
  } else {
    return true;
  }
  const int esize = keyLen_ + 8;
  uint32_t offA = getBE32(pp + kInteriorHeader + a * esize + keyLen_ + 4);
  uint32_t offB = getBE32(pp + kInteriorHeader + b * esize + keyLen_ + 4);
  // A is the left page of the pair and B the right; whichever is `node` comes from its decoded
  // copy rather than a fresh read.
  Node& A = scratch2_;
  Node B;
  if (offA == node.off)
    A = node;
  else if (!loadNode(offA, A))
    return false;
  if (offB == node.off)
    B = node;
  else if (!loadNode(offB, B))
    return false;
  // Pages under one parent lie on one level, so both must be leaves or both interior.
  if (A.leaf() != B.leaf()) return file_->corrupt("leaf and interior pages side by side in tag " + name_);
  if (A.leaf()) {
    if (A.n + B.n == 0) return true;
    Node both = A;
    both.append(B, 0, B.n, keyLen_);
    // The merged leaf must fit in one page after compression; otherwise both pages stay as they
    // are.
    if (leafBytes(both, 0, both.n, keyLen_, pad_) > kLeafRoom) return true;
    A = std::move(both);
  } else {
    if (A.n + B.n > maxInteriorKeys(keyLen_)) return true;
    A.append(B, 0, B.n, keyLen_);
  }
  // The merged page keeps A's offset and left link and takes B's right link.
  if (!storeNode(A, 0, A.n, A.attr, A.left, B.right, offA)) return false;
  if (B.right != kNone && !setLeftLink(B.right, offA)) return false;
  // A's key count changed.
  file_->counts_.erase(offA);
  if (!file_->freePage(offB)) return false;
  // In the parent, A now ends where B ended; B's entry goes.
  uint8_t* p = file_->page(ps.off, true);
  if (!p) return false;
  std::memcpy(p + kInteriorHeader + a * esize, p + kInteriorHeader + b * esize, static_cast<size_t>(keyLen_ + 4));
  // Pointing the path at b makes removeChild drop B's parent entry and continue the repair upward,
  // including another merge at that level.
  path[level - 1].idx = b;
  // removeChild deletes entry b; restore A's child pointer, which the copy above left alone.
  return removeChild(path, level - 1);
}

// Deletes the exact entry (keyText, recno). Unchanged when it is not in the tag; Failed on a key
// of the wrong length or after a raised error.
CdxTag::Edit CdxTag::remove(std::string_view keyText, uint32_t recno) {
  file_->trimCache();
  if (keyText.size() != static_cast<size_t>(keyLen_)) return Edit::Failed;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(keyText.data());
  uint32_t leafOff = 0;
  if (!descend(key, static_cast<size_t>(keyLen_), recno, true, path_, leafOff)) return Edit::Failed;
  scratchVersion_ = ~uint64_t{0};  // scratch_ is reused below
  Node& leaf = scratch_;
  if (!loadNode(leafOff, leaf)) return Edit::Failed;
  int pos = lowerBound(leaf, keyLen_, key, static_cast<size_t>(keyLen_), recno, true);
  if (pos >= leaf.n || compareEntry(leaf.key(pos, keyLen_), leaf.recs[static_cast<size_t>(pos)], key, recno, keyLen_) != 0)
    return Edit::Unchanged;
  if (!file_->page(leafOff, true)) return Edit::Failed;
  leaf.erase(pos, keyLen_);
  ++version_;
  adjustCounts(path_, leafOff, -1);
  // An emptied leaf other than the root is unlinked from both neighbours and freed, and its parent
  // entry goes; the root leaf may stay empty.
  if (leaf.n == 0 && !path_.empty()) {
    if (leaf.left != kNone) {
      uint8_t* p = file_->page(leaf.left, true);
      if (!p) return Edit::Failed;
      put32(p + 8, leaf.right);
    }
    if (leaf.right != kNone && !setLeftLink(leaf.right, leaf.left)) return Edit::Failed;
    if (!file_->freePage(leafOff)) return Edit::Failed;
    return removeChild(path_, path_.size() - 1) ? Edit::Done : Edit::Failed;
  }
  if (!storeNode(leaf, 0, leaf.n, leaf.attr, leaf.left, leaf.right, leafOff)) return Edit::Failed;
  // Removing the leaf's last entry lowers its largest key, so the separators above drop to the new
  // last entry.
  if (pos == leaf.n && leaf.n > 0 &&
      !fixSeparators(path_, path_.size(), leaf.key(leaf.n - 1, keyLen_), leaf.recs.back()))
    return Edit::Failed;
  // Then the leaf may merge with a neighbour.
  if (!mergeWithRight(path_, path_.size(), leaf)) return Edit::Failed;
  return Edit::Done;
}

// Counts the keys under each page of `roots`, one total per root in `out`. Pages are met level by
// level: a cached count cuts a subtree short, a leaf gives its key count, and interior totals
// found here go into counts_ for later calls.
bool CdxTag::countUnder(const std::vector<uint32_t>& roots, std::vector<uint64_t>& out) {
  auto& counts = file_->counts_;
  const int esize = keyLen_ + 8;
  const int maxKeys = maxInteriorKeys(keyLen_);
  // Every page met, level after level, with the page above it; counts add up
  // into the parents from the last level back. Interior pages keep their
  // count in the file's cache; a leaf's is its key count, read again cheaply.
  struct Item {
    uint32_t off;
    int parent;
    uint64_t count;
    bool known;
  };
  std::vector<Item> items;
  items.reserve(roots.size());
  for (uint32_t off : roots) items.push_back({off, -1, 0, false});
  std::unordered_set<uint32_t> seen;  // interior pages, so a loop ends
  std::vector<size_t> toRead;
  size_t from = 0;
  for (int depth = 0; from < items.size(); ++depth) {
    if (depth > kMaxDepth) return file_->corrupt("tree of tag " + name_ + " too deep");
    const size_t to = items.size();
    // Handles one page's bytes: a leaf's count is the key count at byte 2; an interior page is
    // checked and its children queued for the next level.
    auto take = [&](size_t i, const uint8_t* p) {
      const uint32_t off = items[i].off;
      int n = get16(p + 2);
      items[i].known = true;
      if (get16(p) & kAttrLeaf) {
        items[i].count = static_cast<uint64_t>(n);
        return true;
      }
      if (n > maxKeys) return file_->corrupt("bad key count in interior page " + hexOffset(off));
      // A page met twice means the tree loops or shares a child.
      if (!seen.insert(off).second) return file_->corrupt("tree of tag " + name_ + " loops at " + hexOffset(off));
      items[i].known = false;  // summed from the children below
      for (int k = 0; k < n; ++k)
        items.push_back({getBE32(p + kInteriorHeader + k * esize + keyLen_ + 4), static_cast<int>(i), 0, false});
      return true;
    };
    // Pages in the cache (changed ones among them) are taken from there; the
    // others are read from the file, neighbours together in one read.
    toRead.clear();
    for (size_t i = from; i < to; ++i) {
      const uint32_t off = items[i].off;
      if (off < kFirstTreePage) return file_->corrupt("tree page " + hexOffset(off) + " inside the header");
      auto it = counts.find(off);
      if (it != counts.end()) {
        items[i].count = it->second;
        items[i].known = true;
      } else if (const CdxFile::CachedPage* cp = file_->slot(off, false)) {
        if (!take(i, cp->b.data())) return false;
      } else {
        if (!file_->validOffset(off)) return file_->corrupt("page offset " + hexOffset(off) + " outside the file");
        toRead.push_back(i);
      }
    }
    // A tag built in one go lies in the file in key order: nothing to sort.
    auto byOffset = [&](size_t x, size_t y) { return items[x].off < items[y].off; };
    if (!std::is_sorted(toRead.begin(), toRead.end(), byOffset)) std::sort(toRead.begin(), toRead.end(), byOffset);
    // Uncached pages no more than 8 pages apart join one view, of at most 4096 pages: pages
    // numbered 10, 12 and 30 give one view over pages 10 to 12 and another over page 30.
    constexpr uint32_t kGap = 8 * kPage, kMaxRun = 4096 * kPage;
    for (size_t i = 0; i < toRead.size();) {
      const uint32_t start = items[toRead[i]].off;
      size_t j = i + 1;
      while (j < toRead.size() && items[toRead[j]].off - items[toRead[j - 1]].off <= kGap &&
             items[toRead[j]].off + kPage - start <= kMaxRun)
        ++j;
      // The view runs from the run's first page to the end of its last, gaps included.
      const size_t len = items[toRead[j - 1]].off + kPage - start;
      bool ok = true;
      if (!file_->file_->viewAt(start, len, [&](const uint8_t* span) {
            // Each page's bytes sit in the span at its offset minus the run's start.
            for (size_t k = i; k < j && ok; ++k) ok = take(toRead[k], span + (items[toRead[k]].off - start));
          }))
        return file_->ioError(false, start);
      if (!ok) return false;
      i = j;
    }
    from = to;
  }
  // Children come after their parents: going back, each page is complete
  // before it is added to its parent.
  for (size_t i = items.size(); i-- > 0;) {
    Item& it = items[i];
    if (!it.known) {
      it.known = true;
      counts[it.off] = it.count;
    }
    if (it.parent >= 0) items[static_cast<size_t>(it.parent)].count += it.count;
  }
  out.resize(roots.size());
  // The first items are the roots, in the order given.
  for (size_t i = 0; i < roots.size(); ++i) out[i] = items[i].count;
  return true;
}

// Total entries in the tag, using cached counts where present.
bool CdxTag::keyCount(uint64_t& count) {
  file_->trimCache();
  std::vector<uint64_t> c;
  if (!countUnder({root_}, c)) return false;
  count = c[0];
  return true;
}

// Returns the 1-based place of the entry (keyText, recno), or 0 when it is absent, the key has the
// wrong length or an error was raised. A nonzero `entries`, the tag's total, allows counting from
// the end.
uint64_t CdxTag::position(std::string_view keyText, uint32_t recno, uint64_t entries) {
  file_->trimCache();
  if (keyText.size() != static_cast<size_t>(keyLen_)) return 0;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(keyText.data());
  uint32_t leafOff = 0;
  if (!descend(key, static_cast<size_t>(keyLen_), recno, true, path_, leafOff)) return 0;
  // The place inside the leaf: read up to the entry, not decoded whole.
  bool isLeaf = false;
  int unused = 0;
  const uint8_t* leaf = treePage(leafOff, isLeaf, unused);
  if (!leaf) return 0;
  if (!isLeaf) {
    file_->corrupt("interior page " + hexOffset(leafOff) + " in the leaf chain");
    return 0;
  }
  uint8_t cur[kMaxKeyLength];
  int pos = -1;
  // The walk stops at the first entry not below the search; only an exact match sets pos.
  const char* err = walkLeaf(leaf, keyLen_, pad_, cur, [&](int i, const uint8_t* k, uint32_t r) {
    int c = compareEntry(k, r, key, recno, keyLen_);
    if (c < 0) return true;
    if (c == 0) pos = i;
    return false;
  });
  if (err) {
    file_->corrupt(std::string(err) + " at " + hexOffset(leafOff) + " in tag " + name_);
    return 0;
  }
  // No exact entry: 0.
  if (pos < 0) return 0;
  const int leafKeys = get16(leaf + 2);
  // The subtrees on one side of the path count whole, together, so a cold
  // count reads the pages it needs in a few large reads. With the number of
  // entries known, a key in the right half is counted from the end: the last
  // key of a large tag then reads no leaf at all.
  const int esize = keyLen_ + 8;
  // leftShare estimates the share of the tree left of the path, each level dividing the width by
  // its entry count: index 3 of a 4-entry root gives 0.75, then index 2 of a 10-entry child adds
  // 2/40, giving 0.8.
  double leftShare = 0, width = 1;
  for (const Step& s : path_) {
    const uint8_t* p = file_->page(s.off, false);
    if (!p) return 0;
    width /= std::max(1, static_cast<int>(get16(p + 2)));
    leftShare += s.idx * width;
  }
  // Collects the children on one side of the path at every level and counts them together, so
  // countUnder can batch their reads.
  auto countSide = [&](bool right, uint64_t& sum) {
    std::vector<uint32_t> side;
    for (const Step& s : path_) {
      const uint8_t* p = file_->page(s.off, false);
      if (!p) return false;
      const int n = get16(p + 2);
      for (int i = right ? s.idx + 1 : 0; i < (right ? n : s.idx); ++i)
        side.push_back(getBE32(p + kInteriorHeader + i * esize + keyLen_ + 4));
    }
    std::vector<uint64_t> counts;
    if (!countUnder(side, counts)) return false;
    sum = 0;
    for (uint64_t c : counts) sum += c;
    return true;
  };
  uint64_t sum = 0;
  if (entries > 0 && leftShare > 0.5) {
    if (!countSide(true, sum)) return 0;
    // Entries after this one: those under right-hand subtrees plus those after pos in its leaf.
    // With entries 1000, a right side of 200 and pos 9 of 50 keys, after is 240 and the place is
    // 760.
    const uint64_t after = sum + static_cast<uint64_t>(leafKeys - 1 - pos);
    // More entries after it than the tag was said to hold: count from the start.
    if (after < entries) return entries - after;
  }
  if (!countSide(false, sum)) return 0;
  // Otherwise the place is the left subtrees' total plus the entries up to and including pos in
  // the leaf.
  return sum + static_cast<uint64_t>(pos) + 1;
}

// Calls fn on each entry in key order until it returns false; the result is false only when the
// walk hit an error.
bool CdxTag::forEach(const std::function<bool(std::string_view, uint32_t)>& fn) {
  CdxCursor c(*this);
  for (bool ok = c.first(); ok; ok = c.next())
    if (!fn(c.key(), c.recno())) return true;
  return !c.failed();
}

// Lists every page of the tree, depth first from the root; false on a loop, a page inside the
// header, too deep a tree, a bad key count or a failed read, with `pages` then partial.
bool CdxTag::collectPages(std::vector<uint32_t>& pages) {
  std::unordered_set<uint32_t> seen;
  std::vector<std::pair<uint32_t, int>> stack{{root_, 0}};
  while (!stack.empty()) {
    auto [off, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth || off < kFirstTreePage || !seen.insert(off).second) return false;
    const uint8_t* p = file_->page(off, false);
    if (!p) return false;
    pages.push_back(off);
    if (get16(p) & kAttrLeaf) continue;
    int n = get16(p + 2);
    if (n > maxInteriorKeys(keyLen_)) return false;
    for (int i = 0; i < n; ++i)
      stack.push_back({getBE32(p + kInteriorHeader + i * (keyLen_ + 8) + keyLen_ + 4), depth + 1});
  }
  return true;
}

// ---------------------------------------------------------------- CdxCursor

bool CdxCursor::fail() {
  // Clears the position and records the error, so failed() tells an error apart from the plain end
  // of the tag; returns false for use in return statements.
  valid_ = false;
  failed_ = true;
  return false;
}

// The view points into the cursor's decoded leaf and is good only until the cursor moves; empty
// when the cursor has no entry.
std::string_view CdxCursor::key() const {
  if (!valid_) return {};
  return {reinterpret_cast<const char*>(leaf_.key(idx_, tag_->keyLen_)), static_cast<size_t>(tag_->keyLen_)};
}

// Loads the leaf's link fields and starts the lazy decoder; keys are decoded only as far as
// decodeThrough or afterPrefix ask.
bool CdxCursor::loadLeaf(uint32_t off) {
  CdxFile& f = *tag_->file_;
  if (off < kFirstTreePage) return f.corrupt("tree page " + hexOffset(off) + " inside the header");
  const uint8_t* p = f.page(off, false);
  if (!p) return false;
  prefetchPage(p);
  const uint16_t attr = get16(p);
  if (attr > kAttrKnown) return f.corrupt("bad page attribute at " + hexOffset(off) + " in tag " + tag_->name_);
  if (!(attr & kAttrLeaf)) return f.corrupt("interior page " + hexOffset(off) + " in the leaf chain");
  // Only the root and leaf bits are kept.
  leaf_.attr = attr & (kAttrRoot | kAttrLeaf);
  leaf_.left = get32(p + 4);
  leaf_.right = get32(p + 8);
  leaf_.off = off;
  if (const char* err = decoder_.start(p, tag_->keyLen_, tag_->pad_))
    return f.corrupt(std::string(err) + " at " + hexOffset(off) + " in tag " + tag_->name_);
  leaf_.resize(decoder_.count(), tag_->keyLen_, false);
  return true;
}

// Decodes entries in order up to index i; indices below decoded() need no page access.
bool CdxCursor::decodeThrough(int i) {
  if (i < decoder_.decoded()) return true;
  // The page may have left the cache since; unchanged, as the tag is.
  const uint8_t* p = tag_->file_->page(leaf_.off, false);
  if (!p) return false;
  if (const char* err = decoder_.through(p, leaf_, i))
    return tag_->file_->corrupt(std::string(err) + " at " + hexOffset(leaf_.off) + " in tag " + tag_->name_);
  return true;
}

// Moves to the first entry of the next leaf, or the last of the previous one, skipping empty
// leaves. Each hop checks that the new page links back to the page left and that its entry lies
// strictly beyond the old page's edge entry. At either end valid_ is cleared; damage goes through
// fail().
bool CdxCursor::stepLeaf(bool fwd) {
  const int kl = tag_->keyLen_;
  bool haveBoundary = leaf_.n > 0;
  uint32_t boundaryRec = 0;
  // Going forward the boundary is the leaf's last entry, which may not be decoded yet.
  if (haveBoundary && fwd && !decodeThrough(leaf_.n - 1)) return fail();
  if (haveBoundary) {
    int i = fwd ? leaf_.n - 1 : 0;
    boundary_.assign(reinterpret_cast<const char*>(leaf_.key(i, kl)), static_cast<size_t>(kl));
    boundaryRec = leaf_.recs[static_cast<size_t>(i)];
  }
  uint32_t from = leaf_.off;
  // No chain can hold more pages than the file has, so more hops than that means a loop.
  const uint64_t maxHops = tag_->file_->size_ / kPage + 1;
  for (uint64_t hops = 0;; ++hops) {
    uint32_t off = fwd ? leaf_.right : leaf_.left;
    if (off == kNone) {
      valid_ = false;
      return false;
    }
    if (hops > maxHops) {
      tag_->file_->corrupt("loop in the leaf chain of tag " + tag_->name_);
      return fail();
    }
    if (!loadLeaf(off)) return fail();
    // The new page must name the page just left as its neighbour in the other direction.
    if ((fwd ? leaf_.left : leaf_.right) != from) {
      tag_->file_->corrupt("leaf links disagree at " + hexOffset(off) + " in tag " + tag_->name_);
      return fail();
    }
    from = off;
    // Empty leaves are passed over; the hop counter still counts them.
    if (leaf_.n == 0) continue;
    idx_ = fwd ? 0 : leaf_.n - 1;
    if (!decodeThrough(idx_)) return fail();
    if (haveBoundary) {
      int c = compareEntry(leaf_.key(idx_, kl), leaf_.recs[static_cast<size_t>(idx_)],
                           reinterpret_cast<const uint8_t*>(boundary_.data()), boundaryRec, kl);
      if (fwd ? c <= 0 : c >= 0) {
        tag_->file_->corrupt("leaf chain out of order at " + hexOffset(off) + " in tag " + tag_->name_);
        return fail();
      }
    }
    valid_ = true;
    return true;
  }
}

// first and last place the cursor from scratch, clearing any earlier failure and taking the tag's
// current version.
bool CdxCursor::first() {
  tag_->file_->trimCache();
  valid_ = failed_ = false;
  version_ = tag_->version_;
  uint32_t leaf = 0;
  if (!tag_->descendEdge(false, leaf) || !loadLeaf(leaf)) return fail();
  if (leaf_.n > 0) {
    if (!decodeThrough(0)) return fail();
    idx_ = 0;
    valid_ = true;
    return true;
  }
  // An empty edge leaf steps on; in an empty tag this ends with the cursor invalid but not failed.
  return stepLeaf(true);
}

bool CdxCursor::last() {
  tag_->file_->trimCache();
  valid_ = failed_ = false;
  version_ = tag_->version_;
  uint32_t leaf = 0;
  if (!tag_->descendEdge(true, leaf) || !loadLeaf(leaf)) return fail();
  if (leaf_.n > 0) {
    if (!decodeThrough(leaf_.n - 1)) return fail();
    idx_ = leaf_.n - 1;
    valid_ = true;
    return true;
  }
  return stepLeaf(false);
}

// Puts the cursor on the first entry, from the current leaf on, that is not below the search (its
// first len bytes, then the record number when useRec), stepping right past leaves wholly below
// it. False with the cursor invalid when every entry is below.
bool CdxCursor::afterPrefix(const uint8_t* key, size_t len, uint32_t rec, bool useRec) {
  const int kl = tag_->keyLen_;
  // Stale separators in files from elsewhere can leave the entry in a later leaf.
  for (;;) {
    // The entries are decoded in order up to the first one >= the search.
    // The last smaller entry agrees with the search on its first `same`
    // bytes; an entry sharing more than those with it is smaller too, any
    // other agrees with the search on the bytes it shares and is compared
    // from there on.
    const uint8_t* p = tag_->file_->page(leaf_.off, false);
    if (!p) return fail();
    size_t same = 0;
    for (int i = 0; i < leaf_.n; ++i) {
      int dup = 0;  // entries decoded before: compared whole
      if (i >= decoder_.decoded()) {
        if (const char* err = decoder_.next(p, leaf_, dup)) {
          tag_->file_->corrupt(std::string(err) + " at " + hexOffset(leaf_.off) + " in tag " + tag_->name_);
          return fail();
        }
      }
      // Example: the previous entry ABD was below search ABX and agreed with it on 2 bytes; an
      // entry sharing 3 bytes with ABD starts with ABD, so it is below too and is skipped unread.
      // The same < len test matters because a previous entry matching the whole prefix leaves only
      // record numbers to decide.
      if (i > 0 && static_cast<size_t>(dup) > same && same < len) continue;
      const uint8_t* k = leaf_.key(i, kl);
      // The entry agrees with the search on at least min(dup, same) bytes, so the comparison
      // starts there.
      const size_t at = commonPrefix(k, key, std::min(static_cast<size_t>(dup), same), len);
      // With all len bytes equal, only the record number, when used, can make the entry smaller.
      const bool less = at < len ? k[at] < key[at] : useRec && leaf_.recs[static_cast<size_t>(i)] < rec;
      if (!less) {
        idx_ = i;
        valid_ = true;
        return true;
      }
      same = at;
    }
    // Every entry of this leaf is below the search; the loop goes on in the next leaf.
    if (!stepLeaf(true)) return false;
  }
}

bool CdxCursor::seek(std::string_view searchKey) {
  tag_->file_->trimCache();
  valid_ = failed_ = false;
  version_ = tag_->version_;
  // A search longer than the key is cut to the key length; a shorter one matches as a prefix, so
  // "AB" finds the first key starting with AB or, failing that, the next greater key.
  size_t len = std::min(searchKey.size(), static_cast<size_t>(tag_->keyLen_));
  const uint8_t* key = reinterpret_cast<const uint8_t*>(searchKey.data());
  uint32_t leaf = 0;
  if (!tag_->descend(key, len, 0, false, path_, leaf) || !loadLeaf(leaf)) return fail();
  return afterPrefix(key, len, 0, false);
}

// Lands on the first entry at or after (keyText, recno); true does not mean an exact match, which
// callers check.
bool CdxCursor::seekExact(std::string_view keyText, uint32_t recno) {
  tag_->file_->trimCache();
  valid_ = failed_ = false;
  version_ = tag_->version_;
  if (keyText.size() != static_cast<size_t>(tag_->keyLen_)) return false;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(keyText.data());
  uint32_t leaf = 0;
  if (!tag_->descend(key, keyText.size(), recno, true, path_, leaf) || !loadLeaf(leaf)) return fail();
  return afterPrefix(key, keyText.size(), recno, true);
}

// Finds the current entry again after the tag changed: if it is still there the cursor stays on
// it, and if it is gone seekExact lands on the next greater entry.
bool CdxCursor::refresh(bool forward, bool& moved) {
  moved = false;
  std::string cur(key());
  uint32_t rec = recno();
  if (!seekExact(cur, rec)) {
    if (failed_) return false;
    // Every entry left is smaller than the one we stood on.
    moved = true;
    // Going back from a vanished entry that was past every remaining one, the answer is the last
    // entry; going forward the cursor ends invalid.
    if (!forward) return last();
    return true;
  }
  bool same = key() == cur && recno() == rec;
  // Going forward from a vanished entry, the first greater one is the answer;
  // going back, one step back from it is.
  moved = forward && !same;
  return true;
}

// When the tag changed since the cursor was placed, it first finds its entry again; if that entry
// vanished, the entry found is already the next one.
bool CdxCursor::next() {
  if (!valid_) return false;
  tag_->file_->trimCache();
  if (version_ != tag_->version_) {
    bool moved = false;
    if (!refresh(true, moved)) return false;
    if (moved) return valid_;
  }
  // Inside the leaf the next entry is decoded on demand; past its end the cursor steps to the next
  // leaf.
  if (idx_ + 1 < leaf_.n) {
    if (!decodeThrough(idx_ + 1)) return fail();
    ++idx_;
    return true;
  }
  return stepLeaf(true);
}

bool CdxCursor::prev() {
  if (!valid_) return false;
  tag_->file_->trimCache();
  if (version_ != tag_->version_) {
    bool moved = false;
    if (!refresh(false, moved)) return false;
    if (moved) return valid_;
  }
  // Entries before idx_ are decoded already, so going back within the leaf needs no decoding.
  if (idx_ > 0) {
    --idx_;
    return true;
  }
  return stepLeaf(false);
}

// Place of the current entry counted from the start of the tag; 0 when the cursor has none.
uint64_t CdxCursor::position() {
  if (!valid_) return 0;
  std::string cur(key());
  return tag_->position(cur, recno());
}

// ---------------------------------------------------------------- check

bool CdxFile::readRaw(uint32_t off, uint8_t* out) {
  // A cached page, unwritten changes included, is used before the file; nothing is cached and no
  // error is raised.
  if (const CachedPage* cp = slot(off, false)) {
    std::memcpy(out, cp->b.data(), kPage);
    return true;
  }
  return validOffset(off) && file_->readAt(off, out, kPage) == kPage;
}

// Walks the structure tag, every tag and the free chain, collecting problems and warnings instead
// of raising errors. Each page may be claimed once; a second claim, a page outside the file, bad
// order or bad links are problems, and unclaimed pages are warnings.
CdxCheckReport CdxFile::check() {
  trimCache();
  CdxCheckReport r;
  std::unordered_map<uint32_t, std::string> owner;
  auto claim = [&](uint32_t off, const std::string& who) {
    if (!validOffset(off)) {
      r.problems.push_back(who + ": page " + hexOffset(off) + " outside the file");
      return false;
    }
    auto [it, fresh] = owner.emplace(off, who);
    if (!fresh) {
      r.problems.push_back(who + ": page " + hexOffset(off) + " already used by " + it->second);
      return false;
    }
    return true;
  };

  auto checkTree = [&](CdxTag& t, const std::string& label) {
    const int kl = t.keyLen_;
    // Each depth lists its pages in visiting order with their left and right links, for the
    // sibling check after the walk.
    std::vector<std::vector<std::array<uint32_t, 3>>> levels;
    std::string prevKey;
    uint32_t prevRec = 0;
    bool havePrev = false;
    int leafDepth = -1;
    // Entries must rise strictly across the whole tree in visiting order; prevKey carries the last
    // entry or separator seen.
    auto after = [&](const uint8_t* k, uint32_t rec) {
      return !havePrev || compareEntry(k, rec, reinterpret_cast<const uint8_t*>(prevKey.data()), prevRec, kl) > 0;
    };
    std::function<bool(uint32_t, int)> visit = [&](uint32_t off, int depth) -> bool {
      if (depth > kMaxDepth) {
        r.problems.push_back(label + ": tree deeper than " + std::to_string(kMaxDepth) + " levels");
        return false;
      }
      if (off < kFirstTreePage) {
        r.problems.push_back(label + ": tree page " + hexOffset(off) + " inside the file header");
        return false;
      }
      if (!claim(off, label)) return false;
      uint8_t buf[kPage];
      if (!readRaw(off, buf)) {
        r.problems.push_back(label + ": page " + hexOffset(off) + " unreadable");
        return false;
      }
      Node nd;
      if (const char* err = decodeNode(buf, kl, t.pad_, nd)) {
        r.problems.push_back(label + ": " + err + " at " + hexOffset(off));
        return false;
      }
      // Only the top page may carry the root flag.
      if (nd.root() != (depth == 0)) r.problems.push_back(label + ": wrong root flag at " + hexOffset(off));
      if (levels.size() <= static_cast<size_t>(depth)) levels.resize(static_cast<size_t>(depth) + 1);
      levels[static_cast<size_t>(depth)].push_back({off, nd.left, nd.right});
      if (nd.leaf()) {
        if (leafDepth < 0) leafDepth = depth;
        if (leafDepth != depth) r.problems.push_back(label + ": leaves at different depths");
        if (nd.n == 0 && depth > 0) r.warnings.push_back(label + ": empty leaf " + hexOffset(off));
        for (int i = 0; i < nd.n; ++i) {
          if (!after(nd.key(i, kl), nd.recs[static_cast<size_t>(i)])) {
            r.problems.push_back(label + ": keys out of order at " + hexOffset(off));
            return false;
          }
          prevKey.assign(reinterpret_cast<const char*>(nd.key(i, kl)), static_cast<size_t>(kl));
          prevRec = nd.recs[static_cast<size_t>(i)];
          havePrev = true;
        }
        return true;
      }
      if (nd.n == 0) {
        r.problems.push_back(label + ": empty interior page " + hexOffset(off));
        return false;
      }
      for (int i = 0; i < nd.n; ++i) {
        // After child i, prevKey holds its largest entry; the separator must not be below it, and
        // then becomes the bound the next child's entries must exceed.
        if (!visit(nd.kids[static_cast<size_t>(i)], depth + 1)) return false;
        // Every key of child i is at most its separator, and every later key above it.
        if (havePrev && !after(nd.key(i, kl), nd.recs[static_cast<size_t>(i)]) &&
            compareEntry(nd.key(i, kl), nd.recs[static_cast<size_t>(i)],
                         reinterpret_cast<const uint8_t*>(prevKey.data()), prevRec, kl) != 0) {
          r.problems.push_back(label + ": separator below its child's keys at " + hexOffset(off));
          return false;
        }
        prevKey.assign(reinterpret_cast<const char*>(nd.key(i, kl)), static_cast<size_t>(kl));
        prevRec = nd.recs[static_cast<size_t>(i)];
        havePrev = true;
      }
      return true;
    };
    // Sibling links are checked only when the walk of the tree succeeded.
    if (!visit(t.root_, 0)) return;
    for (size_t d = 0; d < levels.size(); ++d) {
      const auto& lv = levels[d];
      for (size_t k = 0; k < lv.size(); ++k) {
        // In a sound tree each level's pages link to their neighbours in visiting order, and the
        // two ends link to kNone.
        uint32_t wantLeft = k ? lv[k - 1][0] : kNone;
        uint32_t wantRight = k + 1 < lv.size() ? lv[k + 1][0] : kNone;
        if (lv[k][1] != wantLeft || lv[k][2] != wantRight) {
          r.problems.push_back(label + ": sibling links wrong at " + hexOffset(lv[k][0]));
          return;
        }
      }
    }
  };

  claim(0, "structure tag header");
  claim(kPage, "structure tag header");
  checkTree(*structure_, "structure tag");
  for (auto& t : tags_) {
    std::string label = "tag " + t->name();
    if (claim(t->header_, label + " header") && claim(t->header_ + kPage, label + " header")) checkTree(*t, label);
  }
  uint8_t buf[kPage];
  // The chain is followed from the head in page 0; claim stops it at a repeated page, so a loop
  // ends.
  uint32_t f = readRaw(0, buf) ? get32(buf + 4) : 0;
  while (f) {
    if (f < kFirstTreePage || !claim(f, "free chain")) {
      if (f < kFirstTreePage) r.problems.push_back("free chain: page " + hexOffset(f) + " inside the file header");
      break;
    }
    ++r.freePages;
    if (!readRaw(f, buf)) break;
    f = get32(buf);
  }
  r.pages = size_ / kPage;
  // A page claimed by no header, tree or free chain is reported: neither allocPage nor allocHeader
  // will hand it out again. A partial page at the end is left out of this scan and of the page
  // count.
  for (uint64_t off = 0; off + kPage <= size_; off += kPage)
    if (!owner.count(static_cast<uint32_t>(off)))
      r.warnings.push_back("page " + hexOffset(static_cast<uint32_t>(off)) + " belongs to no tag and is not free");
  if (size_ % kPage) r.warnings.push_back("file size is not a whole number of pages");
  return r;
}

}  // namespace zol
