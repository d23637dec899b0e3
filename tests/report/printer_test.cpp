// Print jobs on a recording printer: where texts land, unit conversions, page
// files, the end of a job, and a machine without printers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QFontMetricsF>
#include <QSet>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>

#include "report/printer.h"
#include "report_test_support.h"

namespace zol::test {
namespace {

using PrinterTest = WithRecordingPrinter;

TEST_F(PrinterTest, SayPlacesTextByAlignmentAndWidth) {
  auto job = TPrinter::New("Say", false, true);
  const QFont f = job->font("Arial", 10);
  // The text must be wider than 100 so that the case with column 50 really is narrower than its
  // text.
  const double w = job->GetTextWidth("TOTAL", f);
  ASSERT_GT(w, 100);
  // Alignment 0 starts at the column, 1 ends there and 2 centres on it. With w = 300, alignment 1
  // gives 700 and alignment 2 gives 850. A width clips the text to a box starting at the column,
  // which keeps the alignment and is 1.5 font heights tall.
  struct Case { double col, width; int align; int x; bool clipped; int shownAlign; } cases[] = {
      {1000, 0, 0, 1000, false, 0},
      {1000, 0, 1, static_cast<int>(1000 - w), false, 0},
      {1000, 0, 2, static_cast<int>(1000 - w / 2), false, 0},
      {50, 0, 1, 0, false, 0},  // wider than its column: starts at 0
      {1000, 400, 0, 1000, true, 0},
      {1000, 400, 1, 1000, true, 1},
      {1000, 400, 2, 1000, true, 2},
  };
  job->StartPage();
  for (const Case& c : cases) job->Say(500, c.col, "TOTAL", &f, c.width, {}, 1, c.align);
  // With `nPad` set to 1, a Say given no alignment is expected to end at its column, like
  // alignment 1.
  job->nPad = 1;
  job->Say(600, 1000, "TOTAL", &f);  // the job's default alignment
  job->EndPage();
  // Gets the calls the recording backend kept for page 1 of the document named "Say".
  const CallList* page = backend_->page("Say", 1);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->calls.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const DrawCall& call = page->calls[i];
    EXPECT_EQ(call.rect.left(), cases[i].x);
    EXPECT_EQ(call.rect.top(), 500);
    EXPECT_EQ(call.clipped, cases[i].clipped);
    EXPECT_EQ(call.align, cases[i].shownAlign);
    if (cases[i].clipped) {
      EXPECT_EQ(call.rect.width(), 400);
      EXPECT_EQ(call.rect.height(), static_cast<int>(1.5 * f.pixelSize()));
    }
  }
  EXPECT_EQ(page->calls.back().rect.left(), static_cast<int>(1000 - w));
  job->End();
}

TEST_F(PrinterTest, FontsAndUnitsFollowThePrinter) {
  auto job = TPrinter::New("Units", false, true);
  // 10 points at 600 dpi is 10 × 600 / 72 ≈ 83.3 pixels, so 83. A negative size gives the same. 12
  // points gives exactly 100.
  EXPECT_EQ(job->font("Arial", 10).pixelSize(), 83);  // 10 points at 600 dpi
  EXPECT_EQ(job->font("Arial", -10).pixelSize(), 83);
  // The fallback font is Courier 12 points.
  EXPECT_EQ(job->SetFont().pixelSize(), 100);
  // Units count from the paper's edge; the printable area starts 150 pixels in.
  const TPrinter::Pos origin = job->Cmtr2Pix(0, 0);
  EXPECT_EQ(origin.row, 0);
  EXPECT_EQ(origin.col, 0);
  // Millimetres turn into pixels through the resolution over the physical size, less the 150-pixel
  // offset. `Cmtr2Pix(1, 2)` matches `Mmtr2Pix(10, 20)` because a centimetre is ten millimetres.
  const TPrinter::Pos p = job->Mmtr2Pix(10, 20);
  EXPECT_NEAR(p.row, 10.0 * job->nVertRes() / job->nVertSize() - 150, 1e-9);
  EXPECT_NEAR(p.col, 20.0 * job->nHorzRes() / job->nHorzSize() - 150, 1e-9);
  EXPECT_NEAR(job->Cmtr2Pix(1, 2).row, p.row, 1e-9);
  EXPECT_NEAR(job->Inch2Pix(1, 0).row, 25.4 * job->nVertRes() / job->nVertSize() - 150, 1e-9);
  // At 600 dpi, 600 pixels make one inch, that is 25.4 mm, and 300 pixels make half an inch.
  EXPECT_NEAR(job->Pix2Mmtr(600, 300).row, 25.4, 1e-9);
  EXPECT_NEAR(job->Pix2Inch(600, 300).col, 0.5, 1e-9);
  job->End();
}

TEST_F(PrinterTest, PagesGetTheirOwnFilesAndEndRemovesThemAndTheLandscape) {
  auto job = TPrinter::New("Files", false, true);
  job->SetLandscape();
  // The backend reads 2 after `SetLandscape`, and End puts back the 1 that was selected when the
  // job began.
  EXPECT_EQ(printerBackend().orientation(), 2);
  EXPECT_GT(job->nHorzRes(), job->nVertRes());  // metrics follow the new device
  for (int i = 0; i < 4; ++i) {  // well within one millisecond apart
    job->StartPage();
    job->Say(100, 100, "x");
    job->EndPage();
  }
  ASSERT_EQ(job->aMeta.size(), 4);
  // Putting the names into a set proves that no two pages share a file, even when they are written
  // within one millisecond.
  EXPECT_EQ(QSet<QString>(job->aMeta.begin(), job->aMeta.end()).size(), 4);
  for (const QString& f : job->aMeta) {
    EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(f.endsWith(".emf"));
  }
  const QStringList files = job->aMeta;
  job->End();
  for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
  EXPECT_EQ(printerBackend().orientation(), 1);  // what the selection had when the job began
}

TEST_F(PrinterTest, PageFilesGoToTempThenTmpThenTheSystemsFolder) {
  const QByteArray oldTemp = qgetenv("TEMP"), oldTmp = qgetenv("TMP");
  QTemporaryDir a, b;
  // A TEMP that names a folder wins, with one trailing slash dropped. An empty TEMP falls to TMP.
  // A missing TEMP folder with an empty TMP falls back to `QDir::tempPath`.
  struct Case { QByteArray temp, tmp; QString expected; } cases[] = {
      {a.path().toUtf8() + "/", b.path().toUtf8(), a.path()},  // one trailing separator goes
      {"", b.path().toUtf8(), b.path()},
      {"/no/such/folder", "", QDir::tempPath()},
  };
  for (const Case& c : cases) {
    qputenv("TEMP", c.temp);
    qputenv("TMP", c.tmp);
    auto job = TPrinter::New("Temp", false, true);
    EXPECT_EQ(job->cDir, c.expected);
    job->End();
  }
  // The environment is restored so later tests see the original folders.
  qputenv("TEMP", oldTemp);
  qputenv("TMP", oldTmp);
}

TEST_F(PrinterTest, WithoutPrintersTheStopBoxShowsOnceAndNothingIsDrawn) {
  install({});
  QStringList shown;
  onNextModal([&](QWidget* w) {
    shown << boxText(w);
    closeBox(w);
  });
  // With no printers the stop box must show exactly once: the list holds one text. The job then
  // has no device, `nOrient` is 0, and pages and drawing record nothing.
  auto job = PRINTBEGIN("Sin impresora", false, true);
  EXPECT_EQ(shown, QStringList({"There are no printers installed!\nPlease exit this application and install a printer."}));
  EXPECT_FALSE(job->hasDevice());
  EXPECT_EQ(job->nOrient, 0);
  PAGEBEGIN();
  job->Say(10, 10, "nada");
  job->Box(0, 0, 10, 10);
  PAGEEND();
  EXPECT_EQ(job->nPage, 0);
  EXPECT_TRUE(job->aMeta.isEmpty());
  PRINTEND();  // no preview: the job just ends
  EXPECT_EQ(currentPrintJob(), nullptr);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "preview");
}

TEST_F(PrinterTest, PrintBeginFindsThePrinterByNameOrNumber) {
  // No printer argument gives the first printer. Names match case-insensitively and by part, and
  // the number 2 picks the second printer. An unknown number or name opens the print dialog once
  // and keeps "Prueba".
  struct Case { QVariant printer; QString expected; int dialogs; } cases[] = {
      {QVariant(), "Prueba", 0},
      {QVariant("oficina hp laserjet"), "Oficina HP LaserJet", 0},
      {QVariant("laser"), "Oficina HP LaserJet", 0},
      {QVariant(2), "Oficina HP LaserJet", 0},
      {QVariant(3), "Prueba", 1},  // no such place: the print dialog
      {QVariant("Epson"), "Prueba", 1},
  };
  for (const Case& c : cases) {
    // Each case installs the two printers again before `PRINTBEGIN`.
    install({"Prueba", "Oficina HP LaserJet"});
    auto job = PRINTBEGIN("Buscar", false, true, c.printer);
    EXPECT_EQ(job->GetModel(), c.expected) << c.printer.toString().toStdString();
    EXPECT_EQ(backend_->dialogs, c.dialogs) << c.printer.toString().toStdString();
    EXPECT_EQ(currentPrintJob(), job);
    job->End();
    EXPECT_EQ(currentPrintJob(), nullptr);
  }
}

TEST_F(PrinterTest, DrawingBetweenPagesIsLostAndPicturesComeFromFilesOrTheModule) {
  auto job = TPrinter::New("Dibujo", false, true);
  job->Say(10, 10, "antes");  // no page open
  job->StartPage();
  // A picture that cannot be found draws nothing. Say calls before `StartPage` and after `EndPage`
  // are lost, so the page holds just the bitmap and the fill.
  job->SayBitmap(100, 100, "no such picture", 50, 50);
  job->SayBitmap(100, 100, "yes", 200, 100);  // from the program's module
  job->FillRect(10, 10, 20, 20, Qt::red);
  job->EndPage();
  job->Say(10, 10, "después");
  const CallList* page = backend_->page("Dibujo", 1);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->calls.size(), 2u);
  EXPECT_EQ(page->calls[0].kind, DrawCall::Kind::Bitmap);
  EXPECT_EQ(page->calls[0].rect, QRect(100, 100, 200, 100));
  EXPECT_EQ(page->calls[1].kind, DrawCall::Kind::Fill);
  job->End();
}

// The real backend: the printer setup is the system's print dialog on the
// selection, with an accept button that does not say it prints.
TEST(QtPrinterSetup, ShowsTheSystemDialogAndCancelKeepsTheSelection) {
  // Passing null is expected to install the real backend, whose selection is never empty.
  setPrinterBackend(nullptr);
  const QString before = printerBackend().selected().name;
  EXPECT_FALSE(before.isEmpty());  // the system's default, or the built-in PDF printer
  EXPECT_TRUE(AGETPRINTERS().contains(kPdfPrinterName));
  QStringList buttons;
  // The handler records every push button's text and then closes the dialog. Closing must act as
  // cancel and leave the selection as it was.
  onNextModal([&](QWidget* w) {
    for (auto* b : w->findChildren<QPushButton*>()) buttons << b->text();
    w->close();
  });
  PRINTERSETUP();
  EXPECT_TRUE(buttons.contains("&Aceptar")) << buttons.join(",").toStdString();
  EXPECT_EQ(printerBackend().selected().name, before);
}

// Page files cut short or overwritten with rubbish replay what is sound and
// stop, never crash; a file that is no page recording is refused.
TEST_F(PrinterTest, DamagedPageFilesReplayWhatIsSoundAndNeverCrash) {
  auto job = numberedJob(1, "Dañado");
  const QString file = job->aMeta[0];
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  f.close();
  QImage target(300, 400, QImage::Format_RGB32);
  // The test treats the first 12 bytes as the header. Any prefix holding the whole header loads,
  // even with rubbish after it, while part of a header, foreign bytes or nothing fail.
  struct Case { const char* what; QByteArray bytes; bool loads; } cases[] = {
      {"whole", whole, true},
      {"cut in half", whole.left(whole.size() / 2), true},
      {"cut after the header", whole.left(12), true},
      {"header only in part", whole.left(6), false},
      {"rubbish after the header", whole.left(12) + QByteArray(500, '\xA7'), true},
      {"not a recording", QByteArray("%PDF-1.3 hello"), false},
      {"empty", QByteArray(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file in place, so `playPage` always reads the path the job
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    target.fill(Qt::white);
    // A new painter is made for each case on the image refilled with white, and it ends when it
    // goes out of scope.
    QPainter p(&target);
    EXPECT_EQ(playPage(p, file, QRectF(target.rect())), c.loads);
  }
  job->End();
}

}  // namespace
}  // namespace zol::test
