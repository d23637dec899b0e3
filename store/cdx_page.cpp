/*
 * Encodes and decodes the fixed-size pages of a compound index tag. Leaf pages pack each entry's
 * record number, duplicate count and trailing count into a few bytes, and store the remaining key
 * bytes as tails stacked down from the page end. Interior pages hold whole keys with big-endian
 * record and child numbers, and the two-page tag header carries the expression pool. Node keeps a
 * page's keys in one flat array of keyLen-byte slots beside parallel record and child arrays. The
 * encoders take a range of a Node, so a caller can measure a range with leafBytes before
 * encodeLeaf, or patch one entry into an existing leaf with insertIntoLeaf.
 */
#include "store/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace zol::cdxpage {

namespace {

// Guards the 64-bit case, where shifting 1 left by 64 would be undefined.
inline uint64_t lowMask(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

}  // namespace

// Bits needed for any count from 0 to keyLen: the smallest b with 2^b above keyLen, capped at 16.
// Key length 10 gives 4.
int countBits(int keyLen) {
  int b = 0;
  while (b < 16 && (1 << b) <= keyLen) ++b;
  return b;
}

// Picks the narrowest entry, from 3 to 8 bytes, whose record field (what is left after two count
// fields) holds maxRecno. Key length 10 (4 count bits) and maxRecno 1000 (10 bits) give 3 bytes
// with 16 record bits. At 8 bytes the loop stops even if the record field is still too short.
LeafFormat leafFormat(int keyLen, uint32_t maxRecno) {
  LeafFormat f;
  f.cntBits = countBits(keyLen);
  int need = maxRecno ? 32 - std::countl_zero(maxRecno) : 0;
  for (f.bytes = 3;; ++f.bytes) {
    f.recBits = std::min(32, f.bytes * 8 - 2 * f.cntBits);
    if (f.recBits >= need || f.bytes == 8) break;
  }
  return f;
}

// Sets the node to `count` entries; only interior nodes get child numbers, so a leaf's kids stay
// empty.
void Node::resize(int count, int keyLen, bool interior) {
  n = count;
  keys.resize(static_cast<size_t>(count) * keyLen);
  recs.resize(static_cast<size_t>(count));
  kids.resize(interior ? static_cast<size_t>(count) : 0);
}

// Opens slot `at` in every parallel array; kid is ignored for a leaf, so attr must be set before
// inserting.
void Node::insert(int at, const uint8_t* key, uint32_t rec, uint32_t kid, int keyLen) {
  keys.insert(keys.begin() + static_cast<ptrdiff_t>(at) * keyLen, key, key + keyLen);
  recs.insert(recs.begin() + at, rec);
  if (!leaf()) kids.insert(kids.begin() + at, kid);
  ++n;
}

void Node::erase(int at, int keyLen) {
  keys.erase(keys.begin() + static_cast<ptrdiff_t>(at) * keyLen, keys.begin() + static_cast<ptrdiff_t>(at + 1) * keyLen);
  recs.erase(recs.begin() + at);
  if (!leaf()) kids.erase(kids.begin() + at);
  --n;
}

// Copies entries [from, to) of `o` onto the end; both nodes must share keyLen and kind.
void Node::append(const Node& o, int from, int to, int keyLen) {
  keys.insert(keys.end(), o.keys.begin() + static_cast<ptrdiff_t>(from) * keyLen,
              o.keys.begin() + static_cast<ptrdiff_t>(to) * keyLen);
  recs.insert(recs.end(), o.recs.begin() + from, o.recs.begin() + to);
  if (!leaf()) kids.insert(kids.end(), o.kids.begin() + from, o.kids.begin() + to);
  n += to - from;
}

// Returns null on success or a message naming the damage. Attribute bits beyond the known ones are
// rejected, and the rest are reduced to root and leaf. Interior entries are copied as stored,
// while leaves are expanded by LeafDecoder.
const char* decodeNode(const uint8_t* p, int kl, uint8_t pad, Node& out) {
  out.attr = get16(p);
  if (out.attr > kAttrKnown) return "bad page attribute";
  out.attr &= kAttrRoot | kAttrLeaf;
  int n = get16(p + 2);
  out.left = get32(p + 4);
  out.right = get32(p + 8);
  if (!out.leaf()) {
    if (n > maxInteriorKeys(kl)) return "too many keys in an interior page";
    out.resize(n, kl, true);
    const uint8_t* e = p + kInteriorHeader;
    for (int i = 0; i < n; ++i, e += kl + 8) {
      std::memcpy(out.key(i, kl), e, static_cast<size_t>(kl));
      out.recs[static_cast<size_t>(i)] = getBE32(e + kl);
      out.kids[static_cast<size_t>(i)] = getBE32(e + kl + 4);
    }
    return nullptr;
  }
  LeafDecoder d;
  if (const char* err = d.start(p, kl, pad)) return err;
  out.resize(n, kl, false);
  // through is asked for the last index, so all n entries are decoded; an empty leaf needs no
  // decoding.
  return n ? d.through(p, out, n - 1) : nullptr;
}

// Counts the trailing pad bytes, which a leaf does not store. For 'AB' plus eight blanks at length
// 10, the last eight bytes equal the pad word, then 'B' stops the byte loop, giving 8.
int trailCount(const uint8_t* key, int kl, uint8_t pad) {
  // Eight bytes at a time while whole words are pad, then byte by byte.
  const uint64_t padWord = 0x0101010101010101ull * pad;
  int t = 0;
  for (uint64_t w; t + 8 <= kl; t += 8) {
    std::memcpy(&w, key + kl - t - 8, 8);
    if (w != padWord) break;
  }
  while (t < kl && key[kl - 1 - t] == pad) ++t;
  return t;
}

// Counts leading bytes equal to the previous key, only within the stored (non-trailing) part of
// both keys.
int dupCount(const uint8_t* prev, int prevTrail, const uint8_t* key, int trail, int kl) {
  int limit = std::min(kl - prevTrail, kl - trail);
  int d = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The first differing byte of a word is its lowest set byte.
    for (uint64_t a, b; d + 8 <= limit; d += 8) {
      std::memcpy(&a, prev + d, 8);
      std::memcpy(&b, key + d, 8);
      // If bytes 0 to 2 are equal and byte 3 differs, the lowest set bit of the XOR lies in bits
      // 24 to 31, so countr_zero / 8 gives 3.
      if (a != b) return d + std::countr_zero(a ^ b) / 8;
    }
  }
  while (d < limit && prev[d] == key[d]) ++d;
  return d;
}

// Space the range [from, to) would take in a leaf: one fixed-size entry each, plus each key's tail
// of kl - dup - trail bytes. The first key of the range shares nothing with a predecessor.
int leafBytes(const Node& n, int from, int to, int kl, uint8_t pad) {
  if (from >= to) return 0;
  uint32_t maxRec = 0;
  for (int i = from; i < to; ++i) maxRec = std::max(maxRec, n.recs[static_cast<size_t>(i)]);
  int total = (to - from) * leafFormat(kl, maxRec).bytes;
  int prevTrail = 0;
  for (int i = from; i < to; ++i) {
    int t = trailCount(n.key(i, kl), kl, pad);
    int d = i == from ? 0 : dupCount(n.key(i - 1, kl), prevTrail, n.key(i, kl), t, kl);
    total += kl - d - t;
    prevTrail = t;
  }
  return total;
}

// Fills page p with entries [from, to). It returns false when the entries or tails do not fit, and
// p may then be partly written. Tails are laid down from the page end toward the entries, with the
// first key's tail highest. Each entry is a little-endian word: record number, then dup count,
// then trail count.
bool encodeLeaf(const Node& n, int from, int to, int kl, uint8_t pad, uint16_t attr, uint32_t left, uint32_t right,
                uint8_t* p) {
  uint32_t maxRec = 0;
  for (int i = from; i < to; ++i) maxRec = std::max(maxRec, n.recs[static_cast<size_t>(i)]);
  LeafFormat f = leafFormat(kl, maxRec);
  int count = to - from;
  if (count * f.bytes > kLeafRoom) return false;
  std::memset(p, 0, kPage);
  int tail = static_cast<int>(kPage);
  const int entriesEnd = kLeafHeader + count * f.bytes;
  int prevTrail = 0;
  uint8_t* e = p + kLeafHeader;
  for (int i = from; i < to; ++i, e += f.bytes) {
    const uint8_t* k = n.key(i, kl);
    int t = trailCount(k, kl, pad);
    int d = i == from ? 0 : dupCount(n.key(i - 1, kl), prevTrail, k, t, kl);
    int tl = kl - d - t;
    if (tail - tl < entriesEnd) return false;
    tail -= tl;
    copyPiece(p + tail, k + d, tl);
    uint64_t v = n.recs[static_cast<size_t>(i)] | static_cast<uint64_t>(d) << f.recBits |
                 static_cast<uint64_t>(t) << (f.recBits + f.cntBits);
    for (int b = 0; b < f.bytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
    prevTrail = t;
  }
  put16(p, attr);
  put16(p + 2, static_cast<uint32_t>(count));
  put32(p + 4, left);
  put32(p + 8, right);
  // Free bytes between the last entry and the lowest tail, followed by the masks and bit widths a
  // reader needs; dup and trail share one width.
  put16(p + 12, static_cast<uint32_t>(tail - entriesEnd));
  put32(p + 14, static_cast<uint32_t>(lowMask(f.recBits)));
  p[18] = static_cast<uint8_t>(lowMask(f.cntBits));
  p[19] = static_cast<uint8_t>(lowMask(f.cntBits));
  p[20] = static_cast<uint8_t>(f.recBits);
  p[21] = static_cast<uint8_t>(f.cntBits);
  p[22] = static_cast<uint8_t>(f.cntBits);
  p[23] = static_cast<uint8_t>(f.bytes);
  return true;
}

// Adds entry `at` of n (n already holds the new key) to page p in place. Every false return comes
// before the page is touched: bad position or count, a format change (a larger record number can
// need wider entries), corrupt counts, or too little room.
bool insertIntoLeaf(uint8_t* p, const Node& n, int at, int kl, uint8_t pad) {
  const int count = n.n;  // with the new entry; the page holds count - 1
  if (at < 0 || at >= count || get16(p + 2) != count - 1) return false;
  uint32_t maxRec = 0;
  for (int i = 0; i < count; ++i) maxRec = std::max(maxRec, n.recs[static_cast<size_t>(i)]);
  const LeafFormat f = leafFormat(kl, maxRec);
  if (p[20] != f.recBits || p[21] != f.cntBits || p[22] != f.cntBits || p[23] != f.bytes) return false;
  const int bytes = f.bytes;
  const uint64_t cntMask = lowMask(f.cntBits);
  auto word = [&](int i) {
    uint64_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | p[kLeafHeader + i * bytes + b];
    return v;
  };
  auto tailOf = [&](uint64_t v) {
    return kl - static_cast<int>((v >> f.recBits) & cntMask) - static_cast<int>((v >> (f.recBits + f.cntBits)) & cntMask);
  };
  // Where the tails of the entries before it end, where the page's last one
  // ends, and how long the tail of the entry after it is now.
  int before = static_cast<int>(kPage), low = 0, nextOld = 0;
  for (int i = 0; i < count - 1; ++i) {
    const int tl = tailOf(word(i));
    // A negative tail means stored counts that exceed the key length.
    if (tl < 0) return false;
    if (i < at) before -= tl;
    if (i == at) nextOld = tl;
    low += tl;
  }
  low = static_cast<int>(kPage) - low;
  const int oldEnd = kLeafHeader + (count - 1) * bytes;
  if (low < oldEnd) return false;
  // The new entry against the one before it, and the one after against it.
  const uint8_t* k = n.key(at, kl);
  const int t = trailCount(k, kl, pad);
  // The old entry now at at+1 was compressed against a different predecessor, so its dup count and
  // tail are recomputed against the new key.
  const int d = at == 0 ? 0 : dupCount(n.key(at - 1, kl), trailCount(n.key(at - 1, kl), kl, pad), k, t, kl);
  const int tl = kl - d - t;
  const bool hasNext = at + 1 < count;
  int nt = 0, nd = 0, ntl = 0;
  if (hasNext) {
    const uint8_t* nk = n.key(at + 1, kl);
    nt = trailCount(nk, kl, pad);
    nd = dupCount(k, t, nk, nt, kl);
    ntl = kl - nd - nt;
  }
  // Change in tail space: the new key's tail plus the next entry's new tail, less that entry's old
  // tail. Tails of 3 and 2 replacing 4 give delta 1, shifting later tails down one byte.
  const int delta = tl + ntl - nextOld;
  const int newEnd = oldEnd + bytes;
  if (low - delta < newEnd) return false;
  // Tails: those after the next entry's move by delta, then the two written.
  const int restTop = before - nextOld;
  // The tails of entries after the old next one sit in [low, restTop); moving them first opens the
  // span where the two tails are written.
  std::memmove(p + low - delta, p + low, static_cast<size_t>(restTop - low));
  copyPiece(p + before - tl, k + d, tl);
  if (hasNext) copyPiece(p + before - tl - ntl, n.key(at + 1, kl) + nd, ntl);
  // Entries: those from `at` on move one place up, then the two written.
  uint8_t* e = p + kLeafHeader + at * bytes;
  std::memmove(e + bytes, e, static_cast<size_t>((count - 1 - at) * bytes));
  auto put = [&](uint8_t* to, uint32_t rec, int dup, int trail) {
    const uint64_t v = rec | static_cast<uint64_t>(dup) << f.recBits | static_cast<uint64_t>(trail) << (f.recBits + f.cntBits);
    for (int b = 0; b < bytes; ++b) to[b] = static_cast<uint8_t>(v >> (8 * b));
  };
  put(e, n.recs[static_cast<size_t>(at)], d, t);
  if (hasNext) put(e + bytes, n.recs[static_cast<size_t>(at + 1)], nd, nt);
  const int newLow = low - delta;
  // Zeroes the free gap so no stale bytes remain between entries and tails.
  std::memset(p + newEnd, 0, static_cast<size_t>(newLow - newEnd));
  put16(p + 2, static_cast<uint32_t>(count));
  put16(p + 12, static_cast<uint32_t>(newLow - newEnd));
  return true;
}

// Writes whole keys followed by big-endian record and child numbers. There is no room check, and
// decodeNode rejects pages holding more than maxInteriorKeys.
void encodeInterior(const Node& n, int from, int to, int kl, uint16_t attr, uint32_t left, uint32_t right,
                    uint8_t* p) {
  std::memset(p, 0, kPage);
  put16(p, attr);
  put16(p + 2, static_cast<uint32_t>(to - from));
  put32(p + 4, left);
  put32(p + 8, right);
  uint8_t* e = p + kInteriorHeader;
  for (int i = from; i < to; ++i, e += kl + 8) {
    std::memcpy(e, n.key(i, kl), static_cast<size_t>(kl));
    putBE32(e + kl, n.recs[static_cast<size_t>(i)]);
    putBE32(e + kl + 4, n.kids[static_cast<size_t>(i)]);
  }
}

// Lays out the two-page tag header. The pool at byte 512 holds the key expression at position 0
// and the FOR expression right after it, each followed by a zero byte left by the memset. Words
// 504/506 give the FOR position and length and 508/510 the key's, with lengths counting the zero.
// Key 'NAME' with no FOR gives 504=5, 506=1, 508=0, 510=5.
void encodeTagHeader(const TagHeader& h, uint8_t* out) {
  std::memset(out, 0, 2 * kPage);
  put32(out, h.root);
  put32(out + 4, h.freeHead);
  put16(out + 12, static_cast<uint32_t>(h.keyLen));
  out[14] = h.options;
  out[15] = 1;
  out[499] = h.caseFolded ? 1 : 0;
  put16(out + 502, h.descending ? 1 : 0);
  uint32_t kLen = static_cast<uint32_t>(h.keyExpr.size()), fLen = static_cast<uint32_t>(h.forExpr.size());
  put16(out + 504, kLen + 1);
  put16(out + 506, fLen + 1);
  put16(out + 508, 0);
  put16(out + 510, kLen + 1);
  std::memcpy(out + 512, h.keyExpr.data(), kLen);
  std::memcpy(out + 512 + kLen + 1, h.forExpr.data(), fLen);
}

namespace {

// Reads a pool entry, stopping at the first zero byte so the counted terminator is not copied. A
// zero length gives empty text, and an entry reaching past the pool fails.
bool poolText(const uint8_t* pool, uint32_t pos, uint32_t len, std::string& out) {
  out.clear();
  if (len == 0) return true;
  if (pos >= kPage || pos + len > kPage) return false;
  const uint8_t* s = pool + pos;
  size_t n = 0;
  while (n < len && s[n]) ++n;
  out.assign(reinterpret_cast<const char*>(s), n);
  return true;
}

}  // namespace

// Reverse of encodeTagHeader; returns null on success. Key lengths outside 1 to 240 are rejected,
// and byte 15 is not checked.
const char* decodeTagHeader(const uint8_t* in, TagHeader& h) {
  h.root = get32(in);
  h.freeHead = get32(in + 4);
  h.keyLen = get16(in + 12);
  h.options = in[14];
  h.caseFolded = in[499] != 0;
  h.descending = get16(in + 502) != 0;
  if (h.keyLen < 1 || h.keyLen > 240) return "bad key length";
  if (!poolText(in + 512, get16(in + 508), get16(in + 510), h.keyExpr)) return "key expression outside its pool";
  if (!poolText(in + 512, get16(in + 504), get16(in + 506), h.forExpr)) return "FOR expression outside its pool";
  return nullptr;
}

}  // namespace zol::cdxpage
