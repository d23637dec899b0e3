#pragma once
// Page codecs of the compound index file, shared by CdxFile and the tag
// builder. Internal to store/: the layout itself is in docs/formats/cdx.md.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zol::cdxpage {

constexpr uint32_t kPage = 512;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kLeafHeader = 24;
constexpr int kLeafRoom = 488;  // 512 - 24
constexpr int kInteriorHeader = 12;
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;
// Some writers also set the next bit on their pages (a root leaf reads 7);
// it carries nothing we use, so it is read past and never written.
constexpr uint16_t kAttrKnown = 7;

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t getBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[0]) << 24;
}
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bits a duplicate or trailing count needs for this key length (4 for 8..15).
int countBits(int keyLen);

// Entry layout of one leaf: bytes per entry and the record-number bits, grown
// from 3 bytes until `maxRecno` fits.
struct LeafFormat {
  int bytes = 3;
  int recBits = 0;
  int cntBits = 0;
};
LeafFormat leafFormat(int keyLen, uint32_t maxRecno);

inline int maxInteriorKeys(int keyLen) { return 500 / (keyLen + 8); }

// A page decoded into fixed-length keys. Interior pages fill `kids`.
struct Node {
  uint32_t off = kNone;
  uint16_t attr = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  int n = 0;
  std::vector<uint8_t> keys;  // n * keyLen bytes
  std::vector<uint32_t> recs;
  std::vector<uint32_t> kids;

  bool leaf() const { return (attr & kAttrLeaf) != 0; }
  bool root() const { return (attr & kAttrRoot) != 0; }
  const uint8_t* key(int i, int keyLen) const { return keys.data() + static_cast<size_t>(i) * keyLen; }
  uint8_t* key(int i, int keyLen) { return keys.data() + static_cast<size_t>(i) * keyLen; }
  void resize(int count, int keyLen, bool interior);
  void insert(int at, const uint8_t* key, uint32_t rec, uint32_t kid, int keyLen);
  void erase(int at, int keyLen);
  // Appends entries [from, to) of `o`.
  void append(const Node& o, int from, int to, int keyLen);
};

// Decoders return null on success or a short description of the fault; they
// never read outside the 512 bytes of `page`.
const char* decodeNode(const uint8_t* page, int keyLen, uint8_t pad, Node& out);

// Copies the few bytes of a key piece (non-overlapping): in words, then bytes.
// Pieces are short and of every length, where a general copy starts slowly.
inline void copyPiece(uint8_t* dst, const uint8_t* src, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(dst + i, src + i, 8);
  for (; i < n; ++i) dst[i] = src[i];
}

// Decodes the entries of a leaf page in order, one at a time, into a Node:
// a reader that needs only the first entries of a leaf stops there and may
// carry on later from the same page bytes.
class LeafDecoder {
 public:
  // Checks the leaf header; no entry decoded yet. Null, or the fault.
  const char* start(const uint8_t* page, int keyLen, uint8_t pad) {
    kl_ = keyLen;
    pad_ = pad;
    n_ = get16(page + 2);
    const int recBits = page[20], dupBits = page[21], trailBits = page[22];
    bytes_ = page[23];
    decoded_ = 0;
    if (bytes_ < 1 || bytes_ > 8) return "bad leaf entry size";
    if (recBits > 32 || dupBits > 8 || trailBits > 8 || recBits + dupBits + trailBits > bytes_ * 8)
      return "bad leaf bit counts";
    if (n_ * bytes_ > kLeafRoom) return "too many keys in a leaf page";
    recMask_ = mask(recBits);
    dupMask_ = mask(dupBits);
    trailMask_ = mask(trailBits);
    dupShift_ = recBits;
    trailShift_ = recBits + dupBits;
    entriesEnd_ = kLeafHeader + n_ * bytes_;
    tail_ = static_cast<int>(kPage);
    // Entries of 3 or 4 bytes (nearly all) are read as one 32-bit word: the
    // last one still ends inside the page.
    word_ = bytes_ == 3 || bytes_ == 4;
    return nullptr;
  }
  int count() const { return n_; }
  int decoded() const { return decoded_; }
  // Decodes the next entry into `key` (keyLen bytes) and `rec`; its first
  // `dup` bytes come from `prev`, the previous key, or are already in place
  // when `prev` is null. REQUIRES decoded() < count().
  const char* next(const uint8_t* page, uint8_t* key, const uint8_t* prev, uint32_t& rec, int& dup) {
    const int i = decoded_;
    const uint8_t* e = page + kLeafHeader + i * bytes_;
    uint64_t v = 0;
    if (word_) {
      v = get32(e);
    } else {
      for (int b = bytes_ - 1; b >= 0; --b) v = (v << 8) | e[b];
    }
    dup = static_cast<int>((v >> dupShift_) & dupMask_);
    const int trail = static_cast<int>((v >> trailShift_) & trailMask_);
    if (dup + trail > kl_) return "bad duplicate or trailing count";
    if (i == 0 && dup) return "first key of a leaf refers to a previous key";
    const int tl = kl_ - dup - trail;
    if (tail_ - tl < entriesEnd_) return "leaf key tails overrun the entries";
    tail_ -= tl;
    if (prev) copyPiece(key, prev, dup);
    copyPiece(key + dup, page + tail_, tl);
    for (int b = kl_ - trail; b < kl_; ++b) key[b] = pad_;
    rec = static_cast<uint32_t>(v & recMask_);
    ++decoded_;
    return nullptr;
  }
  // Decodes the next entry into entry decoded() of `out` (sized for count()).
  const char* next(const uint8_t* page, Node& out, int& dup) {
    uint8_t* k = out.key(decoded_, kl_);
    return next(page, k, decoded_ ? k - kl_ : nullptr, out.recs[static_cast<size_t>(decoded_)], dup);
  }
  // Decodes entries up to and including `i` (< count()) into `out`.
  const char* through(const uint8_t* page, Node& out, int i) {
    int dup = 0;
    while (decoded_ <= i)
      if (const char* err = next(page, out, dup)) return err;
    return nullptr;
  }

 private:
  static uint64_t mask(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }
  int kl_ = 0, n_ = 0, bytes_ = 0, decoded_ = 0, tail_ = 0, entriesEnd_ = 0, dupShift_ = 0, trailShift_ = 0;
  uint64_t recMask_ = 0, dupMask_ = 0, trailMask_ = 0;
  uint8_t pad_ = ' ';
  bool word_ = false;
};

// Walks the entries of a leaf page in order without decoding the page into a
// Node: `key` (keyLen bytes) holds each entry's key in turn when
// fn(index, key, recno) is called; fn returns false to stop there. Null, or
// the fault (the checks of decodeNode).
template <class F>
const char* walkLeaf(const uint8_t* p, int kl, uint8_t pad, uint8_t* key, F&& fn) {
  LeafDecoder d;
  if (const char* err = d.start(p, kl, pad)) return err;
  uint32_t rec = 0;
  int dup = 0;
  for (int i = 0; i < d.count(); ++i) {
    if (const char* err = d.next(p, key, nullptr, rec, dup)) return err;
    if (!fn(i, static_cast<const uint8_t*>(key), rec)) return nullptr;
  }
  return nullptr;
}

// Trailing pad bytes of a key.
int trailCount(const uint8_t* key, int keyLen, uint8_t pad);
// Leading bytes a leaf entry takes from the previous key. Kept within the
// previous key's stored, non-trailing bytes and within this key's own
// non-trailing bytes, so a reader that rebuilds dropped bytes with any filler
// still decodes every key.
int dupCount(const uint8_t* prev, int prevTrail, const uint8_t* key, int trail, int keyLen);

// Bytes (entries plus key tails) entries [from, to) of a leaf node take in a
// page of their own; more than kLeafRoom means they do not fit.
int leafBytes(const Node& n, int from, int to, int keyLen, uint8_t pad);
// Writes entries [from, to) as a leaf page; false when they do not fit.
bool encodeLeaf(const Node& n, int from, int to, int keyLen, uint8_t pad, uint16_t attr, uint32_t left,
                uint32_t right, uint8_t* page);
// Puts entry `at` of `n` into the leaf page `page`, which holds the node's
// other entries as encodeLeaf wrote them, moving only the bytes after it: the
// page becomes what encodeLeaf would write for the whole node. False, with
// the page untouched, when the entry does not fit that way (the page is full,
// or the record numbers need another entry size): then encode the node whole.
bool insertIntoLeaf(uint8_t* page, const Node& n, int at, int keyLen, uint8_t pad);
// Writes entries [from, to) (at most maxInteriorKeys) as an interior page.
void encodeInterior(const Node& n, int from, int to, int keyLen, uint16_t attr, uint32_t left, uint32_t right,
                    uint8_t* page);

struct TagHeader {
  uint32_t root = 0;
  uint32_t freeHead = 0;  // only in the structure tag's header
  int keyLen = 0;
  uint8_t options = 0x60;
  bool descending = false;
  bool caseFolded = false;
  std::string keyExpr;
  std::string forExpr;
};
// 1024 bytes.
void encodeTagHeader(const TagHeader& h, uint8_t* out);
const char* decodeTagHeader(const uint8_t* in, TagHeader& h);

}  // namespace zol::cdxpage
