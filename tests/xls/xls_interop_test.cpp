// Reads our sheets back with independent tools: python3-xlrd and LibreOffice.
// Each test skips when its tool is missing; CI installs both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/date.h"
#include "xls/TFileXLS.h"
#include "xls/xls_tables.h"

namespace zol {
namespace {

namespace fs = std::filesystem;

// What a cell should read back as. Texts are UTF-8 here.
struct Expect {
  bool isText;
  std::string text;
  double number = 0;
  bool amount = false;
};
using Model = std::map<std::pair<int, int>, Expect>;  // 1-based row, column

// Reads only the command's standard output, so callers append 2>&1 when they want errors in the
// text; status gets pclose's raw wait status, which is 0 only for a normal exit with code 0, and
// stays untouched when popen fails, leaving the caller's -1.
std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

bool haveXlrd() {
  int rc = -1;
  // The interpreter exits non-zero when the import fails, which is the whole probe; its output is
  // discarded.
  run("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", &rc);
  return rc == 0;
}

bool haveSoffice() {
  int rc = -1;
  run("command -v soffice >/dev/null 2>&1", &rc);
  return rc == 0;
}

// Texts are compared as lowercase hex because the xlrd dump is read back with >>, which would
// split names holding blanks, such as the padded movement names, into several tokens.
std::string hexOf(const std::string& s) {
  std::string h;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    h += b;
  }
  return h;
}

class XlsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    XLSCLSFONT(), XLSCLSFORMAT();
    // Both calls run again in TearDown, so each test starts and ends with the same calls into the
    // font and format tables that the expected style numbers of XlrdReadsTheStylesTheCellsName are
    // read against.
    char tmpl[] = "/tmp/zol-xls-interop-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    XLSCLSFONT(), XLSCLSFORMAT();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A sheet shaped like the movement listings: title rows, centred headings,
  // `rows` movements with 40-character accented names, dates as text, amounts.
  Model writeListing(const fs::path& file, int rows) {
    Model m;
    // Formats are registered before the file is opened; a format of 0 is what the readers report
    // as General.
    int amount = XLSFORMAT("#,##0.00");
    TFileXLS x(file.string());
    const double widths[] = {7, 45, 10, 12, 12, 12};
    for (int c = 1; c <= 6; ++c) x.col(c, c, widths[c - 1]);
    // Each writer also records what the readers must return: texts go out as cp1252 bytes but are
    // expected back as UTF-8.
    auto text = [&](int r, int c, const std::string& cp1252, int align = 0) {
      x.say(r, c, cp1252, {.align = align});
      m[{r, c}] = {true, cp1252ToUtf8(cp1252)};
    };
    auto number = [&](int r, int c, double v, bool isAmount) {
      x.say(r, c, v, {.format = isAmount ? amount : 0});
      m[{r, c}] = {false, {}, v, isAmount};
    };
    // An empty text is still a written cell, so both tests expect it; the xlrd dump prints it as
    // "-" to keep the token count fixed.
    text(1, 1, "");
    text(1, 6, "31/12/2024");
    text(2, 1, "DETALLE MERCADERIA INGRESADA AL STOCK");
    text(3, 1, "PERIODO: 01/01/2024 AL 31/12/2024");
    const char* heads[] = {"NRO.", "ARTICULO", "FECHA", "CANTIDAD", "PRECIO", "TOTAL"};
    for (int c = 1; c <= 6; ++c) text(5, c, heads[c - 1], 2);
    text(6, 5, "UNIDAD", 2);

    // Byte escapes are cp1252 characters above 0x7F; the quote breaks stop a following hex digit
    // from joining the escape.
    const char* words[] = {"Ca\xF1" "o", "Pi\xF1" "\xF3n", "Cami\xF3n", "A\xF1" "ejo", "G\xFC" "ira",
                           "\xC1" "guila", "M\xE9" "xico", "\xD1" "and\xFA", "Caf\xE9", "Ni\xF1" "o"};
    double total = 0;
    Date day = Date::fromYmd(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
      int r = 8 + i;
      // Two word choices plus the index keep every name different; for i = 23 the name is
      // words[3], a blank, words[2], a blank and "23", then padded to 40.
      std::string name = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
      name.resize(40, ' ');  // names keep their trailing blanks
      // Quantities run 1 to 7 and gain a half every third row: i = 0 gives 1.5, i = 4 gives 5, i =
      // 6 gives 7.5.
      double qty = (i % 7) + 1 + (i % 3 == 0 ? 0.5 : 0);
      // Prices are whole cents; i = 999 gives 36963 cents, 369.63.
      double price = (i * 37 % 100000) / 100.0;
      // Rounding to cents here means the model holds the exact double that is written, so the xlrd
      // test can compare with ==.
      double importe = std::round(qty * price * 100) / 100;
      total += importe;
      // The last code is 1000 + 999 * 97 = 97903.
      number(r, 1, 1000 + i * 97, false);  // codes pass 65535 near the end
      text(r, 2, name);
      // Dates wrap after 366 days and are written as text, not as date numbers.
      text(r, 3, day.addDays(i % 366).toText());
      number(r, 4, qty, true);
      number(r, 5, price, true);
      number(r, 6, importe, true);
    }
    // Row 8 + rows is left empty, so the total sits one row after the last movement; with 1000
    // rows it lands on row 1009.
    text(9 + rows, 2, "***  TOTAL  ***");
    number(9 + rows, 6, std::round(total * 100) / 100, true);
    XlsResult res = x.end();
    EXPECT_TRUE(res.ok());
    return m;
  }

  fs::path dir_;
};

TEST_F(XlsInterop, XlrdReadsEveryCellTypeValueAndAmountFormat) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
  fs::path file = dir_ / "ING_ZOL.XLS";
  Model m = writeListing(file, 1000);

  fs::path script = dir_ / "dump.py";
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // python reads the script.
  std::ofstream(script) << R"(import sys, xlrd
bk = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = bk.sheet_by_index(0)
print("nsheets", bk.nsheets)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        fmt = bk.format_map[bk.xf_list[cell.xf_index].format_key].format_str
        if cell.ctype == xlrd.XL_CELL_TEXT:
            print(r + 1, c + 1, "T", cell.value.encode("utf-8").hex() or "-", fmt)
        else:
            print(r + 1, c + 1, "N" if cell.ctype == xlrd.XL_CELL_NUMBER else "?%d" % cell.ctype, repr(cell.value), fmt)
)";
  int rc = -1;
  // Standard error is merged so a traceback shows in the assertion message.
  std::string out = run("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1", &rc);
  ASSERT_EQ(rc, 0) << out;

  std::istringstream in(out);
  std::string word;
  int nsheets = 0;
  in >> word >> nsheets;
  EXPECT_EQ(nsheets, 1);
  size_t seen = 0;
  int r, c;
  std::string kind, value, fmt;
  // Every later line has exactly five tokens: text values are hex without blanks and neither
  // format code holds a blank.
  while (in >> r >> c >> kind >> value >> fmt) {
    SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
    auto it = m.find({r, c});
    // A cell the model lacks stops the test, so seen can only count model cells.
    ASSERT_NE(it, m.end()) << "unexpected cell";
    const Expect& e = it->second;
    ++seen;
    if (e.isText) {
      EXPECT_EQ(kind, "T");
      EXPECT_EQ(value == "-" ? "" : value, hexOf(e.text)) << e.text;
      EXPECT_EQ(fmt, "General");
    } else {
      EXPECT_EQ(kind, "N");
      // repr prints the shortest string that reads back as the same double, so exact equality
      // holds.
      EXPECT_EQ(std::stod(value), e.number);
      EXPECT_EQ(fmt, e.amount ? "#,##0.00" : "General");
    }
  }
  // Together with the check above, this proves the sheet holds exactly the model's cells.
  EXPECT_EQ(seen, m.size());
}

// Splits LibreOffice's CSV export into rows of fields (quotes doubled inside).
std::vector<std::vector<std::string>> parseCsv(const std::string& s) {
  // Starts with one open row; a newline inside quotes stays in the field, while one outside closes
  // the row. For a,"b""c" followed by a newline the result is one row of a and b"c.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (quoted) {
      if (ch == '"' && i + 1 < s.size() && s[i + 1] == '"') field += '"', ++i;
      else if (ch == '"') quoted = false;
      else field += ch;
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().push_back(field), field.clear();
    } else if (ch == '\n') {
      rows.back().push_back(field), field.clear();
      rows.emplace_back();
    } else if (ch != '\r') {
      field += ch;
    }
  }
  // Keeps the last field when the text does not end with a newline.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  // A final newline leaves an empty row behind, which is removed here.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Converts `file` with LibreOffice into dir/<folder>, with a private profile
// so tests running side by side do not share one; returns the new file.
fs::path convert(const fs::path& dir, const fs::path& file, const std::string& filter, const std::string& ext,
                 const std::string& folder) {
  // The timeout bounds a hung conversion at 300 seconds; the private profile lives inside the
  // test's temporary directory and is removed with it.
  std::string cmd = "cd " + dir.string() + " && timeout 300 soffice -env:UserInstallation=file://" +
                    (dir / "lo-profile").string() + " --headless --norestore --convert-to '" + filter +
                    "' --outdir " + (dir / folder).string() + " " + file.string() + " >/dev/null 2>&1";
  // The exit status is ignored; callers notice failure by the file being absent or empty.
  run(cmd);
  // LibreOffice names its output after the input's stem, so this is where the file appears if the
  // conversion worked.
  return dir / folder / (file.stem().string() + "." + ext);
}

std::string slurp(const fs::path& p) {
  // A missing file gives an empty string, which callers treat as "produced nothing".
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Converts to CSV (UTF-8, raw values).
std::string toCsv(const fs::path& dir, const fs::path& file) {
  return slurp(convert(dir, file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false", "csv", "csv"));
}

TEST_F(XlsInterop, LibreOfficeConvertsToTheSameValues) {
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  fs::path file = dir_ / "SAL_ZOL.XLS";
  Model m = writeListing(file, 1000);
  std::string csv = toCsv(dir_, file);
  ASSERT_FALSE(csv.empty()) << "LibreOffice produced nothing";
  auto rows = parseCsv(csv);
  // Row 1 through the total's row 1009, counting the empty row 1008 as a line of its own.
  ASSERT_EQ(rows.size(), 1009u);  // 8 head rows, 1000 movements, a gap, the total

  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      SCOPED_TRACE("cell " + std::to_string(r + 1) + "," + std::to_string(c + 1));
      const std::string& got = rows[r][c];
      auto it = m.find({static_cast<int>(r + 1), static_cast<int>(c + 1)});
      if (it == m.end()) {
        // Any field outside the model, such as the blank gap row or the unused columns of the
        // title rows, must come back empty.
        EXPECT_EQ(got, "");
      } else if (it->second.isText) {
        EXPECT_EQ(got, it->second.text);
      } else {
        // The tolerance is relative to the value but never tighter than 1e-9 absolute, so small
        // amounts and zero are not judged by an unreachable bound.
        EXPECT_NEAR(std::stod(got), it->second.number, 1e-9 * std::max(1.0, std::fabs(it->second.number)));
      }
    }
  }
  // The loop above only visits fields LibreOffice wrote, so this pass catches model cells that
  // fall past the end of a shorter row.
  for (auto& [pos, e] : m) {
    ASSERT_LE(static_cast<size_t>(pos.first), rows.size());
    EXPECT_LT(static_cast<size_t>(pos.second - 1), rows[pos.first - 1].size()) << "cell missing";
  }
}

// A sheet with one cell of each look the listings can ask for, in column B
// (column A holds plain labels).
struct StyleSample {
  // Style handles from XLSFORMAT and XLSFONT, kept so callers can tell which handle each sample
  // cell uses.
  int amount = 0, dateFormat = 0, bold = 0;
};

StyleSample writeStyleSample(const fs::path& file) {
  StyleSample s;
  s.amount = XLSFORMAT("#,##0.00");
  s.dateFormat = XLSFORMAT("dd/mm/yyyy");
  s.bold = XLSFONT("Arial", 10, true);
  TFileXLS x(file.string());
  x.col(1, 2, 14);
  const int all = XlsBorder::Left | XlsBorder::Right | XlsBorder::Top | XlsBorder::Bottom;
  int row = 1;
  // The comma operator runs label before x.say, so the label goes into the row before row++ moves
  // to the next one.
  auto label = [&](const char* text) { x.say(row, 1, text); };
  label("amount"), x.say(row++, 2, 1234.5, {.format = s.amount});
  label("date"), x.say(row++, 2, Date::fromYmd(2024, 3, 5), {.format = s.dateFormat});
  label("bold"), x.say(row++, 2, "Bold", {.font = s.bold});
  label("centred"), x.say(row++, 2, "Mid", {.align = XlsAlign::Centre});
  label("boxed"), x.say(row++, 2, "Box", {.border = all});
  // Combines bold font, amount format and right alignment in one cell so the readers must keep all
  // three on a single style.
  label("all"), x.say(row++, 2, -98765.4, {.font = s.bold, .format = s.amount, .align = XlsAlign::Right});
  EXPECT_TRUE(x.end().ok());
  return s;
}

// xlrd takes every cell's look from the style record the cell names.
TEST_F(XlsInterop, XlrdReadsTheStylesTheCellsName) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd is not installed";
  fs::path file = dir_ / "styles.xls";
  writeStyleSample(file);
  fs::path script = dir_ / "styles.py";
  std::ofstream(script) << R"(import sys, xlrd
bk = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = bk.sheet_by_index(0)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        xf = bk.xf_list[cell.xf_index]
        b = xf.border
        print(r + 1, c + 1, cell.xf_index, repr(bk.format_map[xf.format_key].format_str),
              int(bk.font_list[xf.font_index].bold), xf.alignment.hor_align,
              b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style, repr(cell.value))
)";
  int rc = -1;
  std::string out = run("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1", &rc);
  // Each line holds the row, the column, the style number, the format, bold as 0 or 1, the
  // horizontal alignment, the four border line styles and the value; labels share style 0, and
  // each sample cell gets the next style number in the order written.
  ASSERT_EQ(rc, 0) << out;
  // row col style format bold alignment borders (left right top bottom) value
  EXPECT_EQ(out,
            "1 1 0 'General' 0 0 0 0 0 0 'amount'\n"
            "1 2 1 '#,##0.00' 0 0 0 0 0 0 1234.5\n"
            "2 1 0 'General' 0 0 0 0 0 0 'date'\n"
            "2 2 2 'dd/mm/yyyy' 0 0 0 0 0 0 45356.0\n"
            "3 1 0 'General' 0 0 0 0 0 0 'bold'\n"
            "3 2 3 'General' 1 0 0 0 0 0 'Bold'\n"
            "4 1 0 'General' 0 0 0 0 0 0 'centred'\n"
            "4 2 4 'General' 0 2 0 0 0 0 'Mid'\n"
            "5 1 0 'General' 0 0 0 0 0 0 'boxed'\n"
            "5 2 5 'General' 0 0 1 1 1 1 'Box'\n"
            "6 1 0 'General' 0 0 0 0 0 0 'all'\n"
            "6 2 6 '#,##0.00' 1 3 0 0 0 0 -98765.4\n");
}

// The elements <item ...> of the block <block ...>...</block> of an XML text.
std::vector<std::string> xmlItems(const std::string& xml, const std::string& block, const std::string& item) {
  std::vector<std::string> out;
  // The block may open bare or with attributes; if neither is found, from stays npos, so to is
  // npos too and nothing is returned.
  size_t from = xml.find("<" + block + ">");
  if (from == std::string::npos) from = xml.find("<" + block + " ");
  size_t to = xml.find("</" + block + ">", from);
  if (from == std::string::npos || to == std::string::npos) return out;
  // Starting one past the block's '<' skips the block's own tag.
  for (size_t at = from + 1; at < to;) {
    size_t open = xml.find("<" + item, at);
    if (open >= to) break;
    char next = xml[open + 1 + item.size()];
    // The name must end at a blank, '>' or '/', so looking for font does not take fonts, nor b
    // take border.
    if (next != ' ' && next != '>' && next != '/') {
      at = open + 1;
      continue;
    }
    size_t tagEnd = xml.find('>', open);
    // A self-closing tag ends at its '>'; otherwise the item runs to its closing tag, whose length
    // is the name plus 3 for "</" and ">".
    size_t end = xml[tagEnd - 1] == '/' ? tagEnd + 1 : xml.find("</" + item + ">", open) + item.size() + 3;
    out.push_back(xml.substr(open, end - open));
    at = end;
  }
  return out;
}

std::string xmlAttr(const std::string& element, const std::string& name) {
  // The leading blank keeps a name from matching the tail of a longer attribute name; an absent
  // attribute gives an empty string.
  size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  // Skips the blank, '=' and the opening quote.
  at += name.size() + 3;
  return element.substr(at, element.find('"', at) - at);
}

// LibreOffice, this platform's spreadsheet, shows the sheet with its number
// formats, fonts, alignment and borders: read back from its xlsx export, and
// seen in the page it prints.
TEST_F(XlsInterop, LibreOfficeShowsFormatsFontsAlignmentAndBorders) {
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  fs::path file = dir_ / "styles.xls";
  writeStyleSample(file);

  fs::path xlsx = convert(dir_, file, "xlsx", "xlsx", "xlsx");
  ASSERT_TRUE(fs::exists(xlsx)) << "LibreOffice wrote no xlsx";
  std::string styles = run("unzip -p " + xlsx.string() + " xl/styles.xml");
  std::string sheet = run("unzip -p " + xlsx.string() + " xl/worksheets/sheet1.xml");
  ASSERT_FALSE(styles.empty());
  ASSERT_FALSE(sheet.empty());

  std::map<std::string, std::string> numFmts;  // id -> format code
  for (const std::string& f : xmlItems(styles, "numFmts", "numFmt")) numFmts[xmlAttr(f, "numFmtId")] = xmlAttr(f, "formatCode");
  auto fonts = xmlItems(styles, "fonts", "font");
  auto borders = xmlItems(styles, "borders", "border");
  auto xfs = xmlItems(styles, "cellXfs", "xf");

  // What LibreOffice made of one cell: its format code, whether its font is
  // bold, its horizontal alignment and its border element.
  struct Look {
    std::string format;
    bool bold = false;
    std::string align;
    std::string border;
  };
  auto look = [&](const std::string& ref) {
    Look l;
    size_t at = sheet.find("<c r=\"" + ref + "\"");
    // The comma operator fills a marker format and returns l, so a missing cell fails the format
    // checks with a readable reason.
    if (at == std::string::npos) return l.format = "<no cell>", l;
    std::string s = xmlAttr(sheet.substr(at, sheet.find('>', at) - at), "s");
    // A cell without an s attribute uses style 0.
    size_t n = s.empty() ? 0 : std::stoul(s);
    if (n >= xfs.size()) return l.format = "<no style " + s + ">", l;
    const std::string& xf = xfs[n];
    // Format ids LibreOffice leaves out of numFmts come back as "id N", so a mismatch names the id
    // it found.
    l.format = numFmts.count(xmlAttr(xf, "numFmtId")) ? numFmts[xmlAttr(xf, "numFmtId")] : "id " + xmlAttr(xf, "numFmtId");
    size_t font = std::stoul(xmlAttr(xf, "fontId"));
    // Only a font holding b with val true counts as bold.
    l.bold = font < fonts.size() && fonts[font].find("<b val=\"true\"/>") != std::string::npos;
    size_t align = xf.find("<alignment");
    l.align = align == std::string::npos ? "" : xmlAttr(xf.substr(align), "horizontal");
    size_t border = std::stoul(xmlAttr(xf, "borderId"));
    l.border = border < borders.size() ? borders[border] : "";
    return l;
  };
  auto boxed = [](const std::string& border) {
    for (const char* side : {"left", "right", "top", "bottom"})
      if (border.find(std::string("<") + side + " style=\"") == std::string::npos) return false;
    return true;
  };

  Look label = look("A1"), amount = look("B1"), date = look("B2"), bold = look("B3"), mid = look("B4"),
       box = look("B5"), all = look("B6");
  EXPECT_EQ(label.format, "General");
  EXPECT_FALSE(label.bold);
  EXPECT_FALSE(boxed(label.border));
  EXPECT_EQ(amount.format, "#,##0.00");
  EXPECT_EQ(date.format, "dd/mm/yyyy");
  EXPECT_TRUE(bold.bold);
  EXPECT_EQ(mid.align, "center");
  EXPECT_TRUE(boxed(box.border)) << box.border;
  EXPECT_EQ(all.format, "#,##0.00");
  EXPECT_TRUE(all.bold);
  EXPECT_EQ(all.align, "right");

  // The printed page: amounts and the date as the formats show them.
  int rc = -1;
  run("command -v pdftotext >/dev/null 2>&1", &rc);
  // The skip comes after the xlsx checks, so any failure recorded above still fails the test.
  if (rc != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; the page was not checked";
  fs::path pdf = convert(dir_, file, "pdf", "pdf", "pdf");
  ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice wrote no PDF";
  std::string page = run("pdftotext -layout " + pdf.string() + " -");
  EXPECT_NE(page.find("1,234.50"), std::string::npos) << page;
  EXPECT_NE(page.find("05/03/2024"), std::string::npos) << page;
  EXPECT_NE(page.find("-98,765.40"), std::string::npos) << page;
  // Ensures the date cell is shown through its format rather than as the number behind it.
  EXPECT_EQ(page.find("45356"), std::string::npos) << "the date shows as its day number";
  std::string fontsUsed = run("pdffonts " + pdf.string() + " 2>/dev/null");
  // pdffonts lists the embedded font names; a bold face shows up as a name containing Bold.
  EXPECT_NE(fontsUsed.find("Bold"), std::string::npos) << fontsUsed;
}

// The sheet's far corner still opens everywhere; the long-sheet option's rows
// reach LibreOffice.
TEST_F(XlsInterop, SheetLimitsAsReadersSeeThem) {
  fs::path corner = dir_ / "corner.xls";
  {
    TFileXLS x(corner.string());
    x.say(1, 1, "first");
    // kMaxRows and kMaxCols are the last usable row and column; the reader checks below expect
    // them to be 16384 and 256.
    x.say(TFileXLS::kMaxRows, TFileXLS::kMaxCols, "last");
    // One row past the limit is not written but is counted in dropped, and the file is still
    // written.
    x.say(TFileXLS::kMaxRows + 1, 1, "beyond");
    XlsResult r = x.end();
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.dropped, 1);
  }
  fs::path longSheet = dir_ / "long.xls";
  {
    TFileXLS x(longSheet.string(), {.longSheet = true});
    // With longSheet, 60000 rows go well past the 16384 a normal sheet takes.
    for (int r = 1; r <= 60000; ++r) x.say(r, 1, r);
    EXPECT_TRUE(x.end().ok());
  }
  if (haveXlrd()) {
    int rc = -1;
    std::string out = run("/usr/bin/python3 -c 'import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                          "print(s.nrows, s.ncols, s.cell_value(16383, 255))' " + corner.string() + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "16384 256 last\n");
  }
  if (haveSoffice()) {
    auto rows = parseCsv(toCsv(dir_, corner));
    ASSERT_EQ(rows.size(), 16384u);
    EXPECT_EQ(rows.back().size(), 256u);
    EXPECT_EQ(rows.back().back(), "last");
    rows = parseCsv(toCsv(dir_, longSheet));
    ASSERT_EQ(rows.size(), 60000u);
    EXPECT_EQ(rows.back()[0], "60000");
  }
  // Skips only when neither reader ran; the write checks above still count.
  if (!haveXlrd() && !haveSoffice()) GTEST_SKIP() << "neither python3-xlrd nor LibreOffice is installed";
}

}  // namespace
}  // namespace zol
