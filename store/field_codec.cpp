/*
 * Converts one field at a time between a raw record buffer, at the field's offset, and a Value.
 * decodeField reads and encodeField writes, with checks that raise the engine's errors through
 * raiseDb. Memo fields hold only a block number; memoBlock parses it for both directions, and the
 * text itself lives in the MemoFile.
 */
#include "field_codec.h"

#include <algorithm>
#include <cstring>

#include "core/numtext.h"
#include "store/memo.h"

namespace zol {

bool memoBlock(const FieldDesc& f, const char* record, uint32_t& block) {
  // Cleared first, so every failing return leaves block at 0.
  block = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(record + f.offset);
  // A width of 4 is always taken as a binary little-endian number, whatever the bytes are, e.g.
  // bytes 10 00 00 00 give 16.
  if (f.width == 4) {  // binary block numbers from other writers
    block = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  uint64_t v = 0;
  bool digitsSeen = false, trailing = false;
  // Width 10 "        42" gives 42; all blanks give 0 with success (no memo); "  4 2" fails
  // because a digit follows a trailing blank.
  for (int i = 0; i < f.width; ++i) {
    unsigned char c = p[i];
    if (c >= '0' && c <= '9') {
      if (trailing) return false;
      digitsSeen = true;
      v = v * 10 + (c - '0');
      // Checked after each digit in 64 bits, so a ten-digit value above 4294967295 fails instead
      // of wrapping.
      if (v > UINT32_MAX) return false;
    } else if (c == ' ' || c == 0) {
      // Blanks lead; some writers also pad after the digits.
      if (digitsSeen) trailing = true;
    } else {
      return false;
    }
  }
  block = static_cast<uint32_t>(v);
  return true;
}

Value decodeField(const FieldDesc& f, const char* record, MemoFile* memo, const std::string& tablePath) {
  const char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Character:
      // Kept at full width, trailing blank padding included.
      return Value(std::string(p, static_cast<size_t>(f.width)));
    case FieldType::Numeric:
    case FieldType::Float: {
      double v = 0;
      parseNumber(std::string_view(p, static_cast<size_t>(f.width)), v);
      return Value(v);
    }
    case FieldType::Date:
      return Value(Date::fromDtos(std::string_view(p, 8)));
    case FieldType::Logical:
      // Any other byte, blank included, decodes as false.
      return Value(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
    case FieldType::Memo: {
      uint32_t block = 0;
      // A damaged pointer reads as empty text after the corruption error is raised.
      if (!memoBlock(f, record, block)) {
        raiseDb(ErrGen::Corruption, DbErr::Corrupt, tablePath);
        return Value(std::string());
      }
      std::string text;
      // Block 0 or no memo file yields empty text without touching the memo.
      if (memo && block) memo->read(block, text);
      return Value(std::move(text));
    }
  }
  return Value();
}

bool encodeField(const FieldDesc& f, char* record, const Value& v, MemoFile* memo, const std::string& tablePath,
                 uint32_t* replacedBlock) {
  char* p = record + f.offset;
  const size_t w = static_cast<size_t>(f.width);
  auto typeError = [&] {
    raiseDb(ErrGen::DataType, DbErr::DataType, tablePath);
    return false;
  };
  switch (f.type) {
    case FieldType::Character: {
      if (!v.isText()) return typeError();
      const std::string& s = v.text();
      // Longer text is cut to the width, shorter text is padded with blanks, e.g. width 5 and "ab"
      // become "ab   ". Only the kept bytes are checked for NUL.
      size_t n = std::min(s.size(), w);
      // A NUL byte ends the text for other readers of the table, which then
      // refuse or cut the record: it is not a character a field can hold.
      if (std::memchr(s.data(), 0, n)) return typeError();
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', w - n);
      return true;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
      if (!v.isNumber()) return typeError();
      std::string s = str(v.number(), f.width, f.decimals);
      std::memcpy(p, s.data(), w);
      // The formatted text is copied before this check, so an overflow leaves the field holding
      // the asterisks.
      if (s[0] == '*') {
        raiseDb(ErrGen::DataWidth, DbErr::DataWidth, tablePath);
        return false;
      }
      return true;
    }
    case FieldType::Date: {
      if (!v.isDate()) return typeError();
      // Eight digits hold the years 1 to 9999 only.
      const int year = v.date().year();  // 0 for the empty date
      // The empty date has year 0 and passes this check.
      if (!v.date().isEmpty() && (year < 1 || year > 9999)) {
        raiseDb(ErrGen::DataWidth, DbErr::DataWidth, tablePath);
        return false;
      }
      std::memcpy(p, v.date().dtos().data(), 8);
      return true;
    }
    case FieldType::Logical: {
      if (!v.isLogical()) return typeError();
      *p = v.logical() ? 'T' : 'F';
      return true;
    }
    case FieldType::Memo: {
      if (!v.isText()) return typeError();
      if (!memo) return typeError();
      uint32_t old = 0;
      memoBlock(f, record, old);  // a damaged pointer frees nothing
      uint32_t block = 0;
      // The new run is written before the old one is released, so a failed write leaves the field
      // and its old text in place.
      if (!memo->write(v.text(), block)) return false;
      if (replacedBlock)
        *replacedBlock = old;
      else
        memo->release(old);
      // A block of 123 in a width-10 field is stored as seven blanks then "123"; a block of 0
      // blanks the whole field.
      if (f.width == 4) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(block >> (8 * i));
      } else if (block == 0) {
        std::memset(p, ' ', w);
      } else {
        std::string s = std::to_string(block);
        std::memset(p, ' ', w - s.size());
        std::memcpy(p + w - s.size(), s.data(), s.size());
      }
      return true;
    }
  }
  // A type letter outside the known set is refused as a data-type error.
  return typeError();
}

}  // namespace zol
