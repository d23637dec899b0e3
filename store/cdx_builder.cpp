#include "store/cdx_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZOL_BIT_GATHER_INSTRUCTIONS 1
#endif

#include "core/error_event.h"

namespace zol {

using namespace cdxpage;

namespace {

void raiseTempError(int gen, int sub, const char* desc, const std::string& path, int os) {
  ErrorEvent e;
  e.genCode = gen;
  e.subsystem = "DBFCDX";
  e.subCode = sub;
  e.description = desc;
  e.fileName = path;
  e.operation = "INDEX";
  e.osCode = os;
  e.canDefault = true;
  raiseError(e);
}

KeyPacking g_packing = KeyPacking::Automatic;

// Whether the processor has bit-gather instructions that are fast: AMD
// processors before family 19h run them in microcode, many times slower than
// the byte tables.
bool gatherIsFast() {
#ifdef ZOL_BIT_GATHER_INSTRUCTIONS
  static const bool fast =
      __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
  return fast;
#else
  return false;
#endif
}

inline uint64_t toBigEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}

// A key being sorted: its first 16 bytes as big-endian words, so that integer
// order is byte order, its record number and where the rest of it is.
struct SortItem {
  uint64_t k0, k1;
  uint32_t rec, idx;
};

// The bits in which a batch of keys differ, gathered into the low bits of one
// word, most significant first: since every other bit is the same in all the
// keys, the order of these words is the order of the keys. Keys of up to 16
// bytes are taken as two big-endian words (k0, k1).
class KeyBits {
 public:
  KeyBits(uint64_t first0, uint64_t first1, uint64_t diff0, uint64_t diff1)
      : m0_(diff0), m1_(diff1), fixed0_(first0 & ~diff0), fixed1_(first1 & ~diff1),
        bits1_(std::popcount(diff1)), bits_(std::popcount(diff0) + std::popcount(diff1)) {
    fast_ = g_packing == KeyPacking::Automatic && gatherIsFast();
    if (!fast_) buildTables();
  }

  // out[i] = gathered bits of key i, shifted up by recBits, | rec.
  void gather(const SortItem* items, size_t n, int recBits, uint64_t* out) const {
#ifdef ZOL_BIT_GATHER_INSTRUCTIONS
    if (fast_) {
      gatherFast(items, n, recBits, out);
      return;
    }
#endif
    for (size_t i = 0; i < n; ++i) out[i] = gatherSlow(items[i].k0, items[i].k1) << recBits | items[i].rec;
  }

  // The two key words of each packed word: heads[2i], heads[2i + 1].
  void spread(const uint64_t* words, size_t n, int recBits, uint64_t* heads) const {
#ifdef ZOL_BIT_GATHER_INSTRUCTIONS
    if (fast_) {
      spreadFast(words, n, recBits, heads);
      return;
    }
#endif
    for (size_t i = 0; i < n; ++i) spreadSlow(words[i] >> recBits, heads[2 * i], heads[2 * i + 1]);
  }

 private:
#ifdef ZOL_BIT_GATHER_INSTRUCTIONS
  __attribute__((target("bmi2"))) void gatherFast(const SortItem* items, size_t n, int recBits, uint64_t* out) const {
    for (size_t i = 0; i < n; ++i) {
      const uint64_t c = bits1_ < 64 ? _pext_u64(items[i].k0, m0_) << bits1_ : 0;
      out[i] = (c | _pext_u64(items[i].k1, m1_)) << recBits | items[i].rec;
    }
  }
  __attribute__((target("bmi2"))) void spreadFast(const uint64_t* words, size_t n, int recBits,
                                                   uint64_t* heads) const {
    const uint64_t low = bits1_ < 64 ? (uint64_t{1} << bits1_) - 1 : ~uint64_t{0};
    for (size_t i = 0; i < n; ++i) {
      const uint64_t c = words[i] >> recBits;
      heads[2 * i] = (bits1_ < 64 ? _pdep_u64(c >> bits1_, m0_) : 0) | fixed0_;
      heads[2 * i + 1] = _pdep_u64(c & low, m1_) | fixed1_;
    }
  }
#endif

  // Without the gather instructions: a table per key byte that varies.
  struct Byte {
    int word, shift;  // where the byte is in (k0, k1)
    int at, width;    // where its varying bits go in the gathered word
    uint64_t in[256];  // byte value -> its bits in place in the gathered word
    uint8_t out[256];  // those bits, right-aligned -> the byte's varying bits
  };

  void buildTables() {
    bytes_.reserve(16);
    int left = bits_;
    for (int j = 0; j < 16; ++j) {
      const int shift = j < 8 ? 56 - 8 * j : 120 - 8 * j;
      const uint32_t m = static_cast<uint32_t>((j < 8 ? m0_ : m1_) >> shift) & 0xFF;
      if (!m) continue;
      Byte& b = bytes_.emplace_back();
      b.word = j < 8 ? 0 : 1;
      b.shift = shift;
      b.width = std::popcount(m);
      left -= b.width;
      b.at = left;
      for (uint32_t v = 0; v < 256; ++v) {
        uint64_t g = 0;
        for (int bit = 7, o = b.width - 1; bit >= 0; --bit)
          if (m >> bit & 1) g |= static_cast<uint64_t>(v >> bit & 1) << o--;
        b.in[v] = g << b.at;
        uint32_t back = 0;
        for (int bit = 7, o = b.width - 1; bit >= 0; --bit)
          if (m >> bit & 1) back |= (o >= 0 && (v >> o & 1) ? 1u : 0u) << bit, --o;
        b.out[v] = static_cast<uint8_t>(back);
      }
    }
  }
  uint64_t gatherSlow(uint64_t k0, uint64_t k1) const {
    uint64_t c = 0;
    for (const Byte& b : bytes_) c |= b.in[((b.word ? k1 : k0) >> b.shift) & 0xFF];
    return c;
  }
  void spreadSlow(uint64_t c, uint64_t& k0, uint64_t& k1) const {
    k0 = fixed0_;
    k1 = fixed1_;
    for (const Byte& b : bytes_) {
      const uint64_t v = b.out[(c >> b.at) & ((uint32_t{1} << b.width) - 1)];
      (b.word ? k1 : k0) |= v << b.shift;
    }
  }

  uint64_t m0_, m1_, fixed0_, fixed1_;
  int bits1_, bits_;
  bool fast_ = false;
  std::vector<Byte> bytes_;
};

// Sorts 64-bit words by their bytes from byte d down, a bucket per byte value:
// sortWordsInPlace leaves the result in `a`, sortWordsInto moves `src` into
// `dst` sorted; `tmp` and `src` are scratch of the same size. Buckets move
// between the two arrays, so each pass is a sequential read and 256 streams of
// writes; small buckets get an insertion sort.
void sortWordsInto(uint64_t* src, uint64_t* dst, size_t n, int d);

constexpr size_t kSmallWordBucket = 64;

void insertionSort(uint64_t* a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const uint64_t v = a[i];
    size_t j = i;
    for (; j > 0 && a[j - 1] > v; --j) a[j] = a[j - 1];
    a[j] = v;
  }
}

void sortSmall(uint64_t* a, size_t n) {
  if (n <= 16)
    insertionSort(a, n);
  else
    std::sort(a, a + n);
}

// Counts of byte (shift) in four interleaved tables, so that runs of one value
// (keys that come in nearly sorted) do not wait on the same counter.
void countBytes(const uint64_t* a, size_t n, int shift, size_t* count) {
  size_t c[4][256] = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++c[0][(a[i] >> shift) & 0xFF];
    ++c[1][(a[i + 1] >> shift) & 0xFF];
    ++c[2][(a[i + 2] >> shift) & 0xFF];
    ++c[3][(a[i + 3] >> shift) & 0xFF];
  }
  for (; i < n; ++i) ++c[0][(a[i] >> shift) & 0xFF];
  for (int b = 0; b < 256; ++b) count[b] = c[0][b] + c[1][b] + c[2][b] + c[3][b];
}

// The first byte from d on in which the words differ (8: none), with its counts.
int splitByte(const uint64_t* a, size_t n, int d, size_t* count) {
  for (; d < 8; ++d) {
    const int shift = 56 - 8 * d;
    countBytes(a, n, shift, count);
    if (count[(a[0] >> shift) & 0xFF] != n) break;
  }
  return d;
}

// Moves the words to their buckets, two at a time: a pair bound for the same
// bucket (keys that come in nearly sorted) moves its write position once.
void distribute(const uint64_t* a, uint64_t* out, size_t n, int shift, const size_t* count) {
  size_t pos[256];
  size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    pos[b] = at;
    at += count[b];
  }
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const uint64_t v = a[i], w = a[i + 1];
    const size_t bv = (v >> shift) & 0xFF, bw = (w >> shift) & 0xFF;
    if (bv == bw) {
      const size_t p = pos[bv];
      out[p] = v;
      out[p + 1] = w;
      pos[bv] = p + 2;
    } else {
      out[pos[bv]++] = v;
      out[pos[bw]++] = w;
    }
  }
  for (; i < n; ++i) out[pos[(a[i] >> shift) & 0xFF]++] = a[i];
}

void sortWordsInPlace(uint64_t* a, uint64_t* tmp, size_t n, int d) {
  if (n <= kSmallWordBucket) return sortSmall(a, n);
  size_t count[256];
  if ((d = splitByte(a, n, d, count)) >= 8) return;
  distribute(a, tmp, n, 56 - 8 * d, count);
  size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    if (count[b]) sortWordsInto(tmp + at, a + at, count[b], d + 1);
    at += count[b];
  }
}

void sortWordsInto(uint64_t* src, uint64_t* dst, size_t n, int d) {
  if (n <= kSmallWordBucket) {
    std::memcpy(dst, src, n * sizeof *src);
    return sortSmall(dst, n);
  }
  size_t count[256];
  if ((d = splitByte(src, n, d, count)) >= 8) {
    std::memcpy(dst, src, n * sizeof *src);
    return;
  }
  distribute(src, dst, n, 56 - 8 * d, count);
  size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    if (count[b] > 1) sortWordsInPlace(dst + at, src + at, count[b], d + 1);
    at += count[b];
  }
}

}  // namespace

void setKeyPacking(KeyPacking packing) { g_packing = packing; }

// ---------------------------------------------------------------- sorting

class CdxTagBuilder::Sorter {
 public:
  Sorter(FileSystem& fs, std::string tempPath, int kl, size_t budget)
      : fs_(fs),
        path_(std::move(tempPath)),
        kl_(kl),
        headLen_(std::min(kl, 16)),
        tailLen_(kl > 16 ? kl - 16 : 0),
        // Short keys may be packed into one word each for sorting, next to the items.
        perKey_(sizeof(Item) + static_cast<size_t>(tailLen_) + (tailLen_ ? 0 : sizeof(uint64_t))),
        budget_(budget) {}
  ~Sorter() {
    if (tmp_) {
      tmp_.reset();
      fs_.remove(path_);
    }
  }

  void reserve(size_t n) {
    reserved_ = std::min(n, budget_ / perKey_ + 1);
    items_.reserve(reserved_);
    if (tailLen_) arena_.reserve(reserved_ * static_cast<size_t>(tailLen_));
  }

  bool add(const uint8_t* key, uint32_t rec) {
    Item it{0, 0, rec, static_cast<uint32_t>(items_.size())};
    loadHead(key, it.k0, it.k1);
    if (items_.empty()) {
      first0_ = it.k0;
      first1_ = it.k1;
      diff0_ = diff1_ = 0;
      maxRec_ = 0;
    }
    diff0_ |= it.k0 ^ first0_;
    diff1_ |= it.k1 ^ first1_;
    maxRec_ = std::max(maxRec_, rec);
    items_.push_back(it);
    if (tailLen_) arena_.insert(arena_.end(), key + 16, key + kl_);
    if (items_.size() * perKey_ >= budget_) return spill();
    return true;
  }

  // Hands every key over in (key, record number) order: out(key, recno) with
  // `key` valid for the call only; out returns false to stop.
  template <class Out>
  bool drain(Out&& out) {
    if (runs_.empty()) {
      sortItems();
      return eachSorted(out);
    }
    if (!items_.empty() && !spill()) return false;
    return merge(out);
  }

  uint32_t runs() const { return static_cast<uint32_t>(runs_.size()); }

 private:
  using Item = SortItem;
  struct Run {
    uint64_t off, count;
  };

  bool less(const Item& a, const Item& b) const {
    if (a.k0 != b.k0) return a.k0 < b.k0;
    if (a.k1 != b.k1) return a.k1 < b.k1;
    if (tailLen_) {
      const size_t tl = static_cast<size_t>(tailLen_);
      int c = std::memcmp(arena_.data() + a.idx * tl, arena_.data() + b.idx * tl, tl);
      if (c) return c < 0;
    }
    return a.rec < b.rec;
  }

  // Keys of at most 16 bytes whose differing bits and record number fit in 64
  // bits are sorted as single words (see KeyBits), which leaves the items
  // free; the others by their bytes from the most significant one down.
  void sortItems() {
    const size_t n = items_.size();
    const int recBits = std::bit_width(maxRec_);
    const int keyBits = std::popcount(diff0_) + std::popcount(diff1_);
    if (!tailLen_ && n >= 1024 && keyBits + recBits <= 64) {
      const KeyBits& kb = packed_.emplace(first0_, first1_, diff0_, diff1_);
      recBits_ = recBits;
      words_.resize(n);
      kb.gather(items_.data(), n, recBits, words_.data());
      std::vector<Item>().swap(items_);
      std::unique_ptr<uint64_t[]> scratch(new uint64_t[n]);
      sortWordsInPlace(words_.data(), scratch.get(), n, (64 - keyBits - recBits) / 8);
      return;
    }
    if (n < 2) return;
    int from = diff0_ ? std::countl_zero(diff0_) / 8 : diff1_ ? 8 + std::countl_zero(diff1_) / 8 : 16;
    radix(items_.data(), n, from);
  }

  // Calls out(key, recno) for the sorted keys in order; `key` has room for
  // kl + 16 bytes.
  template <class Out>
  bool eachSorted(Out& out) {
    alignas(8) uint8_t key[kMaxKeyLength + 16];
    if (packed_) {
      constexpr size_t kBatch = 256;
      uint64_t heads[2 * kBatch];
      const uint64_t recMask = recBits_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << recBits_) - 1;
      for (size_t at = 0; at < words_.size(); at += kBatch) {
        const size_t m = std::min(kBatch, words_.size() - at);
        packed_->spread(words_.data() + at, m, recBits_, heads);
        for (size_t i = 0; i < m; ++i) {
          const uint64_t h[2] = {toBigEndian(heads[2 * i]), toBigEndian(heads[2 * i + 1])};
          std::memcpy(key, h, 16);
          if (!out(static_cast<const uint8_t*>(key), static_cast<uint32_t>(words_[at + i] & recMask))) return false;
        }
      }
      return true;
    }
    for (const Item& it : items_) {
      keyOf(it, key);
      if (!out(static_cast<const uint8_t*>(key), it.rec)) return false;
    }
    return true;
  }

  // Empties the sorter for the next run.
  void clear() {
    items_.clear();
    arena_.clear();
    words_.clear();
    if (packed_) {
      packed_.reset();
      items_.reserve(reserved_);
    }
  }

  static constexpr size_t kSmallBucket = 48;

  void radix(Item* a, size_t n, int d) {
    for (;;) {
      if (n <= kSmallBucket || d >= headLen_) {
        finishBucket(a, n, d);
        return;
      }
      size_t count[256] = {};
      const uint64_t Item::*word = d < 8 ? &Item::k0 : &Item::k1;
      const int shift = d < 8 ? 56 - 8 * d : 120 - 8 * d;
      for (size_t i = 0; i < n; ++i) ++count[(a[i].*word >> shift) & 0xFF];
      if (count[(a[0].*word >> shift) & 0xFF] == n) {
        ++d;  // every key has this byte
        continue;
      }
      size_t head[256], end[256];
      size_t at = 0;
      for (int b = 0; b < 256; ++b) {
        head[b] = at;
        at += count[b];
        end[b] = at;
      }
      for (int b = 0; b < 256; ++b) {
        while (head[b] < end[b]) {
          Item v = a[head[b]];
          uint32_t c = (v.*word >> shift) & 0xFF;
          while (c != static_cast<uint32_t>(b)) {
            std::swap(v, a[head[c]++]);
            c = (v.*word >> shift) & 0xFF;
          }
          a[head[b]++] = v;
        }
      }
      at = 0;
      for (int b = 0; b < 256; ++b) {
        if (count[b] > 1) radix(a + at, count[b], d + 1);
        at += count[b];
      }
      return;
    }
  }

  // A bucket whose keys agree on their first d bytes.
  void finishBucket(Item* a, size_t n, int d) {
    if (d >= headLen_ && !tailLen_) {
      // Equal keys: record number order, which they mostly come in already.
      if (!std::is_sorted(a, a + n, [](const Item& x, const Item& y) { return x.rec < y.rec; }))
        std::sort(a, a + n, [](const Item& x, const Item& y) { return x.rec < y.rec; });
      return;
    }
    std::sort(a, a + n, [this](const Item& x, const Item& y) { return less(x, y); });
  }

  // The first 16 bytes of a key as big-endian words, zero past its end: whole
  // words where the key has them, so no byte-wise copy is read back as words.
  void loadHead(const uint8_t* key, uint64_t& k0, uint64_t& k1) const {
    auto load = [key](int at) {
      uint64_t v;
      std::memcpy(&v, key + at, 8);
      return toBigEndian(v);
    };
    if (kl_ >= 8) {
      k0 = load(0);
      if (kl_ >= 16)
        k1 = load(8);
      else if (kl_ > 8)
        k1 = load(kl_ - 8) << (8 * (16 - kl_));  // bytes 8..kl-1, the overlap shifted out
      return;
    }
    for (int b = 0; b < kl_; ++b) k0 |= static_cast<uint64_t>(key[b]) << (56 - 8 * b);
  }

  // Writes the key of `it` to `out`, which has room for kl + 16 bytes.
  void keyOf(const Item& it, uint8_t* out) const {
    const uint64_t h[2] = {toBigEndian(it.k0), toBigEndian(it.k1)};
    std::memcpy(out, h, 16);
    if (tailLen_) std::memcpy(out + 16, arena_.data() + static_cast<size_t>(it.idx) * tailLen_, static_cast<size_t>(tailLen_));
  }

  bool spill() {
    if (!tmp_) {
      int os = 0;
      tmp_ = fs_.open(path_, OpenMode::CreateTruncate, true, os);
      if (!tmp_) {
        raiseTempError(ErrGen::Create, 1006, "Create error", path_, os);
        return false;
      }
    }
    const size_t count = items_.size();
    sortItems();
    const size_t rs = static_cast<size_t>(kl_) + 4;
    std::vector<uint8_t> buf;
    buf.reserve(std::min<size_t>(count * rs, 1 << 20));
    Run run{tmpSize_, count};
    auto put = [&]() {
      if (tmp_->writeAt(tmpSize_, buf.data(), buf.size()) != buf.size()) {
        raiseTempError(ErrGen::Write, 1011, "Write error", path_, tmp_->osError());
        return false;
      }
      tmpSize_ += buf.size();
      buf.clear();
      return true;
    };
    auto write = [&](const uint8_t* key, uint32_t rec) {
      size_t at = buf.size();
      buf.resize(at + rs);
      std::memcpy(buf.data() + at, key, static_cast<size_t>(kl_));
      put32(buf.data() + at + kl_, rec);
      return buf.size() + rs <= (1 << 20) || put();
    };
    if (!eachSorted(write)) return false;
    if (!buf.empty() && !put()) return false;
    runs_.push_back(run);
    clear();
    return true;
  }

  template <class Out>
  bool merge(Out& out) {
    const size_t rs = static_cast<size_t>(kl_) + 4;
    size_t perRun = std::max<size_t>(1, std::min<size_t>(1 << 20, budget_ / runs_.size()) / rs);
    struct Reader {
      uint64_t off, left;
      std::vector<uint8_t> buf;
      size_t pos = 0, len = 0;
    };
    std::vector<Reader> rd(runs_.size());
    auto fill = [&](Reader& r) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(r.left, perRun));
      r.buf.resize(n * rs);
      if (tmp_->readAt(r.off, r.buf.data(), n * rs) != n * rs) {
        raiseTempError(ErrGen::Read, 1010, "Read error", path_, tmp_->osError());
        return false;
      }
      r.off += n * rs;
      r.left -= n;
      r.pos = 0;
      r.len = n;
      return true;
    };
    auto cur = [&](int i) { return rd[static_cast<size_t>(i)].buf.data() + rd[static_cast<size_t>(i)].pos * rs; };
    auto greater = [&](int a, int b) {
      const uint8_t* x = cur(a);
      const uint8_t* y = cur(b);
      int c = std::memcmp(x, y, static_cast<size_t>(kl_));
      if (c) return c > 0;
      return get32(x + kl_) > get32(y + kl_);
    };
    std::vector<int> heap;
    for (size_t i = 0; i < runs_.size(); ++i) {
      rd[i].off = runs_[i].off;
      rd[i].left = runs_[i].count;
      if (rd[i].left == 0) continue;
      if (!fill(rd[i])) return false;
      heap.push_back(static_cast<int>(i));
    }
    std::make_heap(heap.begin(), heap.end(), greater);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), greater);
      int i = heap.back();
      Reader& r = rd[static_cast<size_t>(i)];
      const uint8_t* rec = cur(i);
      if (!out(rec, get32(rec + kl_))) return false;
      if (++r.pos == r.len) {
        if (r.left == 0) {
          heap.pop_back();
          continue;
        }
        if (!fill(r)) return false;
      }
      std::push_heap(heap.begin(), heap.end(), greater);
    }
    return true;
  }

  FileSystem& fs_;
  std::string path_;
  int kl_;
  int headLen_;
  int tailLen_;
  size_t perKey_;  // bytes of memory a key takes
  size_t budget_;
  std::vector<Item> items_;
  std::vector<uint8_t> arena_;
  size_t reserved_ = 0;
  // Bits in which some key's first 16 bytes differ from the first key's.
  uint64_t first0_ = 0, first1_ = 0, diff0_ = 0, diff1_ = 0;
  uint32_t maxRec_ = 0;
  // Sorted keys packed one to a word, when sortItems could.
  std::optional<KeyBits> packed_;
  int recBits_ = 0;
  std::vector<uint64_t> words_;
  std::unique_ptr<File> tmp_;
  uint64_t tmpSize_ = 0;
  std::vector<Run> runs_;
};

// ---------------------------------------------------------------- writing

// Writes sorted entries as full leaves, then each interior level from the
// separators of the level below, then the header. A leaf is laid out in a
// page-sized buffer as its entries arrive: key tails from the end of the page
// down, each entry's record number and counts on the side until the leaf is
// full and its entry size known.
class CdxTreeWriter {
 public:
  CdxTreeWriter(CdxFile& f, int kl, KeyType type) : f_(f), kl_(kl), type_(type), pad_(keyPadByte(type)) {
    for (int w = 0; w <= 32; ++w) entryBytes_[w] = leafFormat(kl_, w ? uint32_t{1} << (w - 1) : 0).bytes;
  }

  bool begin() {
    header_ = f_.allocHeader();
    return header_ != 0;
  }

  // REQUIRES: entries come in ascending (key, record number) order.
  bool add(const uint8_t* key, uint32_t rec) {
    const int t = trailCount(key, kl_, pad_);
    if (n_ > 0) {
      const int d = dupCount(prev_, lastTrail_, key, t, kl_);
      const int tl = kl_ - d - t;
      const uint32_t mr = std::max(maxRec_, rec);
      if ((n_ + 1) * entryBytes_[std::bit_width(mr)] + (static_cast<int>(kPage) - tail_) + tl <= kLeafRoom) {
        put(key, rec, d, t, tl);
        maxRec_ = mr;
        return true;
      }
      uint32_t next = f_.allocPage();
      if (!next || !writeLeaf(next, kAttrLeaf)) return false;
      prevLeaf_ = leafOff_;
      leafOff_ = next;
      n_ = 0;
      tail_ = static_cast<int>(kPage);
    } else if (leafOff_ == kNone) {
      if (!(leafOff_ = f_.allocPage())) return false;
    }
    put(key, rec, 0, t, kl_ - t);
    maxRec_ = rec;
    return true;
  }

  CdxTag* finish(const std::string& name, const std::string& keyExpr, const std::string& forExpr, uint8_t options,
                 bool descending) {
    if (leafOff_ == kNone && !(leafOff_ = f_.allocPage())) return nullptr;
    bool only = leaves_ == 0;
    if (!writeLeaf(kNone, only ? kAttrRoot | kAttrLeaf : kAttrLeaf)) return nullptr;
    Node level = std::move(seps_);
    const int maxK = maxInteriorKeys(kl_);
    while (level.n > 1) {
      int pages = (level.n + maxK - 1) / maxK;
      std::vector<uint32_t> offs(static_cast<size_t>(pages));
      for (auto& o : offs)
        if (!(o = f_.allocPage())) return nullptr;
      // Spread entries evenly so no page of a level is left nearly empty.
      int base = level.n / pages, extra = level.n % pages, from = 0;
      Node up;
      for (int j = 0; j < pages; ++j) {
        int to = from + base + (j < extra ? 1 : 0);
        uint8_t* p = f_.page(offs[static_cast<size_t>(j)], true);
        if (!p) return nullptr;
        encodeInterior(level, from, to, kl_, pages == 1 ? kAttrRoot : 0, j ? offs[static_cast<size_t>(j) - 1] : kNone,
                       j + 1 < pages ? offs[static_cast<size_t>(j) + 1] : kNone, p);
        up.insert(up.n, level.key(to - 1, kl_), level.recs[static_cast<size_t>(to) - 1], offs[static_cast<size_t>(j)], kl_);
        from = to;
      }
      level = std::move(up);
      f_.trimCache();
    }
    TagHeader h;
    h.root = level.kids[0];
    h.keyLen = kl_;
    h.options = options;
    h.descending = descending;
    h.keyExpr = keyExpr;
    h.forExpr = forExpr;
    uint8_t buf[2 * kPage];
    encodeTagHeader(h, buf);
    for (uint32_t o : {0u, kPage}) {
      uint8_t* p = f_.page(header_ + o, true);
      if (!p) return nullptr;
      std::memcpy(p, buf + o, kPage);
    }
    std::string skey = name;
    skey.resize(static_cast<size_t>(f_.structure_->keyLength()), ' ');
    if (f_.structure_->insert(skey, header_) == CdxTag::Edit::Failed) return nullptr;
    CdxTag* t = f_.registerTag(header_, h, name, type_);
    t->structKey_ = skey;
    if (!f_.flush()) return nullptr;
    return t;
  }

 private:
  static constexpr int kMaxLeafEntries = kLeafRoom / 3 + 1;

  // Appends an entry that fits: its tail goes below the tails already there.
  void put(const uint8_t* key, uint32_t rec, int d, int t, int tl) {
    tail_ -= tl;
    copyPiece(page_ + tail_, key + d, tl);
    recs_[n_] = rec;
    dups_[n_] = static_cast<uint8_t>(d);
    trails_[n_] = static_cast<uint8_t>(t);
    ++n_;
    std::memcpy(prev_, key, static_cast<size_t>(kl_));
    lastTrail_ = t;
  }

  bool writeLeaf(uint32_t right, uint16_t attr) {
    uint8_t* p = f_.page(leafOff_, true);
    if (!p) return false;
    const LeafFormat fm = leafFormat(kl_, n_ ? maxRec_ : 0);
    const int entriesEnd = kLeafHeader + n_ * fm.bytes;
    if (entriesEnd > tail_) return f_.corrupt("leaf overflow while building a tag");
    // Entries go out as 8-byte little-endian words, each overlapping the next;
    // the spare room past the last one keeps the stores inside the buffer.
    const int dupShift = fm.recBits, trailShift = fm.recBits + fm.cntBits;
    uint8_t* e = entries_;
    for (int i = 0; i < n_; ++i, e += fm.bytes) {
      uint64_t v = recs_[i] | static_cast<uint64_t>(dups_[i]) << dupShift | static_cast<uint64_t>(trails_[i]) << trailShift;
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      std::memcpy(e, &v, 8);
    }
    put16(page_, attr);
    put16(page_ + 2, static_cast<uint32_t>(n_));
    put32(page_ + 4, prevLeaf_);
    put32(page_ + 8, right);
    put16(page_ + 12, static_cast<uint32_t>(tail_ - entriesEnd));
    put32(page_ + 14, fm.recBits >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << fm.recBits) - 1);
    page_[18] = page_[19] = static_cast<uint8_t>((1u << fm.cntBits) - 1);
    page_[20] = static_cast<uint8_t>(fm.recBits);
    page_[21] = page_[22] = static_cast<uint8_t>(fm.cntBits);
    page_[23] = static_cast<uint8_t>(fm.bytes);
    std::memcpy(page_ + kLeafHeader, entries_, static_cast<size_t>(n_ * fm.bytes));
    std::memset(page_ + entriesEnd, 0, static_cast<size_t>(tail_ - entriesEnd));
    std::memcpy(p, page_, kPage);
    if (n_ > 0 || leaves_ == 0) {
      static const uint8_t zeros[kMaxKeyLength] = {};
      seps_.attr = 0;
      seps_.insert(seps_.n, n_ ? prev_ : zeros, n_ ? recs_[n_ - 1] : 0, leafOff_, kl_);
    }
    ++leaves_;
    if (leaves_ % 1024 == 0) f_.trimCache();
    return true;
  }

  CdxFile& f_;
  int kl_;
  KeyType type_;
  uint8_t pad_;
  uint32_t header_ = 0;
  int entryBytes_[33];  // entry size of a leaf by the bit width of its greatest record number
  // The leaf being filled.
  uint8_t page_[kPage];
  uint8_t entries_[kLeafRoom + 8];
  uint32_t recs_[kMaxLeafEntries];
  uint8_t dups_[kMaxLeafEntries], trails_[kMaxLeafEntries];
  int n_ = 0, tail_ = static_cast<int>(kPage), lastTrail_ = 0;
  uint32_t maxRec_ = 0;
  uint8_t prev_[kMaxKeyLength];  // the last key added
  Node seps_;
  uint32_t leafOff_ = kNone, prevLeaf_ = kNone;
  uint64_t leaves_ = 0;
};

// ---------------------------------------------------------------- CdxTagBuilder

CdxTagBuilder::CdxTagBuilder(CdxFile& file, std::string name, std::string keyExpr, std::string forExpr, KeyType type,
                             int keyLength, bool unique, bool descending, size_t memoryBudget, std::string tempPath)
    : file_(file),
      name_(cdxTagName(name)),
      keyExpr_(std::move(keyExpr)),
      forExpr_(std::move(forExpr)),
      type_(type),
      keyLen_(keyLength),
      unique_(unique),
      descending_(descending) {
  if (tempPath.empty()) tempPath = file.path() + ".srt";
  sorter_ = std::make_unique<Sorter>(file.fileSystem(), std::move(tempPath), keyLength, std::max<size_t>(memoryBudget, 1));
}

CdxTagBuilder::~CdxTagBuilder() = default;

void CdxTagBuilder::reserve(size_t keys) { sorter_->reserve(keys); }

uint32_t CdxTagBuilder::spilledRuns() const { return sorter_->runs(); }

bool CdxTagBuilder::add(std::string_view key, uint32_t recno) {
  if (failed_ || key.size() != static_cast<size_t>(keyLen_)) return false;
  if (!sorter_->add(reinterpret_cast<const uint8_t*>(key.data()), recno)) {
    failed_ = true;
    return false;
  }
  ++added_;
  return true;
}

CdxTag* CdxTagBuilder::finish() {
  if (failed_) return nullptr;
  if (file_.findTag(name_) && !file_.removeTag(name_)) return nullptr;
  CdxTreeWriter w(file_, keyLen_, type_);
  if (!w.begin()) return nullptr;
  std::string prev;
  bool havePrev = false;
  bool ok = sorter_->drain([&](const uint8_t* key, uint32_t rec) {
    if (unique_) {
      std::string_view k(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLen_));
      if (havePrev && k == prev) return true;  // the lowest record number of a key stays
      prev.assign(k);
      havePrev = true;
    }
    return w.add(key, rec);
  });
  if (!ok) return nullptr;
  uint8_t options = CdxOption::Compact | CdxOption::Compound;
  if (unique_) options |= CdxOption::Unique;
  if (!forExpr_.empty()) options |= CdxOption::HasFor;
  return w.finish(name_, keyExpr_, forExpr_, options, descending_);
}

// ---------------------------------------------------------------- cdxCreateTag

CdxBuildResult cdxCreateTag(CdxFile& file, const CdxTagSpec& tagDef, RecordScan& scan, const CdxBuildOptions& opt) {
  CdxBuildResult res;
  std::string name = cdxTagName(tagDef.name);
  if (name.empty()) {
    raiseExpressionError(tagDef.keyExpr, "no tag name", file.path());
    return res;
  }
  if (tagDef.keyExpr.size() + tagDef.forExpr.size() > 510) {
    ErrorEvent e;
    e.genCode = ErrGen::DataWidth;
    e.subsystem = "DBFCDX";
    e.subCode = 1054;
    e.description = "Data width error";
    e.fileName = file.path();
    e.operation = "INDEX";
    e.args.push_back(tagDef.keyExpr);
    e.canDefault = true;
    raiseError(e);
    return res;
  }
  std::string why;
  auto key = KeyExpr::compile(tagDef.keyExpr, scan.fields(), &why);
  if (!key) {
    raiseExpressionError(tagDef.keyExpr, why, file.path());
    return res;
  }
  std::unique_ptr<KeyExpr> cond;
  if (!tagDef.forExpr.empty()) {
    cond = KeyExpr::compile(tagDef.forExpr, scan.fields(), &why);
    if (!cond) {
      raiseExpressionError(tagDef.forExpr, why, file.path());
      return res;
    }
  }
  if (!learnKeyLayout(*key, scan.fields(), res.type, res.keyLength, file.path())) return res;
  if (file.findTag(name) && !file.removeTag(name)) return res;

  CdxTagBuilder b(file, name, tagDef.keyExpr, tagDef.forExpr, res.type, res.keyLength, tagDef.unique, tagDef.descending,
                  opt.memoryBudget, opt.tempPath);
  const uint32_t count = scan.recordCount();
  b.reserve(count);
  std::string keyBuf;
  uint32_t since = 0;
  for (uint32_t recno = 1; recno <= count; ++recno) {
    if (opt.progress && (recno == 1 || opt.interval == 0 || since >= opt.interval)) {
      since = 0;
      if (!opt.progress(res.scanned)) {
        res.cancelled = true;
        break;
      }
    }
    if (!scan.load(recno)) return res;
    ++res.scanned;
    ++since;
    const FieldSource& fields = scan.fields();
    if (cond) {
      Value c = cond->evaluate(fields);
      if (!(c.isLogical() && c.logical())) continue;
    }
    if (!(res.type == KeyType::Character && key->fastKey(fields, res.keyLength, keyBuf)) &&
        !buildKey(key->evaluate(fields), res.type, res.keyLength, keyBuf)) {
      raiseExpressionError(tagDef.keyExpr, "value of another type in record " + std::to_string(recno), file.path());
      return res;
    }
    if (!b.add(keyBuf, recno)) return res;
  }
  if (opt.progress && since > 0 && !res.cancelled) opt.progress(res.scanned);
  res.keys = b.keys();
  res.tag = b.finish();
  res.spilledRuns = b.spilledRuns();
  if (!res.tag) res.keys = 0;
  return res;
}

}  // namespace zol
