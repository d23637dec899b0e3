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

// Walks the entries of a leaf page in order without decoding the page into a
// Node: `key` (keyLen bytes) holds each entry's key in turn when
// fn(index, key, recno) is called; fn returns false to stop there. Null, or
// the fault (the checks of decodeNode).
template <class F>
const char* walkLeaf(const uint8_t* p, int kl, uint8_t pad, uint8_t* key, F&& fn) {
  const int n = get16(p + 2);
  const int recBits = p[20], dupBits = p[21], trailBits = p[22], bytes = p[23];
  if (bytes < 1 || bytes > 8) return "bad leaf entry size";
  if (recBits > 32 || dupBits > 8 || trailBits > 8 || recBits + dupBits + trailBits > bytes * 8)
    return "bad leaf bit counts";
  if (n * bytes > kLeafRoom) return "too many keys in a leaf page";
  auto mask = [](int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; };
  const uint64_t recMask = mask(recBits), dupMask = mask(dupBits), trailMask = mask(trailBits);
  const int entriesEnd = kLeafHeader + n * bytes;
  const int dupShift = recBits, trailShift = recBits + dupBits;
  const bool word = bytes == 3 || bytes == 4;
  int tail = static_cast<int>(kPage);
  const uint8_t* e = p + kLeafHeader;
  for (int i = 0; i < n; ++i, e += bytes) {
    uint64_t v = 0;
    if (word) {
      v = get32(e);
    } else {
      for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | e[b];
    }
    const int dup = static_cast<int>((v >> dupShift) & dupMask);
    const int trail = static_cast<int>((v >> trailShift) & trailMask);
    if (dup + trail > kl) return "bad duplicate or trailing count";
    if (i == 0 && dup) return "first key of a leaf refers to a previous key";
    const int tl = kl - dup - trail;
    if (tail - tl < entriesEnd) return "leaf key tails overrun the entries";
    tail -= tl;
    // The first `dup` bytes are the previous key's, already in place.
    copyPiece(key + dup, p + tail, tl);
    for (int b = kl - trail; b < kl; ++b) key[b] = pad;
    if (!fn(i, static_cast<const uint8_t*>(key), static_cast<uint32_t>(v & recMask))) return nullptr;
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
