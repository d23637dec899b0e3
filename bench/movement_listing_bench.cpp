// The movement listings on a big shop: 100,000 articles and 1,000,000 exits
// over ten years. How long the user waits for
//   detail    the exits detail of one year (ZOL1362L: about 100,000 exits on
//             a page grid) from the call until the print preview shows;
//   xls       its sheet (ZOL1362XLS, "SAL_ZOL.XLS") from the call until the
//             notice that rows past the sheet's limit were left out;
//   greatest  the articles with the greatest exits over all ten years
//             (ZOL1366 through its RANGO_FEC4 dialog, dates typed, "report"
//             chosen): from the click on Accept until the wait window of the
//             report shows (the work table filled and totalled) and until
//             the preview shows (the ranking recorded).
//
//   movement_listing_bench [-r RUNS] [--only detail|xls|greatest|walk|proposal]
//                          [--data DIR] [--year YYYY]
//
// The shop is generated from fixed seeds by a process of its own
// (`movement_listing_bench --generate DIR`), once per run of the benchmark,
// into a temporary folder; with --data DIR it is generated there once and
// reused by later runs (a stamp file tells a complete folder). The master is
// the one the alphabetical listing's benchmark uses (100,000 articles, codes
// rising with gaps); the exits are 1,000,000 over 2016-2025 (Monday to
// Saturday, about 320 a day, so a year is about 100,000), a third of them
// from 2,000 best sellers, one in 2,000 for an article withdrawn from the
// master; the entries are 100,000 purchases in lots over the same years.
// The index files are built as the program builds them (ZOL2000).
//
// The printer is the built-in PDF printer; page files go to a folder of
// their own (TEMP), the sheet to the current folder, and the launcher records
// the sheet it would open instead of starting anything. A one-week detail
// runs first, untimed (fonts, resource modules, the first windows). Each
// preview is closed as soon as its first page has painted; the time until
// its page files are gone is the preview's close.
//
// Memory: the peak RSS (VmHWM) is reset to the current RSS before each timed
// part (/proc/self/clear_refs), so each peak is that part's.
//
// After the runs, `walk` times what the data costs by itself, in the same
// order the listings read it (forEachMovement on the date tag): the year's
// exits reading the five fields of a line, then also looking up each name
// (ArticleNames, one cache per walk); all exits reading the three fields the
// totalling reads, with and without the names; and all exits totalled in
// memory, the floor of any totalling.
//
// `--only proposal` (not part of a plain run) times the totalling of all
// exits by itself (totalMovements, as ZOL1366 calls it), then the same work
// table made by totalling in memory and writing one record per article, with
// the names looked up by ArticleNames or read in one walk of the master, and
// the work table's tags live while writing or built once it is written; it
// checks that the tables hold the same bytes and rank in the same order, and
// runs ZOL1366L on each new one (the ranking's report alone).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.h"
#include "core/launcher.h"
#include "listing_bench_support.h"
#include "screens/greatest_exits.h"
#include "screens/listing.h"
#include "screens/movement_listings.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "ui/dialog.h"
#include "xls/TFileXLS.h"

using namespace zol;
using namespace zol::bench;

namespace {

constexpr int kShopArticles = 100'000;
constexpr int kShopExits = 1'000'000;
constexpr int kShopEntries = 100'000;
constexpr int kFirstYear = 2016, kLastYear = 2025;
// What a complete generated folder holds in its stamp file.
const char* const kStamp = "movement_listing_bench shop 1: 100000 articles, 1000000 exits, 100000 entries";

// ---- the shop ----------------------------------------------------------------

// The shop's working days: Monday to Saturday of the ten years.
std::vector<Date> workingDays() {
  std::vector<Date> days;
  const Date last = Date::fromYmd(kLastYear, 12, 31);
  for (Date d = Date::fromYmd(kFirstYear, 1, 1); d.dayNumber() <= last.dayNumber(); d = d.addDays(1))
    if (d.dayOfWeek() != 1) days.push_back(d);
  return days;
}

// A code the master lacks (an article withdrawn since): the code after one
// whose successor is further on.
int withdrawnCode(Rng& r, const std::vector<MasterArticle>& arts) {
  for (;;) {
    const size_t i = r.below(static_cast<uint32_t>(arts.size() - 1));
    if (arts[i + 1].code > arts[i].code + 1) return arts[i].code + 1;
  }
}

bool writeExits(WorkAreas& wa, const std::string& dir, const std::vector<MasterArticle>& arts) {
  wa.closeAll();
  if (!wa.use(dir + Tables::Exits)) return false;
  WorkArea& m = wa.cur();
  const int fecha = m.fieldPos("fecha"), articulo = m.fieldPos("articulo"), cantidad = m.fieldPos("cantidad"),
            preUni = m.fieldPos("pre_uni"), importe = m.fieldPos("importe"), texto = m.fieldPos("texto"),
            marca = m.fieldPos("marca");
  const std::vector<Date> days = workingDays();
  const uint32_t n = static_cast<uint32_t>(arts.size());
  Rng r(20261214);
  long invoice = 1, delivery = 1;
  for (int i = 0; i < kShopExits; ++i) {
    const Date day =
        days[static_cast<size_t>(static_cast<int64_t>(i) * static_cast<int64_t>(days.size()) / kShopExits)];
    // A third of the exits are the 2,000 best sellers (every 50th article).
    const MasterArticle& a = r.below(3) == 0 ? arts[static_cast<size_t>(r.below(2000)) * (n / 2000)] : arts[r.below(n)];
    const int code = r.below(2000) == 0 ? withdrawnCode(r, arts) : a.code;
    int64_t qty;  // hundredths
    if (a.byMeasure) {
      qty = 25 * static_cast<int64_t>(1 + r.below(120));
    } else {
      const uint32_t k = r.below(100);
      qty = 100 * static_cast<int64_t>(k < 70 ? 1 + r.below(3) : k < 95 ? 4 + r.below(9) : 12 + r.below(109));
    }
    // Now and then a discount of 10%.
    const int64_t price = r.below(20) == 0 ? (a.saleCents * 9 + 5) / 10 : a.saleCents;
    std::string text;
    // Half on an invoice, three in ten on a delivery note, some at the counter.
    const uint32_t kind = r.below(10);
    if (kind < 5)
      text = "FACTURA B 0001-" + std::to_string(100000000 + invoice++).substr(1);
    else if (kind < 8)
      text = "REMITO N\xBA " + std::to_string(delivery++);
    else if (kind == 8)
      text = "MOSTRADOR";
    m.appendBlank();
    m.put(fecha, Value(day));
    m.put(articulo, Value(code));
    m.put(cantidad, Value(static_cast<double>(qty) / 100));
    m.put(preUni, Value(static_cast<double>(price) / 100));
    m.put(importe, Value(static_cast<double>((qty * price + 50) / 100) / 100));
    m.put(texto, Value(text));
    m.put(marca, Value(0));
  }
  if (!wa.commitAll()) return false;
  wa.closeAll();
  return true;
}

bool writeEntries(WorkAreas& wa, const std::string& dir, const std::vector<MasterArticle>& arts) {
  wa.closeAll();
  if (!wa.use(dir + Tables::Entries)) return false;
  WorkArea& m = wa.cur();
  const int fecha = m.fieldPos("fecha"), articulo = m.fieldPos("articulo"), cantidad = m.fieldPos("cantidad"),
            preUni = m.fieldPos("pre_uni"), importe = m.fieldPos("importe"), texto = m.fieldPos("texto"),
            marca = m.fieldPos("marca");
  const std::vector<Date> days = workingDays();
  Rng r(20261215);
  for (int i = 0; i < kShopEntries; ++i) {
    const Date day =
        days[static_cast<size_t>(static_cast<int64_t>(i) * static_cast<int64_t>(days.size()) / kShopEntries)];
    const MasterArticle& a = arts[r.below(static_cast<uint32_t>(arts.size()))];
    const int64_t qty =
        a.byMeasure ? 2500 * static_cast<int64_t>(1 + r.below(20)) : 100 * static_cast<int64_t>(12 * (1 + r.below(20)));
    m.appendBlank();
    m.put(fecha, Value(day));
    m.put(articulo, Value(a.code));
    m.put(cantidad, Value(static_cast<double>(qty) / 100));
    m.put(preUni, Value(static_cast<double>(a.costCents) / 100));
    m.put(importe, Value(static_cast<double>((qty * a.costCents + 50) / 100) / 100));
    m.put(texto, Value("REMITO PROV. " + std::to_string(1000 + r.below(90000))));
    m.put(marca, Value(0));
  }
  if (!wa.commitAll()) return false;
  wa.closeAll();
  return true;
}

int generate(const std::string& dir) {
  QDir().mkpath(QString::fromStdString(dir));
  QFile::remove(QString::fromStdString(dir + "stamp.txt"));
  WorkAreas wa;
  std::vector<MasterArticle> arts;
  auto t = Clock::now();
  if (!prepareDataFolder(wa, dir) || !writeArticleMaster(wa, dir, kShopArticles, &arts)) return 1;
  const double masterMs = msSince(t);
  t = Clock::now();
  if (!writeExits(wa, dir, arts) || !writeEntries(wa, dir, arts)) return 1;
  const double movementsMs = msSince(t);
  t = Clock::now();
  if (!reindexDataFolder(wa, dir)) return 1;
  std::printf("generated: master %.0f ms, movements %.0f ms, reindex (ZOL2000) %.0f ms\n", masterMs, movementsMs,
              msSince(t));
  std::ofstream(dir + "stamp.txt") << kStamp << "\n";
  return 0;
}

bool stampOk(const std::string& dir) {
  std::ifstream f(dir + "stamp.txt");
  std::string line;
  return std::getline(f, line) && line == kStamp;
}

// ---- the runs ----------------------------------------------------------------

WorkAreas& areas() { return workAreas(); }

// The tables as ZOL1362 leaves them for its parts: the master in area 4 and
// the exits in area 2, both in their first order.
bool openForDetail() {
  areas().closeAll();
  return useTable(Area::Articles, Tables::Articles, 1) && useTable(Area::Exits, Tables::Exits, 1);
}

// Lets the preview paint and close, and the job remove its page files:
// milliseconds until the folder is empty (-1 when it did not empty in 60 s).
double waitPreviewGone(const PreviewWatch& watch, const QString& pageDir) {
  const auto t0 = Clock::now();
  while (msSince(t0) < 60'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (watch.closedAt != Clock::time_point{} && filesIn(pageDir).first == 0)
      return msBetween(watch.closedAt, Clock::now());
  }
  return -1;
}

struct ReportRun {
  bool ok = false;
  int pages = 0;
  double ms = 0, returnMs = 0, paintMs = 0, threadCpu = 0, peakMb = 0, startMb = 0, pageFilesMb = 0, closeMs = 0,
         load = 0;
};

ReportRun timeDetail(const QString& pageDir, Date from, Date to) {
  ReportRun run;
  run.load = loadAverage();
  if (!openForDetail()) return run;
  PreviewWatch watch(pageDir);
  resetPeakRss();
  run.startMb = statusMb("VmRSS");
  const double tc0 = threadCpuMs();
  const auto t0 = Clock::now();
  ZOL1362L(from, to);
  run.returnMs = msSince(t0);
  // The preview shows inside the call; give it a moment if it did not.
  for (int i = 0; i < 200 && !watch.shown; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!watch.shown) return run;
  run.ok = true;
  run.ms = msBetween(t0, watch.shownAt);
  run.pages = watch.pageFiles;
  run.pageFilesMb = watch.pageBytes / 1e6;
  run.peakMb = watch.peakAtShowMb;
  run.threadCpu = watch.threadCpuAtShowMs - tc0;
  areas().closeAll();
  run.closeMs = waitPreviewGone(watch, pageDir);
  run.paintMs = watch.painted ? msBetween(t0, watch.paintedAt) : -1;
  if (run.closeMs < 0) run.ok = false;
  return run;
}

// What a written sheet holds: the highest row with a cell, the rows with a
// number in column 1 (a movement's code) and whether the total's label
// ("***  TOTAL  ***") is there.
// Cells are the sheet format's records 1-6, each starting with the row and
// column (0-based, 16 bits each).
struct SheetCells {
  int lastRow = 0, codeRows = 0;
  bool total = false;
};

SheetCells readSheet(const QString& file) {
  SheetCells c;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return c;
  const QByteArray b = f.readAll();
  const auto u16 = [&b](qsizetype i) {
    return static_cast<int>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
  };
  for (qsizetype at = 0; at + 4 <= b.size();) {
    const int type = u16(at), len = u16(at + 2);
    const qsizetype body = at + 4;
    if (type >= 1 && type <= 6 && len >= 4 && body + len <= b.size()) {
      const int row = u16(body) + 1, col = u16(body + 2) + 1;
      c.lastRow = std::max(c.lastRow, row);
      if (col == 1 && (type == 2 || type == 3)) ++c.codeRows;
      if (type == 4 && b.mid(body, len).contains("***")) c.total = true;
    }
    at = body + len;
  }
  return c;
}

struct SheetRun {
  bool ok = false, notice = false;
  double ms = 0, totalMs = 0, cpu = 0, peakMb = 0, startMb = 0, fileMb = 0, load = 0;
  QString text, title;
  SheetCells cells;
};

SheetRun timeSheet(const QString& sheetDir, Date from, Date to) {
  SheetRun run;
  run.load = loadAverage();
  if (!openForDetail()) return run;
  const QString file = QDir(sheetDir).filePath("SAL_ZOL.XLS");
  QFile::remove(file);
  Launcher::instance().clearRequests();
  NoticeWatch watch;
  resetPeakRss();
  run.startMb = statusMb("VmRSS");
  const double c0 = cpuMs();
  const auto t0 = Clock::now();
  ZOL1362XLS(from, to);
  run.totalMs = msSince(t0);
  run.cpu = cpuMs() - c0;
  run.peakMb = statusMb("VmHWM");
  run.notice = watch.shown;
  run.text = watch.text;
  run.title = watch.title;
  run.ms = watch.shown ? msBetween(t0, watch.shownAt) : run.totalMs;
  run.fileMb = QFileInfo(file).size() / 1e6;
  run.cells = readSheet(file);
  const auto& req = Launcher::instance().requests();
  run.ok = QFileInfo::exists(file) && req.size() == 1 &&
           QFileInfo(QString::fromStdString(req.front().path)) == QFileInfo(file);
  areas().closeAll();
  return run;
}

struct GreatestRun {
  bool ok = false;
  int pages = 0;
  double totalMs = 0, reportMs = 0, ms = 0, totalCpu = 0, reportCpu = 0, peakMb = 0, startMb = 0, pageFilesMb = 0,
         closeMs = 0, load = 0;
};

// ZOL1366 through its dialog: all the years typed, "report", Accept.
GreatestRun timeGreatest(const QString& pageDir) {
  GreatestRun run;
  run.load = loadAverage();
  areas().closeAll();
  PreviewWatch preview(pageDir);
  WaitWatch waits;
  Clock::time_point t0{};
  double tc0 = 0, tcTotalled = 0;
  // The thread's CPU when the report's wait window shows: the totalling's end.
  struct CpuAtWait : QObject {
    double* at;
    explicit CpuAtWait(double* a) : at(a) { qApp->installEventFilter(this); }
    ~CpuAtWait() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && *at == 0)
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
          if (auto* l = w->findChild<QLabel*>("waitText"); l && l->text() == "Generando Listado...")
            *at = threadCpuMs();
      return false;
    }
  } cpuAtWait(&tcTotalled);
  const QString from = QString::fromStdString(Date::fromYmd(kFirstYear, 1, 1).toText()),
                to = QString::fromStdString(Date::fromYmd(kLastYear, 12, 31).toText());
  onDialog("RANGO_FEC4", [&](TDialog& d) {
    typeInto(d, 101, from);
    typeInto(d, 102, to);
    click(d, 112);
    resetPeakRss();
    run.startMb = statusMb("VmRSS");
    tc0 = threadCpuMs();
    t0 = Clock::now();
    click(d, 103);
  });
  ZOL1366();
  for (int i = 0; i < 200 && !preview.shown; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const Clock::time_point totalled = waits.at("Generando Listado...");
  if (!preview.shown || totalled == Clock::time_point{} || t0 == Clock::time_point{}) return run;
  run.ok = true;
  run.totalMs = msBetween(t0, totalled);
  run.reportMs = msBetween(totalled, preview.shownAt);
  run.ms = msBetween(t0, preview.shownAt);
  run.totalCpu = tcTotalled - tc0;
  run.reportCpu = preview.threadCpuAtShowMs - tcTotalled;
  run.pages = preview.pageFiles;
  run.pageFilesMb = preview.pageBytes / 1e6;
  run.peakMb = preview.peakAtShowMb;
  run.closeMs = waitPreviewGone(preview, pageDir);
  if (run.closeMs < 0) run.ok = false;
  // The work table goes with the listing.
  if (QFileInfo::exists(QString::fromStdString(WPATH + "tmp1366.dbf"))) run.ok = false;
  return run;
}

// ---- what the data costs by itself ----------------------------------------------

volatile double walkSink = 0;

struct Walk {
  double ms = 0, cpu = 0;  // wall, and CPU of the GUI thread
  long records = 0, names = 0;
};

// The exits of `from`..`to` in date order; `fields` 5 reads a detail line's
// fields, 3 the totalling's; with `lookNames` each name is looked up too.
Walk walk(Date from, Date to, int fields, bool lookNames) {
  Walk w;
  openForDetail();
  WorkArea& m = areas().area(Area::Exits);
  const int date = m.fieldPos("fecha"), code = m.fieldPos("articulo"), qty = m.fieldPos("cantidad"),
            price = m.fieldPos("pre_uni"), amount = m.fieldPos("importe");
  ArticleNames names(areas().area(Area::Articles));
  std::unordered_map<long long, bool> seen;
  double sum = 0;
  size_t chars = 0;
  const double c0 = threadCpuMs();
  const auto t0 = Clock::now();
  forEachMovement(m, from, to, [&] {
    const double c = m.getNumber(code);
    sum += c + m.getNumber(qty) + m.getNumber(amount);
    if (fields == 5) sum += m.getNumber(price) + m.getDate(date).day();
    if (lookNames) chars += names(c).size();
    ++w.records;
  });
  w.ms = msSince(t0);
  w.cpu = threadCpuMs() - c0;
  walkSink = sum + static_cast<double>(chars);
  areas().closeAll();
  return w;
}

// All exits of the range totalled by article in memory: the floor of any
// totalling (the walk, the names, one hash lookup per exit).
Walk totalInMemory(Date from, Date to) {
  Walk w;
  openForDetail();
  WorkArea& m = areas().area(Area::Exits);
  const int code = m.fieldPos("articulo"), qty = m.fieldPos("cantidad"), amount = m.fieldPos("importe");
  ArticleNames names(areas().area(Area::Articles));
  struct Total {
    const std::string* name;
    double qty, amount;
  };
  std::unordered_map<long long, Total> totals;
  const double c0 = threadCpuMs();
  const auto t0 = Clock::now();
  forEachMovement(m, from, to, [&] {
    const double c = m.getNumber(code);
    auto [it, added] = totals.try_emplace(static_cast<long long>(c), Total{nullptr, 0, 0});
    if (added) it->second.name = &names(c);
    it->second.qty += m.getNumber(qty);
    it->second.amount += m.getNumber(amount);
    ++w.records;
  });
  w.ms = msSince(t0);
  w.cpu = threadCpuMs() - c0;
  w.names = static_cast<long>(totals.size());
  double sum = 0;
  for (const auto& [k, t] : totals) sum += t.qty + static_cast<double>(t.name->size());
  walkSink = sum;
  areas().closeAll();
  return w;
}

// ---- the totalling done once per article ---------------------------------------

// A work table's records as stored, in record order, then its record
// numbers in the ranking's order (tag 2).
struct WorkContents {
  std::vector<std::string> records;
  std::vector<uint32_t> ranking;
  bool operator==(const WorkContents&) const = default;
};

WorkContents contentsOf(WorkArea& w) {
  WorkContents c;
  w.setOrder(0);
  for (w.goTop(); !w.eof(); w.skip(1)) c.records.push_back(w.recordBuffer());
  w.setOrder(2);
  for (w.goTop(); !w.eof(); w.skip(1)) c.ranking.push_back(w.recNo());
  return c;
}

// Opens the work table and the tables as ZOL1366 does.
bool openForGreatest(std::unique_ptr<WorkTable>& t, const char* name, bool withTags = true) {
  areas().closeAll();
  t = std::make_unique<WorkTable>(name, greatestExitsStructure(), withTags ? greatestExitsTags() : std::vector<WorkTable::Tag>{});
  return t->ok() && useTable(Area::Articles, Tables::Articles, 1) && useTable(Area::Exits, Tables::Exits, 1);
}

struct Totalling {
  double ms = 0, cpu = 0, walkMs = 0, namesMs = 0, writeMs = 0, reportMs = 0;
  int pages = 0;
  WorkContents contents;
};

// The product's totalling (a seek and a key update per exit), timed alone.
Totalling totalAsNow(Date from, Date to) {
  Totalling r;
  std::unique_ptr<WorkTable> t;
  if (!openForGreatest(t, "tmpbench")) return r;
  const double c0 = threadCpuMs();
  const auto t0 = Clock::now();
  ArticleNames names(areas().area(Area::Articles));
  totalMovements(areas().area(Area::Exits), t->area(), from, to, "can_sal", "imp_sal", names);
  r.ms = msSince(t0);
  r.cpu = threadCpuMs() - c0;
  r.contents = contentsOf(t->area());
  t.reset();
  areas().closeAll();
  return r;
}

// The same work table made by totalling in memory, in whole cents, in the
// order the articles are first met, then writing one record per article:
// names by ArticleNames, or (`namesByWalk`) read in one walk of the master
// by code; the tags live while writing, or (`tagsAfter`) built once the
// records are written. With a page directory, ZOL1366L then runs on it (the
// ranking's report alone).
Totalling totalOnce(Date from, Date to, bool namesByWalk, bool tagsAfter, const QString& pageDir = {}) {
  Totalling r;
  std::unique_ptr<WorkTable> t;
  if (!openForGreatest(t, "tmpbench", !tagsAfter)) return r;
  WorkArea& m = areas().area(Area::Exits);
  WorkArea& w = t->area();
  const double c0 = threadCpuMs();
  const auto t0 = Clock::now();
  struct Total {
    long long code;
    int64_t qty, amount;  // cents
    bool moved;           // a quantity other than 0 was added
  };
  std::vector<Total> totals;
  std::unordered_map<long long, size_t> at;
  const int code = m.fieldPos("articulo"), qty = m.fieldPos("cantidad"), amount = m.fieldPos("importe");
  forEachMovement(m, from, to, [&] {
    const long long c = static_cast<long long>(m.getNumber(code));
    const double q = m.getNumber(qty);
    auto [it, added] = at.try_emplace(c, totals.size());
    if (added) totals.push_back({c, 0, 0, false});
    if (q != 0) {
      Total& x = totals[it->second];
      x.qty += std::llround(q * 100);
      x.amount += std::llround(m.getNumber(amount) * 100);
      x.moved = true;
    }
  });
  const auto t1 = Clock::now();
  r.walkMs = msBetween(t0, t1);
  std::vector<const std::string*> named(totals.size());
  ArticleNames names(areas().area(Area::Articles));
  std::unordered_map<long long, std::string> byWalk;
  static const std::string none;
  if (namesByWalk) {
    WorkArea& a = areas().area(Area::Articles);
    const int ac = a.fieldPos("articulo"), an = a.fieldPos("nombre");
    a.setOrder(1);
    for (a.goTop(); !a.eof(); a.skip(1)) byWalk.emplace(static_cast<long long>(a.getNumber(ac)), a.getString(an));
    for (size_t i = 0; i < totals.size(); ++i) {
      auto f = byWalk.find(totals[i].code);
      named[i] = f != byWalk.end() ? &f->second : &none;
    }
  } else {
    for (size_t i = 0; i < totals.size(); ++i) named[i] = &names(static_cast<double>(totals[i].code));
  }
  const auto t2 = Clock::now();
  r.namesMs = msBetween(t1, t2);
  const int wCode = w.fieldPos("articulo"), wName = w.fieldPos("nom_art"), wQty = w.fieldPos("can_sal"),
            wAmount = w.fieldPos("imp_sal");
  for (size_t i = 0; i < totals.size(); ++i) {
    const Total& x = totals[i];
    w.appendBlank();
    w.put(wCode, Value(static_cast<double>(x.code)));
    w.put(wName, Value(*named[i]));
    if (x.moved) {
      w.put(wQty, Value(static_cast<double>(x.qty) / 100));
      w.put(wAmount, Value(static_cast<double>(x.amount) / 100));
    }
  }
  if (tagsAfter) {
    for (const WorkTable::Tag& tag : greatestExitsTags()) w.createTag(tag.name, tag.key);
    w.setOrder(1);
  }
  w.commit();
  r.writeMs = msSince(t2);
  r.ms = msSince(t0);
  r.cpu = threadCpuMs() - c0;
  if (!pageDir.isEmpty()) {
    PreviewWatch watch(pageDir);
    const auto t3 = Clock::now();
    ZOL1366L(from, to);
    for (int i = 0; i < 200 && !watch.shown; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (watch.shown) {
      r.reportMs = msBetween(t3, watch.shownAt);
      r.pages = watch.pageFiles;
    }
    waitPreviewGone(watch, pageDir);
  }
  r.contents = contentsOf(w);
  t.reset();
  areas().closeAll();
  return r;
}

enum class Only { All, Detail, Xls, Greatest, Walk, Proposal };

int worker(const std::string& self, int runs, Only only, const std::string& dataArg, int year) {
  int argc = 1;
  char name[] = "movement_listing_bench";
  char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM",
         qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "offscreen", 1);
  QApplication app(argc, argv);
  QTemporaryDir work(QDir::tempPath() + "/movement_listing_bench-XXXXXX");
  if (!work.isValid()) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  ListingFolders folders;
  if (!setUpListingRun(work, folders)) return 1;
  std::string dir = dataArg.empty() ? folders.data.toStdString() : dataArg;
  if (dir.back() != '/') dir += '/';
  if (!stampOk(dir)) {
    // Generated by a process of its own, so what the generation leaves in
    // this process's heap cannot stand in for what the listings need.
    const auto t = Clock::now();
    const std::string cmd = "'" + self + "' --generate '" + dir + "'";
    if (std::system(cmd.c_str()) != 0 || !stampOk(dir)) {
      std::fprintf(stderr, "cannot generate the shop in %s\n", dir.c_str());
      return 1;
    }
    std::printf("shop generated in %.0f ms\n", msSince(t));
  } else {
    std::printf("shop reused from %s\n", dir.c_str());
  }
  auto mb = [&dir](const char* f) { return QFileInfo(QString::fromStdString(dir + f)).size() / 1e6; };
  std::printf(
      "salidas.dbf %.1f MB, salidas.cdx %.1f MB, maeart.dbf %.1f MB, maeart.cdx %.1f MB; platform %s; "
      "page files in %s\n",
      mb("salidas.dbf"), mb("salidas.cdx"), mb("maeart.dbf"), mb("maeart.cdx"),
      qPrintable(QGuiApplication::platformName()), qPrintable(folders.pages));
  std::fflush(stdout);
  WPATH = dir;
  const QString pageDir = folders.pages;
  const Date from = Date::fromYmd(year, 1, 1), to = Date::fromYmd(year, 12, 31);

  // Warm-up, not timed: a week's detail.
  {
    const ReportRun w = timeDetail(pageDir, from, from.addDays(6));
    if (!w.ok) {
      std::fprintf(stderr, "the preview did not open\n");
      return 1;
    }
  }

  bool allOk = true;
  std::vector<double> detMs, detPaint, detCpu, detClose, detPeak, detReturn, xlsMs, xlsTotal, xlsCpu, xlsPeak, grTotal,
      grReport, grMs, grTotalCpu, grReportCpu, grClose, grPeak, loads;
  int detPages = 0, grPages = 0;
  double detFiles = 0, grFiles = 0, xlsFile = 0;
  // The first run's RSS before and at its peak, per part: later runs reuse
  // what the allocator kept.
  double detFirst[2] = {0, 0}, xlsFirst[2] = {0, 0}, grFirst[2] = {0, 0};
  SheetRun lastSheet;
  for (int r = 1; r <= runs; ++r) {
    if (only == Only::All || only == Only::Detail) {
      const ReportRun d = timeDetail(pageDir, from, to);
      allOk = allOk && d.ok;
      if (!d.ok) std::fprintf(stderr, "ZOL1362L: the preview did not open or did not go\n");
      detPages = d.pages;
      detFiles = d.pageFilesMb;
      detMs.push_back(d.ms);
      detReturn.push_back(d.returnMs);
      detPaint.push_back(d.paintMs);
      detCpu.push_back(d.threadCpu);
      detClose.push_back(d.closeMs);
      detPeak.push_back(d.peakMb);
      loads.push_back(d.load);
      if (r == 1) detFirst[0] = d.startMb, detFirst[1] = d.peakMb;
      std::printf(
          "detail run %d: %d pages, %.0f ms to the preview (%.3f ms/page; returned at %.0f ms, page painted at "
          "%.0f ms), GUI thread CPU %.0f ms; RSS %.1f MB before, peak %.1f MB; page files %.1f MB; preview gone "
          "in %.0f ms; load %.2f\n",
          r, d.pages, d.ms, d.pages ? d.ms / d.pages : 0, d.returnMs, d.paintMs, d.threadCpu, d.startMb, d.peakMb,
          d.pageFilesMb, d.closeMs, d.load);
      std::fflush(stdout);
    }
    if (only == Only::All || only == Only::Xls) {
      const SheetRun s = timeSheet(folders.sheet, from, to);
      const bool told =
          s.notice && s.title == "Planilla incompleta" &&
          s.text.startsWith(QString("La planilla SAL_ZOL.XLS admite hasta %1 filas").arg(TFileXLS::kMaxRows));
      allOk = allOk && s.ok && told;
      if (!s.ok) std::fprintf(stderr, "ZOL1362XLS: the sheet was not written or not handed to the launcher\n");
      if (!told) std::fprintf(stderr, "ZOL1362XLS: no rows-left-out notice\n");
      xlsMs.push_back(s.ms);
      xlsTotal.push_back(s.totalMs);
      xlsCpu.push_back(s.cpu);
      xlsPeak.push_back(s.peakMb);
      loads.push_back(s.load);
      xlsFile = s.fileMb;
      lastSheet = s;
      if (r == 1) xlsFirst[0] = s.startMb, xlsFirst[1] = s.peakMb;
      std::printf(
          "xls run %d: %.0f ms %s (%.0f ms with the notice answered), CPU %.0f ms; RSS %.1f MB before, peak "
          "%.1f MB; SAL_ZOL.XLS %.2f MB; load %.2f\n",
          r, s.ms, s.notice ? "to the notice" : "to the return (no notice)", s.totalMs, s.cpu, s.startMb, s.peakMb,
          s.fileMb, s.load);
      std::fflush(stdout);
    }
    if (only == Only::All || only == Only::Greatest) {
      const GreatestRun g = timeGreatest(pageDir);
      allOk = allOk && g.ok;
      if (!g.ok) std::fprintf(stderr, "ZOL1366: no preview, no report wait window, or the work table stayed\n");
      grPages = g.pages;
      grFiles = g.pageFilesMb;
      grTotal.push_back(g.totalMs);
      grReport.push_back(g.reportMs);
      grMs.push_back(g.ms);
      grTotalCpu.push_back(g.totalCpu);
      grReportCpu.push_back(g.reportCpu);
      grClose.push_back(g.closeMs);
      grPeak.push_back(g.peakMb);
      loads.push_back(g.load);
      if (r == 1) grFirst[0] = g.startMb, grFirst[1] = g.peakMb;
      std::printf(
          "greatest run %d: %.0f ms from Accept to the preview: totalling %.0f ms (GUI thread CPU %.0f ms), report "
          "%.0f ms (CPU %.0f ms) for %d pages (%.3f ms/page); RSS %.1f MB before, peak %.1f MB; page files %.1f MB; "
          "preview gone in %.0f ms; load %.2f\n",
          r, g.ms, g.totalMs, g.totalCpu, g.reportMs, g.reportCpu, g.pages, g.pages ? g.reportMs / g.pages : 0,
          g.startMb, g.peakMb, g.pageFilesMb, g.closeMs, g.load);
      std::fflush(stdout);
    }
  }
  if (only == Only::All || only == Only::Walk) {
    const Date all0 = Date::fromYmd(kFirstYear, 1, 1), all1 = Date::fromYmd(kLastYear, 12, 31);
    // Wall and GUI thread CPU of each walk, per run.
    std::vector<double> y5, y5n, a3, a3n, mem, y5c, y5nc, a3c, a3nc, memc;
    long yRecs = 0, aRecs = 0, articlesMet = 0, yNames = 0;
    for (int r = 1; r <= std::max(runs, 3); ++r) {
      Walk w = walk(from, to, 5, false);
      y5.push_back(w.ms), y5c.push_back(w.cpu), yRecs = w.records;
      w = walk(from, to, 5, true);
      y5n.push_back(w.ms), y5nc.push_back(w.cpu);
      w = totalInMemory(from, to);
      yNames = w.names;
      w = walk(all0, all1, 3, false);
      a3.push_back(w.ms), a3c.push_back(w.cpu), aRecs = w.records;
      w = walk(all0, all1, 3, true);
      a3n.push_back(w.ms), a3nc.push_back(w.cpu);
      w = totalInMemory(all0, all1);
      mem.push_back(w.ms), memc.push_back(w.cpu), articlesMet = w.names;
    }
    std::printf(
        "walk (medians, wall / GUI thread CPU ms): the year's %ld exits (%ld articles), five fields %.0f / %.0f, "
        "with the names %.0f / %.0f; all %ld exits, three fields %.0f / %.0f, with the names %.0f / %.0f; "
        "totalled in memory %.0f / %.0f (%ld articles)\n",
        yRecs, yNames, median(y5), median(y5c), median(y5n), median(y5nc), aRecs, median(a3), median(a3c), median(a3n),
        median(a3nc), median(mem), median(memc), articlesMet);
  }
  if (only == Only::Proposal) {
    // Not part of a plain run: the product's totalling once more, alone, and
    // the totalling done once per article, which must give the same table.
    const Date all0 = Date::fromYmd(kFirstYear, 1, 1), all1 = Date::fromYmd(kLastYear, 12, 31);
    const Totalling now = totalAsNow(all0, all1);
    std::printf("proposal: totalMovements over all exits %.0f ms (GUI thread CPU %.0f ms), %zu articles\n", now.ms,
                now.cpu, now.contents.records.size());
    std::fflush(stdout);
    for (int r = 1; r <= runs; ++r) {
      for (int variant = 0; variant < 3; ++variant) {
        const bool byWalk = variant > 0, tagsAfter = variant == 2;
        const Totalling once = totalOnce(all0, all1, byWalk, tagsAfter, pageDir);
        const bool same = once.contents == now.contents && !now.contents.records.empty();
        allOk = allOk && same;
        std::printf(
            "proposal run %d, names %s, tags %s: %.0f ms, CPU %.0f ms (walk and sums %.0f, names %.0f, %zu records "
            "written %.0f); then ZOL1366L %.0f ms for %d pages; same table as totalMovements: %s\n",
            r, byWalk ? "by one walk of the master" : "by ArticleNames", tagsAfter ? "built after" : "live", once.ms,
            once.cpu, once.walkMs, once.namesMs, once.contents.records.size(), once.writeMs, once.reportMs, once.pages,
            same ? "yes" : "NO");
        std::fflush(stdout);
      }
    }
  }
  std::printf(
      "RESULT runs=%d detail_pages=%d detail_ms=%.0f detail_min=%.0f detail_max=%.0f detail_ms_per_page=%.3f "
      "detail_cpu=%.0f detail_close=%.0f detail_rss_first=%.1f->%.1f detail_files_mb=%.1f xls_ms=%.0f "
      "xls_min=%.0f xls_max=%.0f xls_total=%.0f xls_cpu=%.0f xls_rss_first=%.1f->%.1f xls_mb=%.2f "
      "greatest_ms=%.0f greatest_min=%.0f greatest_max=%.0f totalling_ms=%.0f totalling_cpu=%.0f "
      "greatest_report_ms=%.0f greatest_report_cpu=%.0f greatest_pages=%d greatest_close=%.0f "
      "greatest_rss_first=%.1f->%.1f greatest_files_mb=%.1f rss_peak=%.1f load_min=%.2f load_max=%.2f ok=%d\n",
      runs, detPages, median(detMs), minOf(detMs), maxOf(detMs), detPages ? median(detMs) / detPages : 0,
      median(detCpu), median(detClose), detFirst[0], detFirst[1], detFiles, median(xlsMs), minOf(xlsMs), maxOf(xlsMs),
      median(xlsTotal), median(xlsCpu), xlsFirst[0], xlsFirst[1], xlsFile, median(grMs), minOf(grMs), maxOf(grMs),
      median(grTotal), median(grTotalCpu), median(grReport), median(grReportCpu), grPages, median(grClose), grFirst[0],
      grFirst[1], grFiles, std::max({maxOf(detPeak), maxOf(xlsPeak), maxOf(grPeak)}), minOf(loads), maxOf(loads),
      allOk ? 1 : 0);
  if (only == Only::All || only == Only::Xls)
    std::printf("sheet: last row %d, %d movements written (the year has more), total row %s; notice: %s | %s\n",
                lastSheet.cells.lastRow, lastSheet.cells.codeRows, lastSheet.cells.total ? "written" : "left out",
                qPrintable(lastSheet.title), qPrintable(lastSheet.text));
  return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3, year = 2024;
  Only only = Only::All;
  std::string data;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-r" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      const std::string o = argv[++i];
      only = o == "detail"     ? Only::Detail
             : o == "xls"      ? Only::Xls
             : o == "greatest" ? Only::Greatest
             : o == "walk"     ? Only::Walk
             : o == "proposal" ? Only::Proposal
                               : Only::All;
    } else if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--year" && i + 1 < argc) {
      year = std::atoi(argv[++i]);
    } else if (a == "--generate" && i + 1 < argc) {
      std::string dir = argv[++i];
      if (dir.back() != '/') dir += '/';
      return generate(dir);
    } else {
      std::fprintf(stderr,
                   "usage: movement_listing_bench [-r RUNS] [--only detail|xls|greatest|walk|proposal] [--data DIR] "
                   "[--year YYYY]\n");
      return 2;
    }
  }
  if (year < kFirstYear || year > kLastYear) {
    std::fprintf(stderr, "the shop's exits run from %d to %d\n", kFirstYear, kLastYear);
    return 2;
  }
  return worker(selfPath(), runs, only, data, year);
}
