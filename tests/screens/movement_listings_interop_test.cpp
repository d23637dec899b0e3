// The three movement listings checked against an independent reading of the
// tables. scripts/movement_listings.py works each listing out from the .dbf
// files with python3-dbfread (the date range, deleted records left out, names
// from the article master, the greatest-exits ranking, totals in exact
// decimals) and compares it with what the listing produced: the sheet, read
// with python3-xlrd, cell by cell; and the report, whose drawn texts this
// test dumps page by page and line by line from the recording printer.
//
// Shops: the demo shop, and a generated one of 100,000 movements with
// deleted movements and articles, movements of articles the master lacks,
// exits of quantity 0 (with an amount that must not be added), negative
// quantities, movements without a date, equal keys and equal totals, totals
// past what ten characters show and a day with more exits than a sheet holds.
#include <QDir>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "core/launcher.h"
#include "core/numtext.h"
#include "report/printer.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/greatest_exits.h"
#include "screens/movement_listings.h"
#include "test_support.h"
#include "tools/demo_data.h"

namespace zol {
namespace {

namespace fs = std::filesystem;
using test::onDialog;
using test::press;
using test::TempDir;
using test::type;

// Debian's interpreter: the python3 on PATH may not see the python3-* packages.
const char* const kPython = "/usr/bin/python3";

std::string scriptPath() {
  return (fs::path(__FILE__).parent_path() / "scripts" / "movement_listings.py").string();
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool haveCommand(const std::string& probe) { return test::run(probe + " >/dev/null 2>&1") == 0; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// ---------------------------------------------------------------- shops

enum class Shop { Demo, Generated };

struct ShopArticle {
  int code;
  std::string name;  // Windows-1252 bytes
  bool deleted = false;
};

struct ShopMovement {
  Date date;
  int code;
  double quantity, price, amount;
  bool deleted = false;
};

void appendArticles(const std::string& folder, const std::vector<ShopArticle>& rows) {
  WorkAreas wa;
  ASSERT_TRUE(wa.use(folder + Tables::Articles));
  WorkArea& a = wa.cur();
  for (const ShopArticle& r : rows) {
    ASSERT_TRUE(a.appendBlank());
    a.put("articulo", Value(r.code));
    a.put("nombre", Value(r.name));
    if (r.deleted) a.deleteRecord();
  }
  ASSERT_TRUE(wa.commitAll());
  wa.closeAll();
}

void appendMovements(const std::string& folder, const char* table, const std::vector<ShopMovement>& rows) {
  WorkAreas wa;
  ASSERT_TRUE(wa.use(folder + table));
  WorkArea& m = wa.cur();
  const int date = m.fieldPos("fecha"), code = m.fieldPos("articulo"), quantity = m.fieldPos("cantidad"),
            price = m.fieldPos("pre_uni"), amount = m.fieldPos("importe"), text = m.fieldPos("texto");
  for (const ShopMovement& r : rows) {
    ASSERT_TRUE(m.appendBlank());
    if (!r.date.isEmpty()) m.put(date, Value(r.date));
    m.put(code, Value(r.code));
    m.put(quantity, Value(r.quantity));
    m.put(price, Value(r.price));
    m.put(amount, Value(r.amount));
    m.put(text, Value(std::string("MOVIMIENTO GENERADO")));
    if (r.deleted) m.deleteRecord();
  }
  ASSERT_TRUE(wa.commitAll());
  wa.closeAll();
}

// The day the generated shop's exits overflow a sheet: 16,375 exits on it
// fill rows 8..16382 and put the total on row 16384, the last one; one more
// exit the day after pushes the total out.
const Date kBusyDay = Date::fromYmd(2025, 2, 3);
constexpr int kBusyDayExits = 16375;

// 1,200 articles (some deleted, some re-entered under a new name after the
// old record was deleted, a few entered twice) and 100,000 movements dated
// 2021 to 2024, appended in no order of date or code, plus the busy day.
void fillGenerated(const std::string& folder) {
  std::mt19937 rng(1366);
  auto between = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / double(rng.max())); };
  auto cents = [](double v) { return std::round(v * 100) / 100; };
  const std::vector<std::string> things = {
      "TORNILLO", "TUERCA", "ARANDELA", "CA\xD1O", "CODO 90\xBA", "MECHA", "LLAVE", "PINZA", "CINTA M\xC9TRICA",
      "BISAGRA", "CANDADO", "L\xC1MPARA", "TEFL\xD3N", "PING\xDCINO", "CABLE", "MANGUERA", "TARUGO", "CLAVO",
      "PACK \x80 10", "SELLADOR MAXI\x99", "C\x9CUR DE ROBLE"};  // the euro sign, trade mark, oe: bytes 0x80..0x9F
  const std::vector<std::string> kinds = {"ACERO", "BRONCE", "PVC", "ZINCADO", "INOX", "N\xBA 6", "REFORZADO",
                                          "ECON\xD3MICO"};

  constexpr int kCount = 1200;
  std::vector<ShopArticle> articles, later;
  std::vector<int> live;  // codes with a live record
  for (int i = 0; i < kCount; ++i) {
    ShopArticle a{3 + i * 83, things[rng() % things.size()] + " " + kinds[rng() % kinds.size()]};
    if (i % 37 == 0) a.name += " MODELO PROFESIONAL DE USO INTENSIVO";
    if (i % 97 == 3) a.name.clear();
    a.name = a.name.substr(0, 40);
    a.deleted = i % 23 == 5;
    if (i % 53 == 7) {  // deleted, entered again later under another name
      a.deleted = true;
      later.push_back({a.code, "REINGRESADO " + kinds[rng() % kinds.size()]});
    }
    if (i % 89 == 11) later.push_back({a.code, "SEGUNDO REGISTRO, NO SE USA"});  // the first one counts
    if (!a.deleted || i % 53 == 7) live.push_back(a.code);
    articles.push_back(a);
  }
  articles.push_back({999999, "\xD1" "ANDU ESCALERA INDUSTRIAL DE ALUMINIO 7E"});  // a full 40-byte name
  live.push_back(999999);
  std::shuffle(articles.begin(), articles.end(), rng);
  articles.insert(articles.end(), later.begin(), later.end());
  appendArticles(folder, articles);

  // Codes of the movements: mostly articles of the master (deleted ones
  // among them), some the master never had.
  std::vector<int> codes;
  for (const ShopArticle& a : articles) codes.push_back(a.code);
  for (int k = 0; k < 25; ++k) codes.push_back(700000 + k * 13);
  const Date first = Date::fromYmd(2021, 1, 1);
  auto movement = [&](int i, bool exit) {
    ShopMovement m{};
    m.date = i % 4000 == 17 ? Date() : first.addDays(static_cast<int>(rng() % 1461));
    m.code = codes[rng() % codes.size()];
    m.price = cents(between(0.05, 80));
    switch (i % 50) {
      case 7: m.quantity = 0; break;               // an exit of 0: nothing is added, not even its amount
      case 9: m.quantity = -std::round(between(1, 20)); break;  // a return
      case 21: m.quantity = cents(between(0.1, 20)); break;     // sold by the metre
      default: m.quantity = std::round(between(1, 20)); break;
    }
    m.amount = m.quantity == 0 ? m.price : roundHalfAway(m.quantity * m.price, 2);
    m.deleted = i % 31 == 4;
    if (!exit && m.quantity == 0) m.quantity = 1;
    return m;
  };

  std::vector<ShopMovement> entries, exits;
  for (int i = 0; i < 40000; ++i) {
    entries.push_back(movement(i, false));
    if (i % 500 == 250) entries.back() = {entries[entries.size() - 2].date, entries[entries.size() - 2].code, 3, 1, 3};
  }
  for (int i = 0; i < 100000 - 40000 - kBusyDayExits - 2; ++i) {
    exits.push_back(movement(i, true));
    if (i % 500 == 250) exits.back() = {exits[exits.size() - 2].date, exits[exits.size() - 2].code, 5, 1, 5};
  }
  // A return big enough that its article's total is a negative ten-character text.
  exits.push_back({Date::fromYmd(2022, 6, 15), live[10], -150000, 0.01, -1500});
  // The busy day: half its exits of one article (over 12,282,000 units, past
  // what ten characters show), a quarter of another (over 6,141,000: a total
  // that still fits ten characters).
  const int big = live[3], large = live[4];
  for (int k = 0; k < kBusyDayExits; ++k) {
    if (k % 2 == 0)
      exits.push_back({kBusyDay, big, 1500, 7, 10500});
    else if (k % 4 == 1)
      exits.push_back({kBusyDay, large, 1500, 0.01, 15});
    else
      exits.push_back({kBusyDay, codes[rng() % codes.size()], 2, 1.25, 2.5});
  }
  exits.push_back({kBusyDay.addDays(1), live[5], 1, 1, 1});
  std::shuffle(entries.begin(), entries.end(), rng);
  std::shuffle(exits.begin(), exits.end(), rng);
  appendMovements(folder, Tables::Entries, entries);
  appendMovements(folder, Tables::Exits, exits);
}

bool isShopFile(const fs::path& p) {
  const std::string n = lower(p.filename().string());
  for (const char* t : {Tables::Articles, Tables::Entries, Tables::Exits})
    if (n.rfind(std::string(t) + ".", 0) == 0) return true;
  return false;
}

// Each shop is built once per test program in a folder of its own; tests
// copy its tables over their own empty ones.
const std::string& builtShop(Shop s) {
  static std::map<Shop, std::unique_ptr<TempDir>> built;
  std::unique_ptr<TempDir>& dir = built[s];
  if (!dir) {
    dir = std::make_unique<TempDir>();
    test::makeDataFolder(dir->path());
    if (s == Shop::Demo) {
      WorkAreas wa;
      DemoSummary summary;
      EXPECT_TRUE(writeDemoData(wa, dir->path(), summary));
      wa.closeAll();
    } else {
      fillGenerated(dir->path());
    }
  }
  return dir->path();
}

// ---------------------------------------------------------------- listings and ranges

struct Listing {
  const char* id;
  void (*run)();
  const char* dialog;
  const char* sheet;
  const char* document;
};

const Listing kListings[] = {
    {"1360", ZOL1360, "RANGO_FEC1", "ING_ZOL.XLS", "Detalle de Ingresos al Stock"},
    {"1362", ZOL1362, "RANGO_FEC2", "SAL_ZOL.XLS", "Detalle de Salidas del Stock"},
    {"1366", ZOL1366, "RANGO_FEC4", "MAY_ZOL.XLS", "Artículos que Tuvieron Mayores Salidas"},
};

struct Range {
  std::string name;
  Date from, to;
};

// Every range stays under the sheet's row limit for every listing.
std::vector<Range> rangesOf(Shop s) {
  if (s == Shop::Demo) {
    // The demo shop trades from two years ago until today.
    const Date t = Date::today();
    return {{"all of it", t.addDays(-800), t},
            {"half a year in the middle", t.addDays(-400), t.addDays(-220)},
            {"from after to", t.addDays(-100), t.addDays(-130)}};
  }
  return {{"half a year in the middle", Date::fromYmd(2022, 3, 15), Date::fromYmd(2022, 9, 14)},
          {"starting before the first movement", Date::fromYmd(2020, 12, 1), Date::fromYmd(2021, 1, 20)},
          {"ending after the last movement of 2024", Date::fromYmd(2024, 11, 20), Date::fromYmd(2025, 1, 31)},
          {"one day", Date::fromYmd(2023, 7, 4), Date::fromYmd(2023, 7, 4)},
          {"a month", Date::fromYmd(2023, 8, 1), Date::fromYmd(2023, 8, 31)},
          {"from after to", Date::fromYmd(2023, 5, 10), Date::fromYmd(2023, 5, 1)}};
}

// ---------------------------------------------------------------- fixture

// Answers every message box that opens while it lives and keeps its text.
class MessageWatch {
 public:
  MessageWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
        box->setProperty("answered", true);
        texts << box->text();
        QAbstractButton* b = box->button(QMessageBox::Ok);
        QTest::mouseClick(b ? b : box->buttons().value(0), Qt::LeftButton);
      }
    });
    timer_.start();
  }
  QStringList texts;

 private:
  QTimer timer_;
};

class MovementInterop : public test::ScreenTest {
 protected:
  void SetUp() override {
    if (!haveCommand(std::string(kPython) + " -c 'import dbfread, xlrd'"))
      GTEST_SKIP() << "python3-dbfread or python3-xlrd is not installed";
    ASSERT_TRUE(fs::exists(scriptPath())) << scriptPath();
    ScreenTest::SetUp();
    auto b = std::make_unique<RecordingBackend>(QStringList{"Prueba"});
    backend_ = b.get();
    setPrinterBackend(std::move(b));
    Launcher::instance().setRecording(true);
    previous_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path()));
  }
  void TearDown() override {
    if (!backend_) return;
    closePreviews();
    QDir::setCurrent(previous_);
    Launcher::instance().setRecording(false);
    setPrinterBackend(nullptr);
    ScreenTest::TearDown();
  }

  void use(Shop s) {
    workAreas().closeAll();
    for (const auto& e : fs::directory_iterator(builtShop(s)))
      if (isShopFile(e.path()))
        fs::copy_file(e.path(), dir_.path() + e.path().filename().string(), fs::copy_options::overwrite_existing);
  }

  static int closePreviews() {
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "preview" && w->isVisible()) ++open, w->close();
    QApplication::processEvents();
    return open;
  }

  // Runs the listing through its dialog: the range typed, the output chosen
  // (1 report, 2 sheet), accepted. Message boxes are answered and returned.
  QStringList run(const Listing& l, const Range& r, int output) {
    Launcher::instance().clearRequests();
    onDialog(l.dialog, [&](TDialog& d) {
      type(d, 101, QString::fromStdString(r.from.toText()));
      type(d, 102, QString::fromStdString(r.to.toText()));
      press(d, output == 1 ? 112 : 113);
      press(d, 103);
    });
    MessageWatch messages;
    l.run();
    QApplication::processEvents();
    EXPECT_TRUE(workAreas().openAreas().empty()) << "tables left open";
    // The greatest-exits work table never outlives a run.
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_NE(lower(e.path().filename().string()).rfind("tmp1366", 0), 0u) << e.path() << " left behind";
    return messages.texts;
  }

  std::string script(const std::string& command, const Listing& l, const Range& r, const std::string& file,
                     int* rc) {
    std::string out;
    *rc = test::run(std::string(kPython) + " " + quote(scriptPath()) + " " + command + " " + l.id + " " +
                        quote(dir_.path()) + " " + r.from.toText() + " " + r.to.toText() + " " + quote(file) +
                        " 2>&1",
                    &out);
    return out;
  }

  // Every text of every page: page, line (-1 off the line grid), left and
  // right x, text.
  std::string dumpReport(const Listing& l) {
    const std::string path = dir_.path() + "drawn.tsv";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const QString document = QString::fromUtf8(l.document);
    const double height = backend_->metricsFor(1).vertRes / 65.0;
    const int pages = backend_->pageCount(document);
    for (int p = 1; p <= pages; ++p) {
      const CallList* page = backend_->page(document, p);
      if (!page) continue;
      for (const DrawCall& c : page->calls) {
        if (c.kind != DrawCall::Kind::Text) continue;
        long line = std::lround(c.rect.top() / height);
        if (static_cast<int>(line * height) != c.rect.top()) line = -1;
        const long right = c.rect.left() + std::lround(QFontMetricsF(c.font).horizontalAdvance(c.text));
        out << p << '\t' << line << '\t' << c.rect.left() << '\t' << right << '\t' << c.text.toStdString() << '\n';
      }
    }
    return path;
  }

  // The report of the range, checked line by line; returns what the script printed.
  std::string checkReport(const Listing& l, const Range& r) {
    SCOPED_TRACE("report " + std::string(l.id) + ", " + r.name);
    const QStringList messages = run(l, r, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(closePreviews(), 1) << "the preview stays open after the listing returned";
    int rc = -1;
    const std::string out = script("report", l, r, dumpReport(l), &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  // The sheet of the range, checked cell by cell; returns the messages shown
  // and how many rows the script found past the format's limit.
  QStringList checkSheet(const Listing& l, const Range& r, int* rowsPast = nullptr) {
    SCOPED_TRACE("sheet " + std::string(l.id) + ", " + r.name);
    const std::string path = dir_.path() + l.sheet;
    fs::remove(path);
    const QStringList messages = run(l, r, 2);
    EXPECT_TRUE(fs::exists(path)) << path;
    const LaunchRequest handed{LaunchRequest::Kind::Document, path};
    EXPECT_EQ(Launcher::instance().requests(), std::vector<LaunchRequest>{handed});
    int rc = -1;
    const std::string out = script("sheet", l, r, path, &rc);
    EXPECT_EQ(rc, 0) << out;
    const auto at = out.find("past the limit: ");
    EXPECT_NE(at, std::string::npos) << out;
    const int past = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 16);
    if (rowsPast)
      *rowsPast = past;
    else
      EXPECT_EQ(past, 0) << "a range meant to fit the sheet";
    return messages;
  }

  RecordingBackend* backend_ = nullptr;
  QString previous_;
};

// ---------------------------------------------------------------- every listing on both shops

using Case = std::tuple<Shop, int, int>;  // shop, listing, output (1 report, 2 sheet)

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const auto [shop, listing, output] = info.param;
  return std::string(shop == Shop::Demo ? "DemoShop" : "GeneratedShop") + "_ZOL" + kListings[listing].id +
         (output == 1 ? "_Report" : "_Sheet");
}

class EveryListing : public MovementInterop, public ::testing::WithParamInterface<Case> {};

// Every range of the shop: for the report its page count, every head line,
// every detail line and the total, all on their lines and columns; for the
// sheet every cell, the column widths and the headings' alignment. Both shops'
// ranges stay under the sheet's row limit, so no message may show.
TEST_P(EveryListing, MatchesTheTables) {
  const auto [shop, index, output] = GetParam();
  const Listing& l = kListings[index];
  for (const Range& r : rangesOf(shop)) {
    use(shop);
    if (output == 1) {
      checkReport(l, r);
    } else {
      const QStringList messages = checkSheet(l, r);
      EXPECT_TRUE(messages.isEmpty()) << r.name << ": " << messages.join("\n").toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shops, EveryListing,
                         ::testing::Combine(::testing::Values(Shop::Demo, Shop::Generated), ::testing::Range(0, 3),
                                            ::testing::Values(1, 2)),
                         caseName);

// ---------------------------------------------------------------- the whole generated shop

using WholeShop = MovementInterop;

const Range kEverything{"every movement", Date::fromYmd(2000, 1, 1), Date::fromYmd(2030, 12, 31)};

// Every article that ever left, the busy day's among them. The ranking goes
// by the text of the total quantity, byte by byte, so a total past ten
// characters ("**********") comes after every ten-character total that starts
// with a digit or a minus sign (some 6,141,000 and -149,000 here) and before
// every shorter one.
TEST_F(WholeShop, GreatestExitsOfEveryExit) {
  use(Shop::Generated);
  checkReport(kListings[2], kEverything);
  // The shop does reach those totals.
  QStringList drawn;
  const QString document = QString::fromUtf8(kListings[2].document);
  for (int p = 1; p <= backend_->pageCount(document); ++p) drawn << backend_->page(document, p)->texts();
  EXPECT_TRUE(drawn.contains("**********"));
  EXPECT_FALSE(drawn.filter(QRegularExpression("^[1-9][0-9]{6}\\.[0-9]{2}$")).isEmpty());
  EXPECT_FALSE(drawn.filter(QRegularExpression("^-[1-9][0-9]{5}\\.[0-9]{2}$")).isEmpty());
  use(Shop::Generated);
  checkSheet(kListings[2], kEverything);
}

// Some 38,000 entries on some 700 pages.
TEST_F(WholeShop, EntriesReportOfEveryEntry) {
  use(Shop::Generated);
  checkReport(kListings[0], kEverything);
}

// Pages filled to their last line: the next page starts only with a next
// movement or article, and the detail's total goes under the last movement
// after one empty line (line 64), on the same page.
TEST_F(WholeShop, ReportsWhoseLastPageIsFull) {
  struct {
    int listing;
    Range range;
    const char* count;  // as the script words it: the shop does fill the pages
  } const cases[] = {
      {0, {"entries", Date::fromYmd(2023, 1, 13), Date::fromYmd(2023, 1, 16)}, ": 110 movements, 2 pages,"},
      {1, {"exits", Date::fromYmd(2023, 1, 5), Date::fromYmd(2023, 1, 10)}, ": 165 movements, 3 pages,"},
      {2, {"greatest exits", Date::fromYmd(2022, 1, 4), Date::fromYmd(2022, 1, 7)}, ": 112 articles, 2 pages,"},
  };
  for (const auto& c : cases) {
    use(Shop::Generated);
    const std::string out = checkReport(kListings[c.listing], c.range);
    EXPECT_NE(out.find(c.count), std::string::npos) << out;
  }
}

// The busy day's exits on 298 pages; their total does not fit ten characters.
TEST_F(WholeShop, ExitsReportOfTheBusyDay) {
  use(Shop::Generated);
  checkReport(kListings[1], {"the busy day", kBusyDay, kBusyDay});
  const QString document = QString::fromUtf8(kListings[1].document);
  const CallList* last = backend_->page(document, backend_->pageCount(document));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->texts().contains("**********"));
}

// The sheet format holds 16,384 rows. A day of 16,375 exits fills it to the
// last row with its total; one exit more leaves the total out; a wider range
// leaves out every exit past row 16,384. The user is told whenever something
// was left out, and the rows written are the first ones.
TEST_F(WholeShop, ExitsSheetPastTheRowLimit) {
  struct {
    Range range;
    bool cut;
  } const cases[] = {
      {{"the busy day: its total on the last row", kBusyDay, kBusyDay}, false},
      {{"one exit more: the total left out", kBusyDay, kBusyDay.addDays(1)}, true},
      {{"months before the busy day: exits left out", Date::fromYmd(2024, 6, 1), kBusyDay.addDays(1)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range.name);
    use(Shop::Generated);
    int past = -1;
    const QStringList messages = checkSheet(kListings[1], c.range, &past);
    EXPECT_EQ(past > 0, c.cut) << past << " rows past the limit";
    if (c.cut) {
      ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
      EXPECT_TRUE(messages[0].startsWith("La planilla")) << messages[0].toStdString();
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
  }
}

}  // namespace
}  // namespace zol
