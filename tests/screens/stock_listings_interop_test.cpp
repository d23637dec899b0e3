// The four stock listings checked against an independent reading of the
// article master. scripts/stock_listings.py works each listing out from
// maeart.dbf with python3-dbfread (order, deleted records left out, valued
// amounts and totals in exact decimals) and compares the sheet the listing
// wrote, read with python3-xlrd, cell by cell. For the report it prints the
// expected cells, and the drawn pages are read back here: text calls grouped
// by their y into rows, columns told apart by x.
//
// Masters: an empty one, one whose every record is deleted, the demo shop and
// a generated master of some three thousand articles (deleted records, names
// with Windows-1252 accents, full 40-byte names, zero and negative stock,
// amounts past the report mask's 999999.99 and a sale total past a million).
#include <QDir>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "core/launcher.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/stock_listings.h"
#include "test_support.h"
#include "tools/demo_data.h"

namespace zol {
namespace {

namespace fs = std::filesystem;
using test::onDialog;
using test::onWindow;
using test::press;
using test::TempDir;

// Debian's interpreter: the python3 on PATH may not see the python3-* packages.
const char* const kPython = "/usr/bin/python3";

// The scripts sit beside this source file.
std::string scriptPath() {
  return (fs::path(__FILE__).parent_path() / "scripts" / "stock_listings.py").string();
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool haveCommand(const std::string& probe) { return test::run(probe + " >/dev/null 2>&1") == 0; }

// ---------------------------------------------------------------- masters

enum class Master { Empty, AllDeleted, Demo, Generated };

const char* masterName(Master m) {
  switch (m) {
    case Master::Empty: return "EmptyMaster";
    case Master::AllDeleted: return "AllDeleted";
    case Master::Demo: return "DemoShop";
    case Master::Generated: return "Generated";
  }
  return "?";
}

struct Article {
  int code;
  std::string name;  // Windows-1252 bytes
  double cost, sale, stock;
  bool deleted = false;
};

void appendArticles(const std::string& folder, const std::vector<Article>& rows) {
  WorkAreas wa;
  ASSERT_TRUE(wa.use(folder + Tables::Articles));
  WorkArea& a = wa.cur();
  for (const Article& r : rows) {
    ASSERT_TRUE(a.appendBlank());
    a.put("articulo", Value(r.code));
    a.put("nombre", Value(r.name));
    a.put("precio", Value(r.cost));
    a.put("preciov", Value(r.sale));
    a.put("stock", Value(r.stock));
    if (r.deleted) a.deleteRecord();
  }
  ASSERT_TRUE(wa.commitAll());
  wa.closeAll();
}

// `text` padded with blanks or cut to `width` bytes.
std::string fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Some three thousand articles appended in no order of code or name.
std::vector<Article> generatedArticles() {
  std::mt19937 rng(4711);
  auto between = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / double(rng.max())); };
  auto cents = [](double v) { return std::round(v * 100) / 100; };
  const std::vector<std::string> things = {
      "TORNILLO", "TUERCA", "ARANDELA", "CA\xD1O", "CODO 90\xBA", "MECHA", "LLAVE", "PINZA", "CINTA M\xC9TRICA",
      "BISAGRA", "CANDADO", "L\xC1MPARA", "TEFL\xD3N", "PING\xDCINO", "ESPATULA", "CABLE", "MANGUERA", "TARUGO",
      "CLAVO", "PRECINTO", "ESMALTE SINT\xC9TICO", "GUANTE", "CERRADURA", "ENCHUFE"};
  const std::vector<std::string> kinds = {"ACERO", "BRONCE", "PVC", "ZINCADO", "INOX", "NEGRO", "BLANCO",
                                          "N\xBA 6", "N\xBA 8", "REFORZADO", "ECON\xD3MICO", "CROMADO"};
  const std::vector<std::string> sizes = {"1/4", "3/8", "1/2", "3/4", "1\"", "6 MM", "10 MM", "2 M", "5 M", "1 KG"};
  constexpr int kCount = 3000;
  // Distinct codes spread over the field's range; code 1 among them.
  std::vector<int> codes;
  for (int i = 0; i < kCount; ++i) codes.push_back(1 + i * 331);
  std::shuffle(codes.begin(), codes.end(), rng);

  std::vector<Article> rows;
  for (int i = 0; i < kCount; ++i) {
    Article a{};
    a.code = codes[static_cast<size_t>(i)];
    a.name = things[rng() % things.size()] + " " + kinds[rng() % kinds.size()] + " " + sizes[rng() % sizes.size()];
    if (i % 37 == 0) a.name += " MODELO PROFESIONAL DE USO INTENSIVO";  // cut at 40 bytes
    if (i % 97 == 5) a.name = rows[static_cast<size_t>(i - 3)].name;  // the same name twice
    a.name = a.name.substr(0, 40);
    a.cost = cents(between(0.05, 40));
    a.sale = cents(a.cost * between(1.3, 1.8));
    switch (i % 10) {
      case 7:
      case 8: a.stock = cents(between(0.01, 60)); break;  // sold by the metre or kilo
      case 9: a.stock = -std::round(between(1, 25)); break;
      default: a.stock = std::round(between(1, 120)); break;
    }
    if (i % 250 == 3) a.stock = 0;
    a.deleted = i % 19 == 4 || i == 0 || i == kCount - 1;
    rows.push_back(a);
  }
  // Amounts at and past the mask's edges, named to come last by name (Ñ is
  // byte 0xD1, after every letter), so the report's earlier pages still show
  // running totals under a million.
  const std::vector<Article> edges = {
      {999999, "\xD1" "ANDU ESCALERA INDUSTRIAL", 20000, 25000, 50},   // 1,000,000.00 and 1,250,000.00
      {999998, "\xD1" "ANDU GRUPO ELECTR\xD3GENO", 999999.99, 999999.99, 1},  // 999999.99 still fits
      {999997, "\xD1" "ANDU COMPRESOR DEVUELTO", 9999.99, 12000, -150},  // below -99999.99
      {999996, "\xD1" "ANDU PERFIL ALUMINIO", 99999.99, 99999.99, -1},   // -99999.99 still fits
      {999995, "\xDC" "LTIMO ART\xCD" "CULO BORRADO", 5, 6, 7, true},     // would sort last
      {999994, "   AAA BORRADO", 5, 6, 7, true},                          // would sort first
      {999993, "  ARANDELA SUELTA", 0.1, 0.2, 10},                      // leading blanks stay
      {999992, "", 1, 2, 3},                                             // a name never typed
      {999991, fit("CABLE BIPOLAR PARA TALLER 2 X", 29) + "\xD1" "O DE LARGO EXTRA", 1.5, 2.5, 12.5},
      {999990, fit("ESPATULA ACERO INOXIDABLE 10", 29) + " MANGO ROJO", 3, 4.5, 2},
      {999989, "ALAMBRE GALVANIZADO", 0.05, 0.15, 0.7},  // half-cent values: 0.035 and 0.105
      {999988, "ZAPATA DE FRENO", 12, 18, 0},
      {999987, "REMACHE POP", 0.01, 0.02, 999999.99},
  };
  for (size_t i = 0; i < edges.size(); ++i) rows.insert(rows.begin() + static_cast<long>(1 + i * 211), edges[i]);
  return rows;
}

void fillMaster(Master m, const std::string& folder) {
  switch (m) {
    case Master::Empty: return;
    case Master::AllDeleted:
      appendArticles(folder, {{5, "TORNILLO", 1, 2, 3, true}, {2, "ARANDELA", 1, 2, 3, true}, {9, "", 0, 0, 0, true}});
      return;
    case Master::Demo: {
      WorkAreas wa;
      DemoSummary summary;
      ASSERT_TRUE(writeDemoData(wa, folder, summary));
      wa.closeAll();
      return;
    }
    case Master::Generated: appendArticles(folder, generatedArticles()); return;
  }
}

bool isMasterFile(const fs::path& p) {
  std::string n = p.filename().string();
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  return n.rfind(std::string(Tables::Articles) + ".", 0) == 0;
}

// Each master is built once per run in a folder of its own; tests copy its
// files over their own empty master.
const std::string& builtMaster(Master m) {
  static std::map<Master, std::unique_ptr<TempDir>> built;
  std::unique_ptr<TempDir>& dir = built[m];
  if (!dir) {
    dir = std::make_unique<TempDir>();
    test::makeDataFolder(dir->path());
    fillMaster(m, dir->path());
  }
  return dir->path();
}

void copyMaster(Master m, const std::string& to) {
  for (const auto& e : fs::directory_iterator(builtMaster(m)))
    if (isMasterFile(e.path()))
      fs::copy_file(e.path(), to + e.path().filename().string(), fs::copy_options::overwrite_existing);
}

// ---------------------------------------------------------------- listings

struct Listing {
  const char* id;
  void (*run)();
  const char* dialog;
  const char* sheet;
  const char* document;
};

const Listing kListings[] = {
    {"0411", ZOL0411, "LIS_SEL1", "ZOL_ALF.XLS", "Artículos"},
    {"0412", ZOL0412, "LIS_SEL2", "ZOL_NUM.XLS", "Artículos"},
    {"0415", ZOL0415, "LIS_SEL3", "PRE_PUB.XLS", "Artículos"},
    {"0417", ZOL0417, "LIS_SEL4", "ZOL_VAL.XLS", "Stock Valorizado"},
};

// What the script expects of a report. A cell is the list of texts it may
// show (one, or both roundings of an amount exactly half-way).
using Cell = QStringList;
struct ReportExpectation {
  QString title;
  std::vector<QStringList> titles;      // per column, its title lines
  std::vector<std::vector<Cell>> rows;  // per article, per column
  std::vector<int> totalColumns;        // 0-based
  std::vector<std::vector<Cell>> running;  // per article: the totals after it
  std::vector<Cell> zero;                  // the totals before any article
};

Cell cellOf(const QJsonValue& v) {
  Cell out;
  for (const QJsonValue& t : v.toArray()) out << t.toString();
  return out;
}

std::vector<Cell> cellsOf(const QJsonValue& v) {
  std::vector<Cell> out;
  for (const QJsonValue& c : v.toArray()) out.push_back(cellOf(c));
  return out;
}

ReportExpectation parseExpectation(const std::string& json) {
  ReportExpectation e;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json.substr(0, 2000);
  const QJsonObject o = doc.object();
  e.title = o["title"].toString();
  for (const QJsonValue& t : o["titles"].toArray()) e.titles.push_back(cellOf(t));
  for (const QJsonValue& r : o["rows"].toArray()) e.rows.push_back(cellsOf(r));
  for (const QJsonValue& c : o["totalColumns"].toArray()) e.totalColumns.push_back(c.toInt());
  for (const QJsonValue& r : o["running"].toArray()) e.running.push_back(cellsOf(r));
  e.zero = cellsOf(o["zero"]);
  return e;
}

// The first differences in full, then only counted, so a fault that touches
// every row stays readable.
class Differences {
 public:
  explicit Differences(std::string what) : what_(std::move(what)) {}
  ~Differences() {
    if (count_ > kShown) ADD_FAILURE() << what_ << ": " << count_ << " differences in all";
  }
  void add(const QString& where, const QString& seen, const Cell& expected) {
    if (++count_ <= kShown)
      ADD_FAILURE() << what_ << ", " << where.toStdString() << ": drew \"" << seen.toStdString() << "\", expected \""
                    << expected.join("\" or \"").toStdString() << "\"";
  }
  void add(const QString& problem) {
    if (++count_ <= kShown) ADD_FAILURE() << what_ << ": " << problem.toStdString();
  }

 private:
  static constexpr int kShown = 15;
  std::string what_;
  int count_ = 0;
};

// A page's texts grouped by their y: x -> the call.
struct DrawnRow {
  int y = 0;
  std::map<int, const DrawCall*> byX;
  QString first() const { return byX.empty() ? QString() : byX.begin()->second->text; }
};

std::vector<DrawnRow> drawnRows(const CallList& page, Differences& diff, int pageNo) {
  std::map<int, DrawnRow> rows;
  for (const DrawCall& c : page.calls) {
    if (c.kind != DrawCall::Kind::Text) continue;
    DrawnRow& r = rows[c.rect.y()];
    r.y = c.rect.y();
    if (!r.byX.emplace(c.rect.x(), &c).second)
      diff.add(QString("page %1: two texts at x %2, y %3").arg(pageNo).arg(c.rect.x()).arg(r.y));
  }
  std::vector<DrawnRow> out;
  for (auto& [y, r] : rows) out.push_back(std::move(r));
  return out;
}

// Compares the report of `listing` recorded in `backend` with the script's
// expectation. `strict` takes only the first text of every cell (the exact
// decimal result rounded half away from zero).
void checkReport(RecordingBackend& backend, const Listing& listing, const ReportExpectation& e, bool strict = false) {
  Differences diff(std::string("report ") + listing.id);
  const QString document = QString::fromUtf8(listing.document);
  const int pages = backend.pageCount(document);
  ASSERT_GE(pages, 1);
  const size_t columns = e.titles.size();
  ASSERT_GT(columns, 1u) << "no expectation";
  for (const std::vector<Cell>& row : e.rows) ASSERT_EQ(row.size(), columns);
  const bool totals = !e.totalColumns.empty();
  ASSERT_EQ(e.running.size(), totals ? e.rows.size() : 0);
  auto accepted = [strict](const Cell& c) { return strict && !c.isEmpty() ? Cell{c.front()} : c; };
  auto accepts = [&](const Cell& c, const QString& text) { return accepted(c).contains(text); };
  size_t article = 0;
  std::vector<size_t> perPage;
  for (int p = 1; p <= pages; ++p) {
    const CallList* page = backend.page(document, p);
    ASSERT_NE(page, nullptr) << "page " << p;
    const std::vector<DrawnRow> rows = drawnRows(*page, diff, p);
    const QString where = QString("page %1").arg(p);

    // The column titles: their x places every cell below.
    auto head = std::find_if(rows.begin(), rows.end(), [&](const DrawnRow& r) { return r.first() == e.titles[0][0]; });
    ASSERT_NE(head, rows.end()) << where.toStdString() << ": no column titles";
    ASSERT_EQ(head->byX.size(), columns) << where.toStdString();
    std::vector<int> xs;
    std::vector<int> widths;
    for (const auto& [x, call] : head->byX) {
      const size_t c = xs.size();
      if (call->text != e.titles[c][0])
        diff.add(where + QString(", title of column %1").arg(c + 1), call->text, {e.titles[c][0]});
      xs.push_back(x);
      widths.push_back(call->rect.width());
    }
    auto columnAt = [&xs](int x) { return static_cast<size_t>(std::find(xs.begin(), xs.end(), x) - xs.begin()); };
    auto next = head + 1;
    if (e.titles[0].size() > 1) {  // a second title line
      ASSERT_NE(next, rows.end());
      std::vector<QString> seen(columns);
      for (const auto& [x, call] : next->byX) {
        const size_t c = columnAt(x);
        if (c < columns)
          seen[c] = call->text;
        else
          diff.add(where + QString(", second title line: a text at x %1, under no column").arg(x), call->text, {});
      }
      for (size_t c = 0; c < columns; ++c)
        if (seen[c] != e.titles[c][1])
          diff.add(where + QString(", second title of column %1").arg(c + 1), seen[c], {e.titles[c][1]});
      ++next;
    }

    // Above the titles only the title line, centred over the columns.
    if (head - rows.begin() != 1) {
      diff.add(where + QString(": %1 rows above the column titles").arg(head - rows.begin()));
    } else if (rows[0].byX.size() != 1 || rows[0].first() != e.title) {
      diff.add(where + ", title line", rows[0].first(), {e.title});
    } else {
      const DrawCall& t = *rows[0].byX.begin()->second;
      const double centre = t.rect.x() + QFontMetricsF(t.font).horizontalAdvance(t.text) / 2;
      const double middle = (xs.front() + xs.back() + widths.back()) / 2.0;
      if (std::fabs(centre - middle) > 2)
        diff.add(where + QString(": title centred at x %1, the columns' middle is %2").arg(centre).arg(middle));
    }

    // At the bottom the page number.
    ASSERT_GT(rows.end() - next, 0) << where.toStdString() << ": nothing under the titles";
    const DrawnRow& footer = rows.back();
    const QString number = QString("Página: %1").arg(p, 3);
    if (footer.byX.size() != 1 || footer.first() != number) diff.add(where + ", footer", footer.first(), {number});

    // The articles, then the totals.
    size_t onPage = 0;
    auto r = next;
    for (; r != rows.end() - 1 && r->byX.count(xs[0]); ++r, ++onPage, ++article) {
      if (article >= e.rows.size()) {
        diff.add(where + QString(": an article row more than the %1 articles").arg(e.rows.size()));
        continue;
      }
      const std::vector<Cell>& want = e.rows[article];
      std::vector<QString> seen(columns);
      for (const auto& [x, call] : r->byX) {
        const size_t c = columnAt(x);
        if (c >= columns) {
          diff.add(where + QString(", article %1: a text at x %2, under no column").arg(article + 1).arg(x),
                   call->text, {});
          continue;
        }
        // Names keep their leading blanks; amounts are right-aligned.
        seen[c] = c == 1 ? call->text : call->text.trimmed();
      }
      const QString label = where + QString(", article %1 (code %2)").arg(article + 1).arg(want[0].value(0));
      for (size_t c = 0; c < columns; ++c)
        if (!accepts(want[c], seen[c])) diff.add(label + QString(", column %1").arg(c + 1), seen[c], accepted(want[c]));
    }
    perPage.push_back(onPage);
    if (totals) {
      const std::vector<Cell>& want = article == 0 ? e.zero : e.running[std::min(article, e.running.size()) - 1];
      if (r == rows.end() - 1) {
        diff.add(where + ": no totals");
      } else {
        std::vector<QString> seen(want.size());
        for (const auto& [x, call] : r->byX) {
          const auto t = std::find(e.totalColumns.begin(), e.totalColumns.end(), static_cast<int>(columnAt(x)));
          if (t == e.totalColumns.end())
            diff.add(where + ", totals line: a text under column " + QString::number(columnAt(x) + 1), call->text, {});
          else
            seen[static_cast<size_t>(t - e.totalColumns.begin())] = call->text.trimmed();
        }
        for (size_t t = 0; t < want.size(); ++t)
          if (!accepts(want[t], seen[t]))
            diff.add(where + QString(", total of column %1 after %2 articles").arg(e.totalColumns[t] + 1).arg(article),
                     seen[t], accepted(want[t]));
        ++r;
      }
    }
    if (r != rows.end() - 1)
      diff.add(where + QString(": %1 rows between the articles and the footer, first \"%2\"")
                           .arg(rows.end() - 1 - r)
                           .arg(r->first()));
  }
  EXPECT_EQ(article, e.rows.size()) << "article rows drawn";
  // Full pages but the last, which holds at least one article (or, with no
  // articles, the only page).
  const size_t perFull = perPage.front();
  for (size_t p = 0; p + 1 < perPage.size(); ++p) EXPECT_EQ(perPage[p], perFull) << "articles on page " << p + 1;
  if (!e.rows.empty()) {
    ASSERT_GT(perFull, 0u) << "the first page";
    EXPECT_GE(perPage.back(), 1u) << "the last page";
    EXPECT_EQ(static_cast<size_t>(pages), (e.rows.size() + perFull - 1) / perFull) << perFull << " articles a page";
  } else {
    EXPECT_EQ(pages, 1);
  }
}

// ---------------------------------------------------------------- fixture

class ListingInterop : public test::ListingTest {
 protected:
  void SetUp() override {
    if (!haveCommand(std::string(kPython) + " -c 'import dbfread, xlrd'"))
      GTEST_SKIP() << "python3-dbfread or python3-xlrd is not installed";
    ASSERT_TRUE(fs::exists(scriptPath())) << scriptPath();
    ListingTest::SetUp();
  }

  void use(Master m) {
    workAreas().closeAll();
    copyMaster(m, dir_.path());
  }
  std::string masterFile() const {
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      std::string ext = e.path().extension().string();
      if (isMasterFile(e.path()) && (ext == ".dbf" || ext == ".DBF")) return e.path().string();
    }
    ADD_FAILURE() << "no article master in " << dir_.path();
    return {};
  }
  std::string script(const std::string& args, int* rc) {
    std::string out;
    *rc = test::run(std::string(kPython) + " " + quote(scriptPath()) + " " + args + " 2>&1", &out);
    return out;
  }

  void runReport(const Listing& l) {
    bool previewed = false;
    onDialog(l.dialog, [&](TDialog& d) {
      onWindow([](QWidget* w) { return w->objectName() == "preview"; },
               [&](QWidget* w) {
                 previewed = true;
                 w->close();
               },
               "the preview");
      press(d, 112);
      press(d, 107);
    });
    l.run();
    EXPECT_TRUE(previewed);
  }
  // Runs the listing's sheet; returns its path.
  std::string runSheet(const Listing& l) {
    onDialog(l.dialog, [&](TDialog& d) {
      press(d, 113);
      press(d, 107);
    });
    l.run();
    const std::string path = dir_.path() + l.sheet;
    EXPECT_TRUE(fs::exists(path)) << path;
    const LaunchRequest handed{LaunchRequest::Kind::Document, path};
    EXPECT_EQ(Launcher::instance().requests(), std::vector<LaunchRequest>{handed});
    return path;
  }
  ReportExpectation expectation(const Listing& l) {
    int rc = -1;
    const std::string out = script(std::string("report ") + l.id + " " + quote(masterFile()), &rc);
    EXPECT_EQ(rc, 0) << out;
    return parseExpectation(out);
  }

};

// ---------------------------------------------------------------- every listing on every master

using Case = std::tuple<Master, int>;

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(masterName(std::get<0>(info.param))) + "_ZOL" + kListings[std::get<1>(info.param)].id;
}

class EveryListing : public ListingInterop, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ListingInterop::SetUp();
    if (IsSkipped()) return;
    use(std::get<0>(GetParam()));
  }
  const Listing& listing() const { return kListings[std::get<1>(GetParam())]; }
};

// Every cell of the sheet: the heading cells, one row per live article in the
// listing's order with all its values and formats, the valued listing's two
// totals, the column widths, and nothing else.
TEST_P(EveryListing, SheetHoldsWhatTheMasterSays) {
  const std::string sheet = runSheet(listing());
  int rc = -1;
  const std::string out =
      script(std::string("sheet ") + listing().id + " " + quote(masterFile()) + " " + quote(sheet), &rc);
  EXPECT_EQ(rc, 0) << out;
}

// Every drawn article row, the column titles, title and page number of every
// page, the valued listing's running totals at the foot of each page and its
// grand totals on the last, and the page count.
TEST_P(EveryListing, ReportDrawsWhatTheMasterSays) {
  runReport(listing());
  const ReportExpectation e = expectation(listing());
  checkReport(*backend_, listing(), e);
}

INSTANTIATE_TEST_SUITE_P(Masters, EveryListing,
                         ::testing::Combine(::testing::Values(Master::Empty, Master::AllDeleted, Master::Demo,
                                                              Master::Generated),
                                            ::testing::Range(0, 4)),
                         caseName);

// ---------------------------------------------------------------- single cases

using ValuedStock = ListingInterop;

// The generated master really reaches what it is there for: a valued amount
// and the running sale total past the mask, drawn in exponent form, while
// the sheet keeps the plain numbers; and totals under a million on the
// first page.
TEST_F(ValuedStock, GeneratedMasterPassesAMillionInTheReportAndTheSheet) {
  use(Master::Generated);
  runReport(kListings[3]);
  const ReportExpectation e = expectation(kListings[3]);
  ASSERT_FALSE(e.running.empty());
  EXPECT_FALSE(e.running.front()[1].front().contains('E'));
  EXPECT_TRUE(e.running.back()[1].front().contains('E')) << e.running.back()[1].front().toStdString();
  QStringList drawn;
  const int pages = backend_->pageCount("Stock Valorizado");
  for (int p = 1; p <= pages; ++p) drawn << backend_->page("Stock Valorizado", p)->texts();
  EXPECT_TRUE(drawn.contains("1.25000E6")) << "25000.00 x 50";
  EXPECT_TRUE(drawn.contains("-1.5000E6")) << "9999.99 x -150";
  EXPECT_TRUE(drawn.contains("999999.99"));
  EXPECT_TRUE(drawn.contains("-99999.99"));
  EXPECT_TRUE(drawn.contains("CABLE BIPOLAR PARA TALLER 2 X\xC3\x91")) << "cut at 30 bytes after the accent";
  EXPECT_TRUE(drawn.contains("ESPATULA ACERO INOXIDABLE 10")) << "cut at 30 bytes, blanks dropped";
  EXPECT_GT(pages, 10);
  checkReport(*backend_, kListings[3], e);

  // The sheet's cells hold the plain amounts (its script checks every one).
  workAreas().closeAll();
  use(Master::Generated);
  const std::string sheet = runSheet(kListings[3]);
  int rc = -1;
  const std::string out = script("sheet 0417 " + quote(masterFile()) + " " + quote(sheet), &rc);
  EXPECT_EQ(rc, 0) << out;
}

// A valued amount or total exactly half a cent away from two printed values
// prints rounded up, as 0.105 already does and as a spreadsheet shows the
// sheet's number: 0.05 x 0.70 = 0.035 -> 0.04, whatever binary noise the
// product or the running sum carries.
TEST_F(ValuedStock, HalfCentAmountsRoundUp) {
  addArticle(1, "ALAMBRE GALVANIZADO", 0.7, 0.05, 0.15);  // 0.035 and 0.105
  addArticle(2, "BURLETE DE GOMA", 2.75, 0.06, 0.07);     // 0.165 and 0.1925
  addArticle(3, "CORDEL DE ALGOD\xD3N", 0.5, 1.15, 0.35);  // 0.575 and 0.175
  runReport(kListings[3]);
  checkReport(*backend_, kListings[3], expectation(kListings[3]), /*strict=*/true);
}

// LibreOffice reads the valued listing's sheet of the generated master as
// the script does: heading cells, the first, last and largest articles (an
// accented name among them) and both totals.
TEST_F(ValuedStock, LibreOfficeReadsTheSheet) {
  if (!haveCommand("command -v soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  use(Master::Generated);
  const std::string sheet = runSheet(kListings[3]);
  const std::string out = dir_.path() + "csv";
  test::run("cd " + quote(dir_.path()) + " && timeout 300 soffice -env:UserInstallation=file://" + dir_.path() +
            "lo-profile --headless --norestore --convert-to "
            "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false' --outdir " +
            quote(out) + " " + quote(sheet) + " >/dev/null 2>&1");
  const std::string csv = out + "/ZOL_VAL.csv";
  ASSERT_TRUE(fs::exists(csv)) << "LibreOffice wrote no CSV";
  int rc = -1;
  const std::string check = script("csv 0417 " + quote(masterFile()) + " " + quote(csv), &rc);
  EXPECT_EQ(rc, 0) << check;
}

}  // namespace
}  // namespace zol
