// The print layer as a listing uses it: recording a long movement listing
// into page files, opening the preview on it (first page painted, then the
// last page), and writing 100 pages as a PDF, both through the preview's
// export and through the built-in vector PDF printer.
//
//   report_bench [runs] [pages]         defaults: 5 runs, 2000 pages
//   report_bench <runs> <pages> record  only the recording (for perf record)
//
// Run it on an X display (xvfb-run) with QT_QPA_PLATFORM=xcb; it works
// offscreen too. The printer selection is the built-in PDF printer, writing to
// a file without asking, so no system printer is involved in the printing.
// Page files and PDFs go to a temporary folder that is removed at the end.
// Prints one line per run and a table of medians.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "report/pdf_export.h"
#include "report/preview.h"
#include "report/printer.h"
#include "report/printer_backend.h"
#include "ui/resources.h"

using namespace zol;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU time of the calling (GUI) thread, in milliseconds.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the movement listing, formatted before the clock starts so the
// times are the print layer's.
struct Row {
  QString date, code, name, quantity, amount;
};

std::vector<Row> makeRows(int count) {
  static const char* const words[] = {"TORNILLO", "ARANDELA", "TUERCA", "CABLE",   "LLAVE",   "CINTA",
                                      "PINTURA",  "LIJA",     "MECHA",  "BULON",   "CANO",    "CODO",
                                      "GRAMPA",   "PERFIL",   "CHAPA",  "BISAGRA", "PASADOR", "TACO"};
  static const char* const sizes[] = {"3/8\"", "1/2\"", "6 MM", "10 MM", "X 25", "X 100", "GALV.", "INOX."};
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(count));
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  for (int i = 0; i < count; ++i) {
    Row r;
    const int day = i / 400;
    r.date = QString("%1/%2/2026").arg(1 + day % 28, 2, 10, QChar('0')).arg(1 + (day / 28) % 12, 2, 10, QChar('0'));
    r.code = QString::number(1 + next() % 999999);
    QString name = QString("%1 %2 %3").arg(words[next() % 18], words[next() % 18], sizes[next() % 8]);
    r.name = name.leftJustified(30, ' ', true);  // the name column: 30 characters
    const int qty = 1 + static_cast<int>(next() % 500);
    r.quantity = QString::number(qty);
    const qint64 cents = qty * static_cast<qint64>(50 + next() % 200000);
    r.amount = QString("%L1").arg(cents / 100.0, 0, 'f', 2);
    rows.push_back(std::move(r));
  }
  return rows;
}

constexpr int kLinesPerPage = 55;

// Records a job of `pages` pages of the movement listing; `rows` holds at
// least pages * kLinesPerPage lines.
std::shared_ptr<TPrinter> recordListing(int pages, const std::vector<Row>& rows) {
  auto job = TPrinter::New("Movimientos de articulos", false, true);
  const QFont font = job->font("Arial", 10);
  const QFont title = job->font("Arial", 14, true);
  const double width = job->nHorzRes();
  const double margin = 120;
  const double right = width - margin;
  const double headTop = 60, headBottom = 360, first = 480;
  const double step = (job->nVertRes() - first - 80) / kLinesPerPage;
  // Columns: date | code (right) | name | quantity (right) | amount (right).
  const double cCode = margin + 700, wCode = 600;
  const double cName = cCode + wCode + 150;
  const double cQty = right - 1700, wQty = 600;
  const double cAmount = right - 1000, wAmount = 1000;
  size_t r = 0;
  for (int page = 1; page <= pages; ++page) {
    job->StartPage();
    job->Box(headTop, margin, headBottom, right, 4);
    job->Say(headTop + 60, margin + 60, "MOVIMIENTOS DE ARTICULOS", &title);
    job->Say(headTop + 60, right - 60, QString("Hoja %1").arg(page), &font, 0, {}, 1, 1);
    job->Line(headBottom + 60, margin, headBottom + 60, right, 2);
    for (int line = 0; line < kLinesPerPage; ++line, ++r) {
      const Row& row = rows[r];
      const double y = first + line * step;
      job->Say(y, margin, row.date, &font);
      job->Say(y, cCode, row.code, &font, wCode, {}, 1, 1);
      job->Say(y, cName, row.name, &font);
      job->Say(y, cQty, row.quantity, &font, wQty, {}, 1, 1);
      job->Say(y, cAmount, row.amount, &font, wAmount, {}, 1, 1);
    }
    job->EndPage();
  }
  return job;
}

// The same number of pages with nothing on them: what a page costs by itself.
std::shared_ptr<TPrinter> recordEmpty(int pages) {
  auto job = TPrinter::New("Hojas en blanco", false, true);
  for (int page = 1; page <= pages; ++page) {
    job->StartPage();
    job->EndPage();
  }
  return job;
}

qint64 pageBytes(const TPrinter& job) {
  qint64 sum = 0;
  for (const QString& f : job.aMeta) sum += QFileInfo(f).size();
  return sum;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TPreview* findPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPreview*>(w); p && p->isVisible()) return p;
  return nullptr;
}

void closePreview(TPreview* p) {
  QPointer<TPreview> w = p;
  w->close();  // ends the job: its page files go
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

struct PreviewTimes {
  double open = 0, exposed = 0, firstPaint = 0, bottom = 0;
  bool painted = false;
};

// Opens the preview on `job`, paints its first page, then goes to the last
// page and paints it. Leaves the preview open.
PreviewTimes timePreview(std::shared_ptr<TPrinter> job, TPreview** out) {
  PreviewTimes t;
  const auto t0 = Clock::now();
  job->Preview();
  TPreview* p = findPreview();
  if (!p) return t;
  t.open = msSince(t0);
  // A window paints once the display has mapped it: wait for that, as the
  // user does, then paint the page view now.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!(p->windowHandle() && p->windowHandle()->isExposed()) && Clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  t.exposed = msSince(t0);
  PaintCounter counter;
  p->view1()->installEventFilter(&counter);
  p->view1()->repaint();
  t.firstPaint = msSince(t0);
  const int firstPaints = counter.paints;
  const auto t1 = Clock::now();
  p->BottomPage();
  p->view1()->repaint();
  t.bottom = msSince(t1);
  t.painted = firstPaints > 0 && counter.paints > firstPaints;
  p->view1()->removeEventFilter(&counter);
  *out = p;
  return t;
}

// Share of dark pixels on the view as drawn now: a painted listing page has
// some, an empty view none.
double inkShare(QWidget* view) {
  const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  qint64 dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  return img.isNull() ? 0 : double(dark) / (double(img.width()) * img.height());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int pages = argc > 2 ? std::max(100, std::atoi(argv[2])) : 2000;
  const bool recordOnly = argc > 3 && std::string(argv[3]) == "record";
  constexpr int kPdfPages = 100;

  QTemporaryDir work(QDir::tempPath() + "/report_bench-XXXXXX");
  if (!work.isValid()) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  qputenv("TEMP", work.path().toLocal8Bit());  // the page files' folder
  Resources::use("PREV32SP.DLL");
  Resources::use("ZOL0000.DLL");
  // The built-in PDF printer, writing to a file without asking: no CUPS queue.
  if (!printerBackend().select(kPdfPrinterName)) {
    std::fprintf(stderr, "cannot select the built-in PDF printer\n");
    return 1;
  }
  const QString printed = work.filePath("printed.pdf");
  const QString exported = work.filePath("exported.pdf");
  pdfPrinterOutput() = printed;
  const bool haveJpeg = JpegEncoder().isLoaded();

  {
    auto probe = TPrinter::New("Prueba", false, true);
    std::printf("printer %s: %d x %d px at %d dpi\n", qPrintable(probe->GetModel()), probe->nHorzRes(),
                probe->nVertRes(), probe->nLogPixelY());
    probe->End();
  }
  std::printf("platform %s, %d runs, %d-page listing, %d lines of 5 cells a page, page files in %s\n",
              qPrintable(QGuiApplication::platformName()), runs, pages, kLinesPerPage, qPrintable(work.path()));
  const std::vector<Row> rows = makeRows(pages * kLinesPerPage);

  // Warm-up, not timed: fonts, resource module, first window of the process.
  {
    TPreview* p = nullptr;
    timePreview(recordListing(2, rows), &p);
    if (p) closePreview(p);
  }

  std::vector<double> recMs, recCpuMs, mbPer1000, emptyMs, emptyCpuMs, openBig, firstBig, bottomBig, openSmall,
      firstSmall, bottomSmall, paintBig, paintSmall;
  std::vector<double> exportMs, exportMb, printMs, printMb;
  bool allPainted = true;
  double ink = -1;
  for (int run = 1; run <= runs; ++run) {
    // 1. Recording: empty pages first (what a page costs by itself), then the listing.
    {
      const double c0 = threadCpuMs();
      const auto e0 = Clock::now();
      auto empty = recordEmpty(pages);
      emptyMs.push_back(msSince(e0));
      emptyCpuMs.push_back(threadCpuMs() - c0);
    }
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    auto job = recordListing(pages, rows);
    recMs.push_back(msSince(t0));
    recCpuMs.push_back(threadCpuMs() - cpu0);
    if (job->aMeta.size() != pages) {
      std::fprintf(stderr, "the job has %d page files, not %d\n", static_cast<int>(job->aMeta.size()), pages);
      return 1;
    }
    mbPer1000.push_back(pageBytes(*job) / 1e6 * 1000.0 / pages);
    if (recordOnly) {
      std::printf("run %d: record %.0f ms (cpu %.0f ms), %.2f MB/1000 pages; empty pages %.0f ms (cpu %.0f ms)\n", run,
                  recMs.back(), recCpuMs.back(), mbPer1000.back(), emptyMs.back(), emptyCpuMs.back());
      continue;
    }

    // 2. Preview on the big job, then on a 2-page job.
    TPreview* p = nullptr;
    PreviewTimes big = timePreview(job, &p);
    job.reset();
    if (!p) {
      std::fprintf(stderr, "the preview did not open\n");
      return 1;
    }
    if (run == 1) ink = inkShare(p->view1());
    closePreview(p);
    PreviewTimes small = timePreview(recordListing(2, rows), &p);
    if (p) closePreview(p);
    allPainted = allPainted && big.painted && small.painted;
    openBig.push_back(big.open);
    firstBig.push_back(big.firstPaint);
    paintBig.push_back(big.firstPaint - big.exposed);
    bottomBig.push_back(big.bottom);
    openSmall.push_back(small.open);
    firstSmall.push_back(small.firstPaint);
    paintSmall.push_back(small.firstPaint - small.exposed);
    bottomSmall.push_back(small.bottom);

    // 3. 100 pages: the preview's PDF export against the vector PDF printer.
    auto hundred = recordListing(kPdfPages, rows);
    hundred->Preview();
    hundred.reset();
    p = findPreview();
    if (!p) return 1;
    if (haveJpeg) {
      QFile::remove(exported);
      const auto te = Clock::now();
      const bool ok = p->exportPdf(exported);
      exportMs.push_back(msSince(te));
      exportMb.push_back(QFileInfo(exported).size() / 1e6);
      if (!ok) std::fprintf(stderr, "the PDF export failed\n");
      QFile::remove(exported);
    }
    QFile::remove(printed);
    const auto tp = Clock::now();
    const bool printedOk = p->printPages(1, kPdfPages);
    printMs.push_back(msSince(tp));
    printMb.push_back(QFileInfo(printed).size() / 1e6);
    if (!printedOk) std::fprintf(stderr, "printing to the PDF printer failed\n");
    QFile::remove(printed);
    closePreview(p);

    std::printf(
        "run %d: record %.0f ms (cpu %.0f ms), %.2f MB/1000 pages, empty %.0f ms; preview %d pages %.1f/%.1f/%.1f ms, "
        "2 pages %.1f/%.1f/%.1f ms (open/first paint/bottom); export %.0f ms, print %.0f ms\n",
        run, recMs.back(), recCpuMs.back(), mbPer1000.back(), emptyMs.back(), pages, big.open, big.firstPaint,
        big.bottom, small.open, small.firstPaint, small.bottom, exportMs.empty() ? 0.0 : exportMs.back(),
        printMs.back());
    std::fflush(stdout);
  }

  const int left = static_cast<int>(QDir(work.path()).entryList(QDir::Files).size());
  const double rec = median(recMs);
  std::printf("\nmedians of %d runs (platform %s)\n\n", runs, qPrintable(QGuiApplication::platformName()));
  std::printf("| measurement | median | note |\n|---|---:|---|\n");
  std::printf("| record %d pages (wall) | %.2f s | %.0f pages/s (goal >= 1,000) |\n", pages, rec / 1e3,
              pages / (rec / 1e3));
  std::printf("| record %d pages (GUI thread CPU) | %.2f s | %.0f pages/s of CPU |\n", pages, median(recCpuMs) / 1e3,
              pages / (median(recCpuMs) / 1e3));
  std::printf("| page files | %.2f MB / 1,000 pages | |\n", median(mbPer1000));
  std::printf("| record %d empty pages (wall) | %.2f s | %.0f pages/s; GUI thread CPU %.2f s |\n", pages,
              median(emptyMs) / 1e3, pages / (median(emptyMs) / 1e3), median(emptyCpuMs) / 1e3);
  if (recordOnly) {
    std::printf("\nfiles left: %d\n", left);
    return 0;
  }
  std::printf("| preview %d pages: open | %.1f ms | |\n", pages, median(openBig));
  std::printf("| preview %d pages: open + first page painted | %.1f ms | of which painting page 1 %.1f ms |\n", pages,
              median(firstBig), median(paintBig));
  std::printf("| preview %d pages: BottomPage + paint | %.1f ms | |\n", pages, median(bottomBig));
  std::printf("| preview 2 pages: open | %.1f ms | |\n", median(openSmall));
  std::printf("| preview 2 pages: open + first page painted | %.1f ms | of which painting page 1 %.1f ms |\n",
              median(firstSmall), median(paintSmall));
  std::printf("| preview 2 pages: BottomPage + paint | %.1f ms | |\n", median(bottomSmall));
  if (haveJpeg)
    std::printf("| PDF export, %d pages | %.2f s (%.3f s/page) | %.2f MB |\n", kPdfPages, median(exportMs) / 1e3,
                median(exportMs) / 1e3 / kPdfPages, median(exportMb));
  else
    std::printf("| PDF export, %d pages | - | image library missing |\n", kPdfPages);
  std::printf("| print %d pages to the PDF printer | %.2f s (%.4f s/page) | %.2f MB |\n", kPdfPages,
              median(printMs) / 1e3, median(printMs) / 1e3 / kPdfPages, median(printMb));
  std::printf("\nviews painted on every open and bottom: %s; first page ink %.1f%%; files left: %d\n",
              allPainted ? "yes" : "NO", ink * 100, left);
  return 0;
}
