/*
 * Checks TFileXLS, which writes a worksheet record by record, against exact bytes: the fixed
 * header, the font and format tables registered through XLSFONT and XLSFORMAT, the 63 style
 * records, every kind of cell, and what is dropped or refused. The font and format tables are
 * shared across tests, so every fixture clears them before and after each one. Style records sit
 * in the header but depend on cells written later, so end() goes back and overwrites them through
 * the sink. The failing sink and the disk tests cover that step, a byte budget, and what a
 * finished, abandoned or uncreatable sheet leaves in its folder.
 */
#include "xls/TFileXLS.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "core/error_event.h"
#include "core/launcher.h"
#include "xls/xls_tables.h"
#include "xls_test_util.h"

namespace zol {
namespace {

using namespace xlstest;
namespace fs = std::filesystem;

class TablesReset : public ::testing::Test {
 protected:
  // Both tables are cleared on the way in and out; the comma operator runs both calls. Without
  // this, a font registered in one test would shift the indices another test expects.
  void SetUp() override { XLSCLSFONT(), XLSCLSFORMAT(); }
  void TearDown() override { XLSCLSFONT(), XLSCLSFORMAT(); }
};

using HeaderTest = TablesReset;

TEST_F(HeaderTest, DefaultsAreByteExact) {
  // With empty tables the four FONT records are all the default Arial: the font slots that were
  // never registered repeat it.
  std::string bytes = sheetBytes([](TFileXLS&) {});
  const std::string arial = "31 00 0A 00 C8 00 00 00 05 41 72 69 61 6C";
  std::string xfs;
  for (int i = 0; i < 63; ++i) xfs += "43 00 04 00 00 00 00 00 ";
  std::string expected =
      "09 00 04 00 05 00 10 00 "        // BOF, worksheet
      "42 00 02 00 E4 04 "              // CODEPAGE 1252
      "0D 00 02 00 01 00 "              // CALCMODE automatic
      "0C 00 02 00 01 00 "              // CALCCOUNT
      "0F 00 02 00 01 00 "              // REFMODE A1
      "11 00 02 00 00 00 "              // ITERATION off
      "10 00 08 00 FC A9 F1 D2 4D 62 50 3F "  // DELTA 0.001
      "0E 00 02 00 01 00 "              // SAVERECALC
      "22 00 02 00 00 00 "              // 1904 off
      "25 00 02 00 FF 80 " +            // DEFAULTROWHEIGHT
      arial + " " + arial + " " + arial + " " + arial + " " +
      "40 00 02 00 00 00 "              // BACKUP
      "1F 00 02 00 01 00 "              // FORMATCOUNT
      "1E 00 08 00 07 47 65 6E 65 72 61 6C " +  // FORMAT "General"
      xfs +                             // 63 XF, all the default
      "1B 00 02 00 00 00 "              // no row breaks
      "1A 00 02 00 00 00 "              // no column breaks
      "12 00 02 00 00 00 "              // not protected
      "0A 00 00 00";                    // EOF
  EXPECT_EQ(hex(bytes), expected);
}

TEST_F(HeaderTest, OptionsReachTheirRecords) {
  XlsOptions opt;
  opt.autoCalc = false;
  opt.iterations = 7;
  opt.protect = true;
  auto recs = records(sheetBytes([](TFileXLS&) {}, opt));
  // Returns the hex of the first record of a type, or "missing", so an absent record fails with a
  // readable value.
  auto find = [&](uint16_t type) {
    for (auto& r : recs)
      if (r.type == type) return hex(r.data);
    return std::string("missing");
  };
  // Each option changes only its own record: autoCalc false, 7 iterations, iteration on and
  // protection on.
  EXPECT_EQ(find(0x000D), "00 00");
  EXPECT_EQ(find(0x000C), "07 00");
  EXPECT_EQ(find(0x0011), "01 00");
  EXPECT_EQ(find(0x0012), "01 00");
}

TEST_F(HeaderTest, FontsFromTheTableAndDefaultsForMissingOnes) {
  // Font indices start at 1 because slot 0 is the built-in Arial. An identical registration
  // returns its existing index, while a change in any argument, here underline, gets a new one.
  EXPECT_EQ(XLSFONT("Times New Roman", 12, true, false, true), 1);
  EXPECT_EQ(XLSFONT("Courier", 8.5, false, true, false, true), 2);
  EXPECT_EQ(XLSFONT("Times New Roman", 12, true, false, true), 1);
  EXPECT_EQ(XLSFONT("Times New Roman", 12, true), 3);  // differs in underline
  // Verdana is given index 4, but only slots 0 to 3 are written, so index 4 never appears in a
  // file.
  EXPECT_EQ(XLSFONT("Verdana"), 4);                    // never reaches a file

  std::vector<std::string> fonts;
  for (auto& r : records(sheetBytes([](TFileXLS&) {})))
    if (r.type == 0x0031) fonts.push_back(hex(r.data));
  // Four FONT records: the default first, then the first three registrations in order.
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0], "C8 00 00 00 05 41 72 69 61 6C");
  EXPECT_EQ(fonts[1], "F0 00 05 00 0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E");
  EXPECT_EQ(fonts[2], "AA 00 0A 00 07 43 6F 75 72 69 65 72");  // 8.5 pt = 170 twips
  EXPECT_EQ(fonts[3], "F0 00 01 00 0F 54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E");

  // After clearing, one registration fills slot 1, and slots 2 and 3 fall back to the default
  // Arial, so there are still four records.
  XLSCLSFONT();
  XLSFONT("Arial", 14);
  fonts.clear();
  for (auto& r : records(sheetBytes([](TFileXLS&) {})))
    if (r.type == 0x0031) fonts.push_back(hex(r.data));
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[1], "18 01 00 00 05 41 72 69 61 6C");
  EXPECT_EQ(fonts[2], "C8 00 00 00 05 41 72 69 61 6C");
  EXPECT_EQ(fonts[3], "C8 00 00 00 05 41 72 69 61 6C");
}

TEST_F(HeaderTest, FormatRegisteredTwiceIsWrittenOnce) {
  // Format indices start at 1, after "General" at 0. A repeat returns its first index, and the
  // call with no argument registers "0".
  EXPECT_EQ(XLSFORMAT("#,##0.00"), 1);
  EXPECT_EQ(XLSFORMAT("#,##0.00"), 1);
  EXPECT_EQ(XLSFORMAT("dd/mm/yyyy"), 2);
  EXPECT_EQ(XLSFORMAT(), 3);  // "0"
  std::vector<std::string> formats;
  for (auto& r : records(sheetBytes([](TFileXLS&) {})))
    if (r.type == 0x001E) formats.push_back(r.data);
  // Each FORMAT record holds its text after a length byte, in registration order.
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0], "\x07General");
  EXPECT_EQ(formats[1], "\x08#,##0.00");
  EXPECT_EQ(formats[2], "\x0A" "dd/mm/yyyy");
  EXPECT_EQ(formats[3], "\x01" "0");
}

// The sheet's style (XF) records, which must follow the last FORMAT record
// as one block of 63.
std::vector<std::string> styleRecords(const std::string& sheet) {
  auto recs = records(sheet);
  // first ends one past the last FORMAT record (0 if there is none). The next loop takes the run
  // of XF records that starts there.
  size_t first = 0;
  for (size_t i = 0; i < recs.size(); ++i)
    if (recs[i].type == 0x001E) first = i + 1;
  std::vector<std::string> out;
  for (size_t i = first; i < recs.size() && recs[i].type == 0x0043; ++i) out.push_back(hex(recs[i].data));
  // Counting every XF record in the sheet catches one written outside that run.
  size_t all = std::count_if(recs.begin(), recs.end(), [](const Record& r) { return r.type == 0x0043; });
  EXPECT_EQ(all, out.size()) << "style records outside the block after the formats";
  return out;
}

// The style number a cell names: the low six bits of its first attribute byte.
unsigned styleOf(const Record& cell) { return static_cast<unsigned char>(cell.data[4]) & 0x3F; }

using StyleTest = TablesReset;

// Each distinct set of attributes gets the next style, in the order the sets
// first appear; the record holds font, format with protection, and the
// cell's last attribute byte.
TEST_F(StyleTest, OneStylePerDistinctAttributesInOrderOfFirstUse) {
  struct Case {
    const char* what;
    XlsAttr attr;
    unsigned style;
    const char* record;  // the style's record data
  };
  // Nine distinct sets take styles 0 to 8 in order of first use, and "amount again" and "default
  // again" find styles 1 and 0 again. A font above 3 is taken as font 3, so "font 9 is font 3" and
  // "font 3", both with format 1, share style 7.
  const Case cases[] = {
      {"default", {}, 0, "00 00 00 00"},
      {"amount", {.format = 1}, 1, "00 00 01 00"},
      {"date", {.format = 2}, 2, "00 00 02 00"},
      {"amount again", {.format = 1}, 1, "00 00 01 00"},
      {"bold centred", {.font = 1, .align = XlsAlign::Centre}, 3, "01 00 00 02"},
      {"boxed", {.border = XlsBorder::Left | XlsBorder::Right | XlsBorder::Top | XlsBorder::Bottom}, 4,
       "00 00 00 78"},
      {"everything",
       {.hidden = true, .locked = true, .font = 2, .format = 3, .shaded = true,
        .border = XlsBorder::Left | XlsBorder::Bottom, .align = XlsAlign::Right},
       5, "02 00 C3 CB"},
      {"locked alone", {.locked = true}, 6, "00 00 40 00"},
      {"font 9 is font 3", {.font = 9, .format = 1}, 7, "03 00 01 00"},
      {"font 3", {.font = 3, .format = 1}, 7, "03 00 01 00"},
      {"stray bits masked", {.font = -1, .format = 64, .border = 0xFF, .align = 0x0A}, 8, "00 00 00 7A"},
      {"default again", {}, 0, "00 00 00 00"},
  };
  std::string sheet = sheetBytes([&](TFileXLS& x) {
    int row = 1;
    // One number per case, each on its own row, so cells[i] belongs to cases[i].
    for (const Case& c : cases) x.number(row++, 1, 1.5, c.attr);
  });
  auto cells = records(cellBytes(sheet));
  ASSERT_EQ(cells.size(), std::size(cases));
  auto styles = styleRecords(sheet);
  ASSERT_EQ(styles.size(), 63u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(styleOf(cells[i]), c.style);
    // Protection stays in the cell's own bits beside the style number.
    EXPECT_EQ(static_cast<unsigned char>(cells[i].data[4]) & 0xC0,
              (c.attr.hidden ? 0x80u : 0u) | (c.attr.locked ? 0x40u : 0u));
    EXPECT_EQ(styles[c.style], c.record);
  }
  // Styles 9 to 62 remain default records.
  for (size_t i = 9; i < styles.size(); ++i) EXPECT_EQ(styles[i], "00 00 00 00") << "unused style " << i;
}

// Past 63 styles a new set of attributes borrows the first style with its font
// and format, else one with its format, else the default. A cell never names
// style 63, which readers take as a pointer to another record.
TEST_F(StyleTest, WhenAllStylesAreTakenNewAttributesBorrowTheClosestOne) {
  struct Late {
    XlsAttr attr;
    unsigned style;
  };
  const Late late[] = {
      {{.format = 1, .shaded = true}, 1},       // font 0 and format 1 as style 1
      {{.font = 2, .format = 1}, 1},            // format 1, no style with font 2
      {{.font = 2, .format = 2}, 0},            // nothing alike
      {{.hidden = true, .format = 5}, 0},       // hidden all the same, in the cell's bits
      {{.format = 1, .border = 0x78, .align = 2}, 48},  // an existing style is still found
  };
  std::string sheet = sheetBytes([&](TFileXLS& x) {
    // Styles 1..62: format 1 with every border and alignment.
    for (int k = 0; k < 62; ++k) x.blank(k + 1, 1, {.format = 1, .border = (k % 16) << 3, .align = k / 16});
    int row = 100;
    for (const Late& l : late) x.blank(row++, 1, l.attr);
  });
  auto cells = records(cellBytes(sheet));
  ASSERT_EQ(cells.size(), 62u + std::size(late));
  for (unsigned k = 0; k < 62; ++k) EXPECT_EQ(styleOf(cells[k]), k + 1);
  for (size_t i = 0; i < std::size(late); ++i) {
    SCOPED_TRACE(i);
    const Record& cell = cells[62 + i];
    EXPECT_EQ(styleOf(cell), late[i].style);
    // Hidden stays in the cell's own 0x80 bit even when the style is borrowed.
    EXPECT_EQ(static_cast<unsigned char>(cell.data[4]) & 0x80, late[i].attr.hidden ? 0x80u : 0u);
  }
  auto styles = styleRecords(sheet);
  ASSERT_EQ(styles.size(), 63u);
  EXPECT_EQ(styles[48], "00 00 01 7A");
  // styles[62] comes from k = 61: (61 % 16) << 3 = 0x68 and 61 / 16 = 3, which combine into the
  // last byte 0x6B. styles[48] likewise gives 0x78 | 2 = 0x7A.
  EXPECT_EQ(styles[62], "00 00 01 6B");
}

// One call on a fresh sheet and the exact bytes it adds between header and
// closing records.
struct ByteCase {
  const char* name;
  std::function<void(TFileXLS&)> write;
  const char* bytes;
};

// Combines the table reset with a parameter, so every ByteCase runs on cleared tables.
class CellBytes : public TablesReset, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(CellBytes, Exact) {
  // cellBytes keeps only what lies between the header and the closing records, that is, what the
  // one call added.
  EXPECT_EQ(hex(cellBytes(sheetBytes(GetParam().write))), GetParam().bytes);
}

// NaN and the infinities have no number record. The cases expect NaN and −infinity to give the
// same error record.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Writer, CellBytes,
    ::testing::Values(
        ByteCase{"TextAtRow1Col2", [](TFileXLS& x) { x.say(1, 2, "ABC"); },
                 "04 00 0B 00 00 00 01 00 00 00 00 03 41 42 43"},
        ByteCase{"EmptyText", [](TFileXLS& x) { x.say(1, 1, ""); },
                 "04 00 08 00 00 00 00 00 00 00 00 00"},
        ByteCase{"WholeNumberWithFormat1", [](TFileXLS& x) { x.say(3, 1, 5, {.format = 1}); },
                 "02 00 09 00 02 00 00 00 01 01 00 05 00"},
        ByteCase{"Fraction", [](TFileXLS& x) { x.say(1, 1, 5.5); },
                 "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 16 40"},
        ByteCase{"NegativeWhole", [](TFileXLS& x) { x.say(1, 1, -1); },
                 "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 BF"},
        ByteCase{"Zero", [](TFileXLS& x) { x.say(1, 1, 0); }, "02 00 09 00 00 00 00 00 00 00 00 00 00"},
        ByteCase{"NegativeZero", [](TFileXLS& x) { x.say(1, 1, -0.0); },
                 "02 00 09 00 00 00 00 00 00 00 00 00 00"},
        ByteCase{"LargestInteger", [](TFileXLS& x) { x.say(1, 1, 65535); },
                 "02 00 09 00 00 00 00 00 00 00 00 FF FF"},
        ByteCase{"PastIntegerRange", [](TFileXLS& x) { x.say(1, 1, 65536); },
                 "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 40"},
        ByteCase{"NaNIsNumError", [](TFileXLS& x) { x.say(1, 1, kNaN); },
                 "05 00 09 00 00 00 00 00 00 00 00 24 01"},
        ByteCase{"InfinityIsNumError", [](TFileXLS& x) { x.number(1, 1, -kInf); },
                 "05 00 09 00 00 00 00 00 00 00 00 24 01"},
        ByteCase{"True", [](TFileXLS& x) { x.say(2, 3, true); },
                 "05 00 09 00 01 00 02 00 00 00 00 01 00"},
        ByteCase{"False", [](TFileXLS& x) { x.boolean(1, 1, false); },
                 "05 00 09 00 00 00 00 00 00 00 00 00 00"},
        ByteCase{"ErrorDiv0", [](TFileXLS& x) { x.error(1, 1, XlsError::Div0); },
                 "05 00 09 00 00 00 00 00 00 00 00 07 01"},
        ByteCase{"NoValueIsBlank", [](TFileXLS& x) { x.say(4, 5, Value()); },
                 "01 00 07 00 03 00 04 00 00 00 00"},
        ByteCase{"Date", [](TFileXLS& x) { x.say(1, 1, Date::fromYmd(2024, 1, 15), {.format = 2}); },
                 "02 00 09 00 00 00 00 00 01 02 00 FA B0"},
        ByteCase{"FirstDateOfTheCalendar", [](TFileXLS& x) { x.say(1, 1, Date::fromYmd(1900, 3, 1)); },
                 "02 00 09 00 00 00 00 00 00 00 00 3D 00"},
        ByteCase{"DateBeforeMarch1900IsText",
                 [](TFileXLS& x) { x.say(1, 1, Date::fromYmd(1900, 2, 28)); },
                 "04 00 12 00 00 00 00 00 00 00 00 0A 32 38 2F 30 32 2F 31 39 30 30"},
        ByteCase{"DatePastIntegerRangeIsNumber",
                 [](TFileXLS& x) { x.say(1, 1, Date::fromYmd(2080, 1, 1)); },
                 "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 20 0D F0 40"},
        ByteCase{"EmptyDateIsBlank", [](TFileXLS& x) { x.say(1, 1, Date()); },
                 "01 00 07 00 00 00 00 00 00 00 00"},
        ByteCase{"AllAttributes",
                 [](TFileXLS& x) {
                   // The cell byte C1 is hidden 0x80 plus locked 0x40 plus style 1, the first
                   // style taken on a fresh sheet.
                   x.blank(1, 1, {.hidden = true, .locked = true, .font = 2, .format = 3, .shaded = true,
                                  .border = XlsBorder::Left | XlsBorder::Bottom, .align = XlsAlign::Right});
                 },
                 "01 00 07 00 00 00 00 00 C1 83 CB"},
        ByteCase{"FontsAboveThreeUseFontThree", [](TFileXLS& x) { x.blank(1, 1, {.font = 9, .format = 1}); },
                 "01 00 07 00 00 00 00 00 01 C1 00"},
        // Out-of-range fields must not spill into their neighbours' bits.
        ByteCase{"StrayAttributesStayInTheirBits",
                 [](TFileXLS& x) { x.blank(1, 1, {.font = -1, .format = 64, .border = 0xFF, .align = 0x0A}); },
                 "01 00 07 00 00 00 00 00 01 00 7A"},
        ByteCase{"ColumnWidth45", [](TFileXLS& x) { x.col(2, 2, 45); }, "24 00 04 00 01 01 B8 2D"},
        ByteCase{"ColumnDefaultsSpanAndWidth", [](TFileXLS& x) { x.col(3); }, "24 00 04 00 02 02 6E 0B"},
        ByteCase{"ColumnsHidden", [](TFileXLS& x) { x.col(1, 4, 30, true); }, "24 00 04 00 00 03 00 00"},
        ByteCase{"ColumnsPastTheSheetAreCut", [](TFileXLS& x) { x.col(250, 400, 1); },
                 "24 00 04 00 F9 FF B8 01"},
        ByteCase{"RowHeight", [](TFileXLS& x) { x.row(2); },
                 "08 00 10 00 01 00 00 00 00 00 FF 00 00 00 00 00 00 00 00 00"},
        ByteCase{"Formula",
                 [](TFileXLS& x) { x.formula(1, 1, 3, true, std::string("\x1E\x03\x00", 3), {.format = 1}); },
                 "06 00 14 00 00 00 00 00 01 01 00 00 00 00 00 00 00 08 40 02 03 1E 03 00"},
        ByteCase{"Note", [](TFileXLS& x) { x.note(2, 2, "Hi"); }, "1C 00 08 00 01 00 01 00 02 00 48 69"},
        ByteCase{"Display",
                 [](TFileXLS& x) { x.setDisplay({.top = 1, .left = 2, .bottom = 10, .right = 5, .hideZeros = true}); },
                 "3D 00 09 00 28 00 14 00 50 00 C8 00 00 "
                 "3E 00 0E 00 00 01 01 00 00 00 00 00 00 01 00 00 00 00"},
        ByteCase{"Printer",
                 [](TFileXLS& x) { x.setPrinter({.header = "Ab", .footer = "", .left = 0.5, .printGrid = true}); },
                 "14 00 03 00 02 41 62 15 00 00 00 "
                 "26 00 08 00 00 00 00 00 00 00 E0 3F 27 00 08 00 00 00 00 00 00 00 00 00 "
                 "28 00 08 00 00 00 00 00 00 00 00 00 29 00 08 00 00 00 00 00 00 00 00 00 "
                 "2A 00 02 00 00 00 2B 00 02 00 01 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// 254 'a' plus 0xF1 plus "zzz" makes 258 bytes. The first 255 are kept, ending on 0xF1. data[7],
// the last of the 8 bytes before the text, holds the length 255.
TEST_F(TablesReset, LongTextKeepsItsFirst255Bytes) {
  std::string text(254, 'a');
  text += "\xF1zzz";  // the cut falls after a Windows-1252 letter
  auto recs = records(cellBytes(sheetBytes([&](TFileXLS& x) { x.say(1, 1, text); })));
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].data.size(), 8u + 255u);
  EXPECT_EQ(static_cast<unsigned char>(recs[0].data[7]), 255u);
  EXPECT_EQ(recs[0].data.substr(8), text.substr(0, 255));
}

// The 5000 bytes split into 2048 in the first record, 2048 in the second and 904 in the last (5000
// − 2 × 2048). Each record has 6 bytes before its text, which the sum at the end subtracts.
TEST_F(TablesReset, LongNoteGoesOnInFollowingRecords) {
  std::string text(5000, 'n');
  auto recs = records(cellBytes(sheetBytes([&](TFileXLS& x) { x.note(3, 4, text); })));
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(hex(recs[0].data.substr(0, 6)), "02 00 03 00 88 13");  // total length 5000
  EXPECT_EQ(hex(recs[1].data.substr(0, 6)), "FF FF 00 00 00 08");  // 2048 more
  EXPECT_EQ(hex(recs[2].data.substr(0, 6)), "FF FF 00 00 88 03");  // the last 904
  EXPECT_EQ(recs[0].data.size() - 6 + recs[1].data.size() - 6 + recs[2].data.size() - 6, 5000u);
}

TEST_F(TablesReset, BreaksAreSortedUniqueAndWithinTheSheet) {
  std::string bytes = sheetBytes([](TFileXLS& x) {
    // Of 10, 5, 10, 0, −3, 16385 and then 7, 5, only 5, 7 and 10 are kept: zero, negatives and
    // rows past 16384 are dropped, and repeats are merged across calls. Of the columns 3, 257 and
    // 256, 257 lies past the 256 columns and is dropped.
    x.addBreak(XlsBreak::Horizontal, {10, 5, 10, 0, -3, 16385});
    x.addBreak(XlsBreak::Horizontal, {7, 5});
    x.addBreak(XlsBreak::Vertical, {3, 257, 256});
  });
  auto recs = records(bytes);
  ASSERT_GE(recs.size(), 4u);
  // The sheet must end with row breaks, column breaks, protection and EOF, in that order.
  auto tail = std::vector<Record>(recs.end() - 4, recs.end());
  EXPECT_EQ(tail[0].type, 0x001B);
  EXPECT_EQ(hex(tail[0].data), "03 00 04 00 06 00 09 00");
  EXPECT_EQ(tail[1].type, 0x001A);
  EXPECT_EQ(hex(tail[1].data), "02 00 02 00 FF 00");
  EXPECT_EQ(tail[2].type, 0x0012);
  EXPECT_EQ(tail[3].type, 0x000A);
  EXPECT_TRUE(tail[3].data.empty());
}

TEST_F(TablesReset, SayWritesWhatTheDirectWriterWrites) {
  const XlsAttr a{.format = 1, .align = 2};
  // For each kind of value, say() with the value and say() with a callback returning it must
  // produce the same bytes as the typed writer call.
  std::vector<std::pair<Value, std::function<void(TFileXLS&)>>> cases = {
      {Value(12.25), [&](TFileXLS& x) { x.number(2, 3, 12.25, a); }},
      {Value("Ca\xF1" "a"), [&](TFileXLS& x) { x.string(2, 3, "Ca\xF1" "a", a); }},
      {Value(Date::fromYmd(2023, 12, 31)), [&](TFileXLS& x) { x.date(2, 3, Date::fromYmd(2023, 12, 31), a); }},
      {Value(true), [&](TFileXLS& x) { x.boolean(2, 3, true, a); }},
      {Value(), [&](TFileXLS& x) { x.blank(2, 3, a); }},
  };
  for (auto& [value, direct] : cases) {
    SCOPED_TRACE(hex(value.text()) + " kind " + std::to_string(static_cast<int>(value.kind())));
    std::string viaSay = sheetBytes([&](TFileXLS& x) { x.say(2, 3, value, a); });
    std::string viaCallback = sheetBytes([&](TFileXLS& x) { x.say(2, 3, [&] { return value; }, a); });
    std::string expected = sheetBytes(direct);
    EXPECT_EQ(hex(viaSay), hex(expected));
    EXPECT_EQ(hex(viaCallback), hex(expected));
  }
}

TEST_F(TablesReset, CallbackIsEvaluatedOnce) {
  int calls = 0;
  std::string bytes = sheetBytes([&](TFileXLS& x) {
    // The callback runs exactly once, and its 42 is written as the same integer cell a direct 42
    // gives.
    x.say(1, 1, [&] {
      ++calls;
      return Value(42);
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hex(cellBytes(bytes)), "02 00 09 00 00 00 00 00 00 00 00 2A 00");
}

TEST_F(TablesReset, UnsupportedKindRaisesTheWarningAndWritesNothing) {
  ErrorRecorder rec;
  // nested yields a callback whose value is another callback, and empty is a default-constructed
  // callback. Neither is supported: each raises one warning, which ErrorRecorder collects, and
  // writes no cell.
  XlsInput::Callback nested = [] { return XlsInput(XlsInput::Callback([] { return XlsInput(1); })); };
  XlsInput::Callback empty;
  auto sink = std::make_unique<MemorySink>();
  MemorySink* mem = sink.get();
  TFileXLS x(std::move(sink));
  x.say(1, 1, nested);
  x.say(1, 2, empty);
  XlsResult r = x.end();

  ASSERT_EQ(rec.events().size(), 2u);
  const ErrorEvent& e = rec.events()[0];
  EXPECT_EQ(e.subsystem, "FileXLS");
  EXPECT_EQ(e.subCode, 3);
  EXPECT_EQ(e.severity, Severity::Warning);
  EXPECT_EQ(e.description, "Data type XLS no support");
  EXPECT_EQ(e.operation, "\nType: B");
  EXPECT_TRUE(e.canDefault);
  EXPECT_FALSE(e.canRetry);
  EXPECT_EQ(cellBytes(mem->bytes()), "");
  // The sheet is still written, but ok() is false because two cells were dropped.
  EXPECT_EQ(r.dropped, 2);
  EXPECT_TRUE(r.written);
  EXPECT_FALSE(r.ok());
}

// Cells the format cannot place are left out and counted, never wrapped to
// another position.
TEST_F(TablesReset, CellsBeyondTheSheetAreLeftOutAndCounted) {
  // A normal sheet takes rows 1–16384 and columns 1–256; longSheet allows rows up to 65536.
  struct Case {
    int row, col;
    bool longSheet;
    bool written;
  };
  const Case cases[] = {
      {0, 1, false, false},      {1, 0, false, false},      {-1, 1, false, false},
      {16384, 256, false, true}, {16385, 1, false, false},  {1, 257, false, false},
      {65536, 1, true, true},    {65537, 1, true, false},   {30000, 300, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + (c.longSheet ? " long" : ""));
    auto sink = std::make_unique<MemorySink>();
    MemorySink* mem = sink.get();
    TFileXLS x(std::move(sink), {.longSheet = c.longSheet});
    x.say(c.row, c.col, "v");
    x.note(c.row, c.col, "n");
    x.row(c.row);
    XlsResult r = x.end();
    auto recs = records(cellBytes(mem->bytes()));
    int rowRecords = 0;
    // The predicate counts every ROW record (0x0008) and removes it, since the incremented count
    // is never zero. Only the cell and the note are left.
    std::erase_if(recs, [&](const Record& rec) { return rec.type == 0x0008 && ++rowRecords; });
    // row() writes its record whenever the row is in range, even when the column is not. (30000,
    // 300) on a long sheet keeps its ROW record but drops both cells.
    EXPECT_EQ(rowRecords, c.row >= 1 && c.row <= (c.longSheet ? 65536 : 16384) ? 1 : 0);
    EXPECT_EQ(recs.size(), c.written ? 2u : 0u);
    EXPECT_EQ(r.dropped, c.written ? 0 : 2);
    EXPECT_EQ(r.ok(), c.written);
    if (c.written) {
      // The first two data bytes are the row, little-endian and counted from 0: row 16384 is
      // stored as 16383.
      unsigned row = static_cast<unsigned char>(recs[0].data[0]) | static_cast<unsigned char>(recs[0].data[1]) << 8;
      EXPECT_EQ(row, static_cast<unsigned>(c.row - 1));
    }
  }
}

TEST_F(TablesReset, UnrepresentableCellsAreLeftOut) {
  auto sink = std::make_unique<MemorySink>();
  MemorySink* mem = sink.get();
  TFileXLS x(std::move(sink));
  // An error code outside the known set and a 256-byte formula cannot be written; both are dropped
  // and counted.
  x.error(1, 1, 0x99);
  x.formula(1, 2, 0, true, std::string(256, '\x1E'));
  XlsResult r = x.end();
  EXPECT_EQ(cellBytes(mem->bytes()), "");
  EXPECT_EQ(r.dropped, 2);
}

TEST_F(TablesReset, WritesAfterEndAreIgnored) {
  auto sink = std::make_unique<MemorySink>();
  MemorySink* mem = sink.get();
  TFileXLS x(std::move(sink));
  // After end(), later calls add no bytes and count no drops, and a second end() reports the same
  // written flag as the first.
  XlsResult first = x.end();
  size_t size = mem->bytes().size();
  x.say(1, 1, "late");
  x.col(1);
  x.setDisplay();
  XlsResult again = x.end();
  EXPECT_EQ(mem->bytes().size(), size);
  EXPECT_EQ(again.written, first.written);
  EXPECT_EQ(again.dropped, 0);
}

// A sink that takes `budget` bytes and then fails, like a full disk.
class FailingSink : public XlsSink {
 public:
  explicit FailingSink(size_t budget) : budget_(budget) {}
  bool good() const override { return !failed_; }
  // A write bigger than the remaining budget fails whole and marks the sink failed for good, so
  // the kept bytes never exceed the budget.
  bool write(const char* data, size_t n) override {
    if (failed_ || n > budget_) {
      failed_ = true;
      return false;
    }
    budget_ -= n;
    bytes += std::string(data, n);
    return true;
  }
  bool overwrite(size_t offset, const char* data, size_t n) override {
    // An overwrite may only land on bytes already written. refuseOverwrite makes end()'s pass over
    // the style records fail.
    if (failed_ || refuseOverwrite || offset + n > bytes.size()) {
      failed_ = true;
      return false;
    }
    bytes.replace(offset, n, data, n);
    return true;
  }
  // commit succeeds only if no write or overwrite has failed.
  bool commit() override { committed = !failed_; return committed; }
  void discard() override { discarded = true; }
  // After a failure the sink reports 28, and the tests expect that number back in
  // XlsResult::osError.
  int osError() const override { return failed_ ? 28 : 0; }
  std::string bytes;
  bool committed = false;
  bool discarded = false;
  bool refuseOverwrite = false;  // fails going back to fill in the styles

 private:
  size_t budget_;
  bool failed_ = false;
};

TEST_F(TablesReset, FailedWriteIsReportedNotCommitted) {
  // With no budget, 100 bytes or 70000 bytes, 5000 rows cannot fit. The writer reports !good()
  // before end(), end() reports the sheet unwritten with the sink's error, and nothing is
  // committed.
  for (size_t budget : {size_t(0), size_t(100), size_t(70000)}) {
    SCOPED_TRACE(budget);
    auto sink = std::make_unique<FailingSink>(budget);
    FailingSink* s = sink.get();
    TFileXLS x(std::move(sink));
    for (int r = 1; r <= 5000; ++r) x.say(r, 1, "some text in a cell");
    EXPECT_FALSE(x.good());
    XlsResult res = x.end();
    EXPECT_FALSE(res.written);
    EXPECT_EQ(res.osError, 28);
    EXPECT_FALSE(s->committed);
    EXPECT_LE(s->bytes.size(), budget);
  }
}

// end() goes back to the header for the styles; when that fails the sheet is
// not finished. A sheet of default cells has nothing to fill in.
TEST_F(TablesReset, StylesThatCannotBeFilledInLeaveTheSheetUnwritten) {
  for (bool styled : {true, false}) {
    SCOPED_TRACE(styled ? "styled" : "default cells");
    auto sink = std::make_unique<FailingSink>(1 << 20);
    FailingSink* s = sink.get();
    s->refuseOverwrite = true;
    TFileXLS x(std::move(sink));
    // With format 1 the cell needs style 1, so end() must overwrite the header and fails. With
    // format 0 the cell uses default style 0, nothing is filled in, and the sheet commits.
    x.say(1, 1, 1234.5, {.format = styled ? 1 : 0});
    XlsResult res = x.end();
    EXPECT_EQ(res.written, !styled);
    EXPECT_EQ(res.osError, styled ? 28 : 0);
    EXPECT_EQ(s->committed, !styled);
  }
}

class DiskTest : public TablesReset {
 protected:
  void SetUp() override {
    TablesReset::SetUp();
    char tmpl[] = "/tmp/zol-xls-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are restored first so remove_all can remove the read-only file, and errors
    // go to ec instead of throwing. Launcher recording is switched off and its requests cleared so
    // one test's launches do not show up in the next.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    Launcher::instance().setRecording(false);
    Launcher::instance().clearRequests();
    TablesReset::TearDown();
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  // Counts the directory's entries, used to prove that no temporary file is left behind.
  size_t entries() const { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); }
  fs::path dir_;
};

TEST_F(DiskTest, FinishedSheetReplacesTheOldFileAndLeavesNothingElse) {
  fs::path p = dir_ / "ZOL_ALF.XLS";
  spit(p, "old contents");
  std::string expected = sheetBytes([](TFileXLS& x) { x.say(1, 1, "new"); });
  {
    TFileXLS x(p.string());
    x.say(1, 1, "new");
    // Before end() the old file is still intact; after it, the folder holds just the one entry.
    EXPECT_EQ(slurp(p), "old contents");  // replaced only when complete
    XlsResult r = x.end();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.osError, 0);
  }
  EXPECT_EQ(slurp(p), expected);
  EXPECT_EQ(entries(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "a sheet is readable like any other file";
}

// Destroying the writer without end() leaves the old contents and no other file.
TEST_F(DiskTest, AbandonedSheetKeepsTheOldFile) {
  fs::path p = dir_ / "TOT_ZOL.XLS";
  spit(p, "old contents");
  {
    TFileXLS x(p.string());
    x.say(1, 1, "never finished");
  }
  EXPECT_EQ(slurp(p), "old contents");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(DiskTest, SheetThatCannotBeCreatedLosesItsWritesAndSaysSo) {
  fs::path readOnly = dir_ / "ro.xls";
  spit(readOnly, "keep me");
  fs::permissions(readOnly, fs::perms::owner_read);
  fs::create_directory(dir_ / "adir.xls");
  // Root writes through permission bits, so the read-only case is skipped when running as root.
  const bool root = ::geteuid() == 0;  // root writes through permission bits

  struct Case {
    fs::path path;
    bool skipAsRoot;
  };
  // A file in a missing directory, a path that is a directory, and a read-only file.
  const Case cases[] = {{dir_ / "missing" / "x.xls", false}, {dir_ / "adir.xls", false}, {readOnly, true}};
  for (const Case& c : cases) {
    if (c.skipAsRoot && root) continue;
    SCOPED_TRACE(c.path.string());
    Launcher::instance().setRecording(true);
    // openAtEnd is set to show that a sheet that failed is never handed to the launcher.
    TFileXLS x(c.path.string(), {.openAtEnd = true});
    // Creation has already failed, so good() is false after these 100 writes.
    for (int r = 1; r <= 100; ++r) x.say(r, 1, r);
    EXPECT_FALSE(x.good());
    XlsResult res = x.end();
    EXPECT_FALSE(res.written);
    EXPECT_NE(res.osError, 0);
    EXPECT_FALSE(res.opened);
    EXPECT_TRUE(Launcher::instance().requests().empty()) << "nothing to open";
  }
  if (!root) {
    EXPECT_EQ(slurp(readOnly), "keep me");
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "adir.xls"));
  // Only ro.xls and adir.xls remain.
  EXPECT_EQ(entries(), 2u);  // no stray temporary files
}

TEST_F(DiskTest, OpenAtEndHandsTheFileToTheDesktop) {
  Launcher::instance().setRecording(true);
  fs::path p = dir_ / "MAY_ZOL.XLS";
  {
    TFileXLS x(p.string(), {.openAtEnd = true});
    XlsResult r = x.end();
    EXPECT_TRUE(r.opened);
  }
  {
    // Without openAtEnd, end() opens nothing, so the only request is MAY_ZOL.XLS as a Document.
    TFileXLS quiet((dir_ / "quiet.xls").string());
    EXPECT_FALSE(quiet.end().opened);
  }
  ASSERT_EQ(Launcher::instance().requests().size(), 1u);
  EXPECT_EQ(Launcher::instance().requests()[0],
            (LaunchRequest{LaunchRequest::Kind::Document, p.string()}));
}

TEST_F(DiskTest, NoNameGivesATemporarySheet) {
  std::string name;
  {
    // TMPDIR points at the test directory only while the writer is constructed. The name must be
    // fixed by then, since the file still lands in dir_ after the variable is unset.
    setenv("TMPDIR", dir_.c_str(), 1);
    TFileXLS x;
    unsetenv("TMPDIR");
    name = x.name();
    x.say(1, 1, "t");
    EXPECT_TRUE(x.end().ok());
  }
  EXPECT_EQ(fs::path(name).parent_path(), dir_);
  EXPECT_EQ(fs::path(name).extension(), ".xls");
  // A new sheet starts with record 0x0009, the BOF record.
  EXPECT_EQ(records(slurp(name)).front().type, 0x0009);
}

TEST_F(DiskTest, WritesThroughASymbolicLinkToItsTarget) {
  fs::create_directory(dir_ / "real");
  fs::path target = dir_ / "real" / "SAL_ZOL.XLS";
  spit(target, "old");
  fs::create_symlink(target, dir_ / "link.xls");
  {
    // Writing through link.xls replaces the target's contents, and link.xls stays a symbolic link.
    TFileXLS x((dir_ / "link.xls").string());
    EXPECT_TRUE(x.end().ok());
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.xls"));
  EXPECT_EQ(records(slurp(target)).front().type, 0x0009);
}

// The styles reach the file on disk even when the header left the writer's
// buffer long before end().
TEST_F(DiskTest, StylesAreFilledInOnDisk) {
  // 5000 rows of two cells run past 64 KiB, so the header has left the buffer long before end().
  // The file must still match the in-memory sheet byte for byte.
  auto write = [](TFileXLS& x) {
    for (int r = 1; r <= 5000; ++r) {
      x.say(r, 1, "name of an article", {.font = 1});
      x.say(r, 2, r * 1.25, {.format = 1, .align = XlsAlign::Right});
    }
  };
  fs::path p = dir_ / "styled.xls";
  {
    TFileXLS x(p.string());
    write(x);
    EXPECT_TRUE(x.end().ok());
  }
  std::string disk = slurp(p);
  ASSERT_GT(disk.size(), 64u * 1024);
  EXPECT_EQ(hex(disk), hex(sheetBytes(write)));
  auto styles = styleRecords(disk);
  ASSERT_EQ(styles.size(), 63u);
  // styles[1] is the first set used, font 1 with the default format. styles[2] is format 1 with
  // right alignment.
  EXPECT_EQ(styles[1], "01 00 00 00");
  EXPECT_EQ(styles[2], "00 00 01 03");
}

// A sheet big enough to pass the writer's buffer splits into records cleanly.
TEST_F(DiskTest, LargeSheetIsWholeRecords) {
  fs::path p = dir_ / "big.xls";
  {
    TFileXLS x(p.string());
    for (int r = 1; r <= 5000; ++r) {
      x.say(r, 1, r * 1.5);
      x.say(r, 2, "name of an article");
    }
    EXPECT_TRUE(x.end().ok());
  }
  bool whole = false;
  // records reports through `whole` whether the bytes divide into complete records; the last one
  // must be EOF, 0x000A.
  auto recs = records(slurp(p), &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(recs.back().type, 0x000A);
}

}  // namespace
}  // namespace zol
