/*
 * Checks table, memo and index files by reading their raw bytes and reports every problem found as
 * a Problem rather than stopping at the first. Checker walks the table header, field descriptors,
 * file size and each record, and gathers the memo block numbers of the records on the way;
 * checkMemo then checks those blocks and the free-block list against the memo header. verifyIndex
 * opens the table and its index through the engine, catches engine errors as problems, and
 * compares each tag's keys with the keys that every record gives now.
 */
#include "verify.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "core/date.h"
#include "core/numtext.h"
#include "store/cdx.h"
#include "store/dbf.h"
#include "store/expr.h"
#include "store/field_codec.h"
#include "store/dbf_types.h"

namespace zol {

// Builds one report line; for example a warning in a.dbf, record 3, field NAME reads "warning:
// a.dbf record 3 field NAME: message". A record of 0 and an empty field are left out.
std::string Problem::text() const {
  std::string s = warning ? "warning: " + file : file;
  if (record) s += " record " + std::to_string(record);
  if (!field.empty()) s += " field " + field;
  return s + ": " + message;
}

namespace {

// Little-endian readers for table and index-list fields; be32 reads the big-endian numbers of the
// memo file.
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One memo pointer found in a record, kept so the memo file is checked only after the whole table
// has been read.
struct MemoRef {
  uint32_t record;
  std::string field;
  uint32_t block;
};

// Holds the report while one table is checked; path_ names the file that add and warn report
// under, and checkMemo switches it to the memo file for a while.
class Checker {
 public:
  Checker(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  std::vector<Problem> run();

 private:
  void add(uint32_t rec, const std::string& field, const std::string& msg) {
    out_.push_back({path_, rec, field, msg});
  }
  void warn(uint32_t rec, const std::string& msg) { out_.push_back({path_, rec, "", msg, true}); }
  void checkMemo(const std::string& memoPath, const std::vector<MemoRef>& refs);

  FileSystem& fs_;
  std::string path_;
  std::vector<Problem> out_;
};

std::vector<Problem> Checker::run() {
  int os = 0;
  // A table that cannot be opened yields a single problem carrying the OS error code.
  auto f = fs_.open(path_, OpenMode::ReadOnly, false, os);
  if (!f) {
    add(0, "", "cannot be opened (OS error " + std::to_string(os) + ")");
    return out_;
  }
  const uint64_t size = f->size();
  unsigned char h[32];
  if (f->readAt(0, h, 32) != 32) {
    add(0, "", "header shorter than 32 bytes");
    return out_;
  }
  static const unsigned char versions[] = {0x02, 0x03, 0x04, 0x06, 0x30, 0x31, 0x32, 0x7B,
                                           0x83, 0x86, 0x8B, 0xE5, 0xE6, 0xF5, 0xF6};
  if (std::find(std::begin(versions), std::end(versions), h[0]) == std::end(versions))
    add(0, "", "unknown version byte " + std::to_string(h[0]));
  // Only code page 1252, or none, matches how texts are read; any other declared page is a
  // warning, not damage.
  const int page = declaredCodePage(h[29]);
  if (page != 0 && page != 1252)
    warn(0, "the header declares " + codePageText(h[29]) + "; its texts are read as Windows-1252");
  // Record count at offset 4, header length at 8, record length at 10.
  const uint32_t count = le32(h + 4), hdrLen = le16(h + 8), recLen = le16(h + 10);
  // 65 is the least a header can be: 32 bytes of table header, one 32-byte descriptor and the 0x0D
  // terminator. Checking against the size also keeps the later subtraction size - hdrLen from
  // wrapping.
  if (hdrLen < 65 || hdrLen > size) {
    add(0, "", "header length " + std::to_string(hdrLen) + " impossible for a file of " + std::to_string(size) + " bytes");
    return out_;
  }
  std::vector<unsigned char> d(hdrLen - 32);
  if (f->readAt(32, d.data(), d.size()) != d.size()) {
    add(0, "", "descriptor area cut short");
    return out_;
  }
  std::vector<FieldDesc> fields;
  std::set<std::string> names;
  bool terminated = false, memo = false;
  int offset = 1;
  // Steps through 32-byte descriptors; testing i + 1 rather than i + 32 still lets the loop see a
  // terminator that has fewer than 32 bytes after it.
  for (size_t i = 0; i + 1 <= d.size(); i += 32) {
    if (d[i] == 0x0D) {
      terminated = true;
      break;
    }
    if (i + 32 > d.size()) break;
    FieldDesc fd;
    size_t n = 0;
    while (n < 11 && d[i + n]) ++n;
    fd.name.assign(reinterpret_cast<const char*>(&d[i]), n);
    fd.type = static_cast<char>(d[i + 11]);
    fd.width = d[i + 16];
    fd.decimals = d[i + 17];
    // A Character field keeps the high byte of its width in the decimals byte: width 44 with
    // decimals 1 gives 300.
    if (fd.type == 'C') fd.width += fd.decimals * 256, fd.decimals = 0;
    // Offsets start at 1 because byte 0 of every record is the deletion flag.
    fd.offset = offset;
    offset += fd.width;
    if (std::string("CNDMLF").find(fd.type) == std::string::npos)
      add(0, fd.name, std::string("unknown field type '") + fd.type + "'");
    if (fd.width == 0) add(0, fd.name, "width 0");
    if (fd.type == 'D' && fd.width != 8) add(0, fd.name, "date field not 8 wide");
    if (fd.type == 'M' && fd.width != 10 && fd.width != 4) add(0, fd.name, "memo field neither 10 nor 4 wide");
    // A number needs room for its point and at least one digit before it: width 5 with 4 decimals
    // is reported.
    if ((fd.type == 'N' || fd.type == 'F') && fd.decimals && fd.decimals >= fd.width - 1)
      add(0, fd.name, "more decimals than the width holds");
    if (fd.name.empty()) add(0, "", "field without a name");
    if (!names.insert(fd.name).second) add(0, fd.name, "field name repeated");
    memo = memo || fd.type == 'M';
    fields.push_back(fd);
  }
  if (!terminated) add(0, "", "field descriptors without the 0x0D terminator");
  if (fields.empty()) {
    add(0, "", "no fields");
    return out_;
  }
  if (static_cast<uint32_t>(offset) != recLen)
    add(0, "", "record length " + std::to_string(recLen) + " differs from the fields' " + std::to_string(offset));
  // Records are not read when their length is zero (it divides below) or cannot hold the fields.
  if (recLen == 0 || static_cast<uint32_t>(offset) > recLen) return out_;
  const uint64_t end = hdrLen + uint64_t(count) * recLen;
  if (size < end)
    add(0, "", "file holds " + std::to_string((size - hdrLen) / recLen) + " records, header claims " +
                   std::to_string(count));
  else if (size > end + 1)
    // What an append cut short leaves: the header never counted them, and the
    // next write of the table drops them.
    warn(0, std::to_string(size - end) + " stray bytes after the last record");
  else if (size == end + 1) {
    // Exactly one byte after the records must be the end-of-file mark 0x1A.
    unsigned char c = 0;
    f->readAt(end, &c, 1);
    if (c != 0x1A) add(0, "", "last byte after the records is not the end-of-file mark");
  }

  std::vector<MemoRef> refs;
  // Only the first record seen for each hash is stored, and a hit is confirmed by rereading that
  // record from the file, since different bytes can share a hash.
  std::unordered_map<size_t, uint32_t> seen;  // hash of a live record's bytes -> its first record number
  constexpr uint32_t kDuplicatesShown = 20;
  uint32_t duplicates = 0;
  // Checks only records that are both counted in the header and wholly present in the file.
  const uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>(count, (size - hdrLen) / recLen));
  // Reads about 1 MiB at a time, at least one record: a record length of 100 gives 10485 records
  // per read.
  const uint32_t per = std::max<uint32_t>(1, (1 << 20) / recLen);
  std::vector<char> buf(size_t(per) * recLen);
  for (uint32_t first = 1; first <= whole; first += per) {
    uint32_t n = std::min(per, whole - first + 1);
    if (f->readAt(hdrLen + uint64_t(first - 1) * recLen, buf.data(), size_t(n) * recLen) != size_t(n) * recLen) {
      add(first, "", "read failed");
      break;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const char* r = &buf[size_t(i) * recLen];
      const uint32_t recno = first + i;
      // A flag that is neither blank nor '*' is reported, and such a record is also left out of
      // the duplicate check below.
      if (r[0] != ' ' && r[0] != '*') add(recno, "", "deletion flag is neither blank nor '*'");
      if (r[0] == ' ') {
        // Only live records (blank flag) are compared for repeated bytes.
        auto [it, fresh] = seen.try_emplace(std::hash<std::string_view>{}(std::string_view(r, recLen)), recno);
        std::string other(recLen, '\0');
        if (!fresh && f->readAt(hdrLen + uint64_t(it->second - 1) * recLen, other.data(), recLen) == recLen &&
            std::memcmp(other.data(), r, recLen) == 0) {
          // Every duplicate is counted, but only the first 20 are listed; the total comes as one
          // warning at the end.
          if (++duplicates <= kDuplicatesShown)
            warn(recno, "same bytes as record " + std::to_string(it->second));
        }
      }
      for (const FieldDesc& fd : fields) {
        std::string_view v(r + fd.offset, static_cast<size_t>(fd.width));
        switch (fd.type) {
          case 'N':
          case 'F': {
            double x;
            if (v.find('*') != std::string_view::npos)
              add(recno, fd.name, "holds asterisks (a value too wide was stored)");
            else if (!parseNumber(v, x))
              add(recno, fd.name, "not a number: '" + std::string(v) + "'");
            break;
          }
          case 'D':
            if (v != "        " && Date::fromDtos(v).isEmpty()) add(recno, fd.name, "not a date: '" + std::string(v) + "'");
            break;
          case 'L':
            if (std::string_view("TtFfYyNn? ").find(v[0]) == std::string_view::npos)
              add(recno, fd.name, "not a logical value");
            break;
          case 'M': {
            uint32_t block = 0;
            bool ok = true;
            // A 4-wide memo field holds the block number in binary, little-endian; a 10-wide one
            // holds decimal digits with blanks or NULs before them. "       123" gives block 123,
            // while " 12 3" or "123 " fails.
            if (fd.width == 4) {
              block = le32(reinterpret_cast<const unsigned char*>(v.data()));
            } else {
              bool digits = false;
              uint64_t b = 0;
              for (char c : v) {
                if (c >= '0' && c <= '9') {
                  digits = true;
                  b = b * 10 + uint64_t(c - '0');
                } else if (c != ' ' && c != 0) {
                  ok = false;
                } else if (digits) {
                  ok = false;  // a blank after the digits
                }
              }
              // Clamped so an overlong digit string becomes a block far past the end instead of
              // wrapping to a small number.
              block = static_cast<uint32_t>(std::min<uint64_t>(b, UINT32_MAX));
            }
            // Block 0 means no memo, so it is not recorded for the memo check.
            if (!ok)
              add(recno, fd.name, "memo block number is not digits with leading blanks: '" + std::string(v) + "'");
            else if (block)
              refs.push_back({recno, fd.name, block});
            break;
          }
          default:
            break;
        }
      }
    }
  }
  if (duplicates > kDuplicatesShown)
    warn(0, std::to_string(duplicates) + " live records repeat an earlier record's bytes (" +
                std::to_string(kDuplicatesShown) + " shown)");
  // The memo file is looked for next to the table, with the table's name stem and .fpt.
  if (memo) {
    std::string dir, file;
    splitPath(path_, dir, file);
    checkMemo(resolveInDir(dir, pathStem(path_) + ".fpt"), refs);
  }
  return out_;
}

void Checker::checkMemo(const std::string& memoPath, const std::vector<MemoRef>& refs) {
  // Problems found from here on are reported under the memo file; every return restores the table
  // path.
  std::string saved = path_;
  path_ = memoPath;
  int os = 0;
  auto f = fs_.open(memoPath, OpenMode::ReadOnly, false, os);
  if (!f) {
    add(0, "", "memo file cannot be opened (OS error " + std::to_string(os) + ")");
    path_ = saved;
    return;
  }
  const uint64_t size = f->size();
  unsigned char h[1024] = {};
  // At least the 512-byte header must be readable; up to 1024 bytes are read so the extended
  // header can be tested too.
  if (size < 512 || f->readAt(0, h, std::min<uint64_t>(size, 1024)) < 512) {
    add(0, "", "memo header shorter than 512 bytes");
    path_ = saved;
    return;
  }
  // Block size is big-endian at offset 4; when that reads above 0xFFFF, the 16-bit value at bytes
  // 6 and 7 is used instead.
  uint32_t bs = be32(h + 4);
  if (bs > 0xFFFF) bs = uint32_t(h[6]) << 8 | h[7];
  if (bs == 0) {
    add(0, "", "block size 0");
    path_ = saved;
    return;
  }
  // A file whose second 512 bytes start with this signature has the extended header and a
  // free-block list.
  const bool ext = size >= 1024 && std::memcmp(h + 512, "FlexFile3\x03", 11) == 0;
  const uint32_t nextFree = be32(h);
  // First block after the header: block size 64 gives 8 for a plain header and 16 for an extended
  // one.
  const uint32_t firstData = ((ext ? 1024 : 512) + bs - 1) / bs;
  // The next-free block number at offset 0 marks the end of the memo area; runs must lie before
  // it.
  if (uint64_t(nextFree) * bs > size) add(0, "", "next free block lies beyond the end of the file");
  // A kill between writing a note and the header leaves unused blocks at the end.
  if (ext && uint64_t(nextFree) * bs < size) warn(0, "file runs past the next free block");
  // Every run in use or free, by first block: length and owner, to find overlaps.
  std::map<uint32_t, std::pair<uint32_t, std::string>> runs;
  // Records a run of blocks unless it leaves [firstData, nextFree) or overlaps a run already
  // claimed. upper_bound finds the next run that starts after `start`, and the one before it is
  // checked for reaching past `start`: a run at 10 of length 3 covers 10 to 12, so a claim at 12
  // overlaps it.
  auto claim = [&](uint32_t start, uint32_t len, const std::string& who, uint32_t rec, const std::string& field) {
    if (start < firstData || uint64_t(start) + len > nextFree) {
      out_.push_back({path_, rec, field, who + " at block " + std::to_string(start) + " lies outside the memo area"});
      return;
    }
    auto it = runs.upper_bound(start);
    if (it != runs.end() && it->first < start + len) {
      out_.push_back({path_, rec, field, who + " overlaps " + it->second.second});
      return;
    }
    if (it != runs.begin()) {
      auto p = std::prev(it);
      if (p->first + p->second.first > start) {
        out_.push_back({path_, rec, field, who + " overlaps " + p->second.second});
        return;
      }
    }
    // The first claim of a block keeps it; a later overlapping run is only reported, never stored.
    runs[start] = {len, who};
  };
  for (const MemoRef& r : refs) {
    unsigned char bh[8];
    // Each memo block starts with 8 bytes: a big-endian type (1 for text) and a big-endian text
    // length.
    if (f->readAt(uint64_t(r.block) * bs, bh, 8) != 8) {
      out_.push_back({path_, r.record, r.field, "memo block " + std::to_string(r.block) + " past the end of the file"});
      continue;
    }
    uint32_t len = be32(bh + 4);
    if (uint64_t(r.block) * bs + 8 + len > size) {
      out_.push_back({path_, r.record, r.field, "memo text runs past the end of the file"});
      continue;
    }
    if (be32(bh) != 1) out_.push_back({path_, r.record, r.field, "memo block is not a text block"});
    // The run covers the 8-byte block header plus the text: 100 bytes of text in 64-byte blocks
    // take (108 + 63) / 64 = 2 blocks.
    claim(r.block, static_cast<uint32_t>((uint64_t(len) + 8 + bs - 1) / bs), "memo of record " + std::to_string(r.record), r.record, r.field);
  }
  if (ext) {
    // Byte offsets of the free-block list and of its copy, little-endian, in the extended header.
    uint32_t copyOff = le32(h + 524), listOff = le32(h + 528);
    std::vector<std::pair<uint32_t, uint32_t>> lists[2];
    int which = 0;
    // The list itself is read first (which == 1), its copy second (which == 2).
    for (uint32_t off : {listOff, copyOff}) {
      ++which;
      if (!off) continue;
      std::vector<unsigned char> b(1018);
      // The list must start on a block boundary and be readable in full; 1018 bytes hold a 10-byte
      // head and up to 126 eight-byte entries.
      if (off % bs || f->readAt(off, b.data(), b.size()) != b.size()) {
        add(0, "", "free-block list offset " + std::to_string(off) + " is not a readable block");
        continue;
      }
      if (be32(b.data()) != 1000) add(0, "", "free-block list block has type " + std::to_string(be32(b.data())));
      // The list's own blocks are claimed so no memo or free run may overlap them: with 64-byte
      // blocks that is 16 blocks.
      claim(off / bs, static_cast<uint32_t>((1018 + bs - 1) / bs), which == 1 ? "free-block list" : "free-block list copy", 0, "");
      uint32_t words = le16(&b[8]);
      // The word count at offset 8 must be 3 plus a multiple of 4, each entry taking 4 words; more
      // than 126 entries would not fit in the 1018 bytes read.
      if (words < 3 || (words - 3) % 4 || (words - 3) / 4 > 126) {
        add(0, "", "free-block list count is damaged");
        continue;
      }
      for (uint32_t i = 0; i < (words - 3) / 4; ++i) {
        uint32_t a = le32(&b[10 + i * 8]), c = le32(&b[14 + i * 8]);
        // The copy stores each pair in the opposite order, so its pairs are swapped here to
        // compare equal with the list's.
        lists[which - 1].push_back(which == 1 ? std::make_pair(a, c) : std::make_pair(c, a));
      }
    }
    // The engine trusts the list only when both copies agree and each run
    // carries its free marker; otherwise those runs just stay unused.
    bool trusted = !(listOff && copyOff && lists[0] != lists[1]);
    if (!trusted)
      warn(0, "the two copies of the free-block list differ (a write was cut short); the engine ignores the list");
    // Runs are checked only from a trusted list. Start and length are byte values and must both be
    // whole blocks.
    for (auto [start, len] : trusted ? lists[0] : std::vector<std::pair<uint32_t, uint32_t>>{}) {
      if (start % bs || len % bs || !len) {
        add(0, "", "free run not on block boundaries");
        continue;
      }
      unsigned char bh[8];
      // A run is free when its first 8 bytes carry type 1001 and a length of the run minus 8; a
      // run without that marker is only warned about and not claimed.
      if (f->readAt(start, bh, 8) == 8 && (be32(bh) != 1001 || be32(bh + 4) != len - 8)) {
        warn(0, "free run at block " + std::to_string(start / bs) + " lacks its free marker; the engine leaves it unused");
        continue;
      }
      claim(start / bs, len / bs, "free run at block " + std::to_string(start / bs), 0, "");
    }
  }
  path_ = saved;
}

}  // namespace

// Every call starts a fresh Checker, so reports never mix between tables.
std::vector<Problem> verifyTable(FileSystem& fs, const std::string& tablePath) {
  return Checker(fs, tablePath).run();
}

namespace {

// Fields of one raw record, for evaluating key expressions.
class RawFields : public FieldSource {
 public:
  // Keeps a pointer to a record buffer, not a copy: reading another record into that buffer
  // changes what the fields return.
  RawFields(DbfFile& t, const char* rec) : t_(t), rec_(rec) {}
  int fieldIndex(std::string_view name) const override { return t_.fieldIndex(name); }
  Value fieldValue(int i) const override {
    return decodeField(t_.fields()[static_cast<size_t>(i)], rec_, t_.memo(), t_.path());
  }

 private:
  DbfFile& t_;
  const char* rec_;
};

// A unique tag holds each distinct key once, with one of the records that
// give it; records whose key another record already holds have no entry.
void checkUniqueTag(const std::vector<std::pair<std::string, uint32_t>>& want,
                    const std::vector<std::pair<std::string, uint32_t>>& have, KeyType type, const std::string& where,
                    std::vector<Problem>& out) {
  // Records giving each key, in ascending order because the caller sorts `want`, which is what
  // binary_search below needs.
  std::map<std::string, std::vector<uint32_t>> givers;
  for (const auto& [k, r] : want) givers[k].push_back(r);
  std::map<std::string, int> held;
  size_t listed = 0;
  // Lists at most 40 differences, but `listed` keeps counting so the summary line below knows that
  // more were found.
  auto note = [&](uint32_t rec, const std::string& msg) {
    if (listed++ < 40) out.push_back({where, rec, "", msg});
  };
  // An entry is wrong when its record does not give that key; the second entry with a key a record
  // does give is a repeat.
  for (const auto& [k, r] : have) {
    auto it = givers.find(k);
    if (it == givers.end() || !std::binary_search(it->second.begin(), it->second.end(), r))
      note(r, "key \"" + describeKey(k, type) + "\" matches no record");
    else if (++held[k] > 1)
      note(r, "key \"" + describeKey(k, type) + "\" is held twice in a unique tag");
  }
  // A key that some record gives but no entry holds is reported once, at its lowest record.
  for (const auto& [k, recs] : givers)
    if (!held.count(k)) note(recs.front(), "record has no key or a stale one");
  if (listed > 40) out.push_back({where, 0, "", "more key differences not listed"});
}

}  // namespace

std::vector<Problem> verifyIndex(FileSystem& fs, const std::string& tablePath) {
  std::vector<Problem> out;
  std::string dir, file;
  splitPath(tablePath, dir, file);
  std::string cdxPath = resolveInDir(dir, pathStem(tablePath) + ".cdx");
  // A table without a .cdx of its own has nothing to check and yields no problems.
  if (!fs.exists(cdxPath)) return out;
  // Engine errors become problems of this report rather than dialogs.
  std::vector<ErrorEvent> raised;
  // Collects engine errors instead of showing them; each exit path restores the previous handler.
  ErrorHandler previous = setErrorHandler([&](const ErrorEvent& e) {
    raised.push_back(e);
    return false;
  });
  auto flushRaised = [&](const std::string& where) {
    for (const ErrorEvent& e : raised) out.push_back({where, 0, "", e.messageWithReason()});
    raised.clear();
  };
  // Opened shared and read-only, like the table check itself.
  auto table = DbfFile::open(fs, tablePath, true, true);
  if (!table) {
    // The table's own check says why; the index file is not to blame.
    raised.clear();
    out.push_back({cdxPath, 0, "", "not checked: its table cannot be read", true});
    setErrorHandler(std::move(previous));
    return out;
  }
  auto index = CdxFile::open(fs, cdxPath, true, false);
  flushRaised(cdxPath);
  if (table && index) {
    // `fields` evaluates expressions over this buffer, so each readRecord into it below changes
    // the values the keys are built from.
    std::string rec(static_cast<size_t>(table->recordLength()), ' ');
    RawFields fields(*table, rec.data());
    // Leaves decode by key type, which only the expressions tell: learn the
    // types before walking the pages.
    for (size_t i = 0; i < index->tagCount(); ++i) {
      CdxTag& tag = index->tag(i);
      auto key = KeyExpr::compile(tag.keyExpr(), fields);
      KeyType type;
      int len = 0;
      if (key && learnKeyLayout(*key, fields, type, len, cdxPath)) tag.setKeyType(type);
    }
    // Errors raised while learning the types are dropped here; the per-tag pass meets the same
    // expressions again and reports them under the tag.
    raised.clear();  // reported again below, tag by tag
    CdxCheckReport rep = index->check();
    for (const std::string& p : rep.problems) out.push_back({cdxPath, 0, "", p});
    // Keys are compared only when the page and chain check found nothing, since a damaged tag
    // cannot be walked reliably.
    for (size_t i = 0; i < index->tagCount() && rep.ok(); ++i) {
      CdxTag& tag = index->tag(i);
      const std::string where = cdxPath + " tag " + tag.name();
      std::string why;
      auto key = KeyExpr::compile(tag.keyExpr(), fields, &why);
      std::unique_ptr<KeyExpr> cond;
      if (key && !tag.forExpr().empty()) cond = KeyExpr::compile(tag.forExpr(), fields, &why);
      KeyType type;
      int len = 0;
      // Key type and length are learned from a blank record, so they do not depend on the last
      // record read.
      std::string blank(rec.size(), ' ');
      RawFields phantom(*table, blank.data());
      const bool badFor = key && !tag.forExpr().empty() && !cond;
      if (!key || badFor || !learnKeyLayout(*key, phantom, type, len, cdxPath)) {
        const std::string what = badFor ? "FOR expression cannot be evaluated: " + tag.forExpr()
                                        : "key expression cannot be evaluated: " + tag.keyExpr();
        out.push_back({where, 0, "", what + (why.empty() ? "" : " (" + why + ")")});
        flushRaised(where);
        continue;
      }
      tag.setKeyType(type);
      // With a different key length every key would differ, so the tag's entries are not compared
      // at all.
      if (len != tag.keyLength()) {
        out.push_back({where, 0, "", "key length " + std::to_string(tag.keyLength()) + " differs from the expression's " +
                                         std::to_string(len)});
        continue;
      }
      std::vector<std::pair<std::string, uint32_t>> want, have;
      // Reads every record, deleted ones included, and stops at the first one that cannot be read.
      for (uint32_t r = 1; r <= table->recCount(); ++r) {
        if (!table->readRecord(r, rec.data())) break;
        if (cond && !cond->evaluate(fields).logical()) continue;
        std::string k;
        // A record whose key cannot be built gives no key and shows up as missing if the tag holds
        // one.
        if (buildKey(key->evaluate(fields), type, len, k)) want.push_back({k, r});
      }
      std::sort(want.begin(), want.end());
      if (!tag.forEach([&](std::string_view k, uint32_t r) {
            have.push_back({std::string(k), r});
            return true;
          }))
        out.push_back({where, 0, "", "cannot be walked to its end"});
      if (tag.unique()) {
        // One entry per distinct key, pointing at any record that gives it.
        checkUniqueTag(want, have, type, where, out);
        flushRaised(where);
        continue;
      }
      // Report the first few differences by record.
      std::vector<std::pair<std::string, uint32_t>> missing, extra;
      // An entry matches only when both key and record number are equal.
      std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
      std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
      for (size_t j = 0; j < missing.size() && j < 20; ++j)
        out.push_back({where, missing[j].second, "", "record has no key or a stale one"});
      for (size_t j = 0; j < extra.size() && j < 20; ++j)
        out.push_back({where, extra[j].second, "", "key \"" + describeKey(extra[j].first, type) + "\" matches no record"});
      // At most 20 of each kind are listed; the note follows when the two counts together exceed
      // 40.
      if (missing.size() + extra.size() > 40) out.push_back({where, 0, "", "more key differences not listed"});
      flushRaised(where);
    }
  }
  // The index and table are closed before the last flush, so errors raised while closing are
  // reported too.
  index.reset();
  table.reset();
  flushRaised(cdxPath);
  setErrorHandler(std::move(previous));
  return out;
}

}  // namespace zol
