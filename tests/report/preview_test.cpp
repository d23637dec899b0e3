// The print preview driven as a user drives it: paging, go-to, two pages,
// zoom, printing through the "PRINT" dialog, and the PDF export.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "report/pdf_export.h"
#include "report/preview.h"
#include "ui/dialog.h"
#include "report_test_support.h"
#include "ui/resources.h"

namespace zol::test {
namespace {

using PreviewTest = WithRecordingPrinter;

// Opens the preview of `job` (not modal) and returns its window.
TPreview* openPreview(std::shared_ptr<TPrinter> job) {
  job->Preview();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPreview*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// Looks a bar button up by its object name, "btn_" followed by the bitmap name, so "Next2" finds
// "btn_Next2". A name with no matching button gives null.
QToolButton* barButton(TPreview* p, const char* bitmap) {
  return p->findChild<QToolButton*>(QString("btn_") + bitmap);
}

TEST_F(PreviewTest, OpensOnThePagesAndPagesThroughThem) {
  auto job = numberedJob(12, "Existencias por rubro");
  // The page file names are copied now because `job` is released below. The list is then still
  // there after the preview closes, to check that the files are gone.
  const QStringList files = job->aMeta;
  TPreview* p = openPreview(job);
  // Dropping the test's own reference before the checks ties the removal of the page files at the
  // end to closing the window, not to this pointer.
  job.reset();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->windowTitle(), "Existencias por rubro");
  EXPECT_EQ(p->pageText(), QString::fromUtf8("Página: 1/12"));
  EXPECT_EQ(p->view1()->file(), files[0]);
  EXPECT_FALSE(p->view2()->isVisible());
  // Button tooltips come from the preview's module, without the "&".
  EXPECT_EQ(barButton(p, "Next2")->toolTip(), QString::fromUtf8("Página siguiente"));

  QTest::mouseClick(barButton(p, "Next2"), Qt::LeftButton);
  QTest::mouseClick(barButton(p, "Next2"), Qt::LeftButton);
  // Two clicks on Next from page 1 reach page 3. The label's text follows, in the form "Página:
  // 3/12".
  EXPECT_EQ(p->nPage, 3);
  EXPECT_EQ(p->findChild<QLabel*>("pageText")->text(), QString::fromUtf8("Página: 3/12"));
  QTest::mouseClick(barButton(p, "Bottom2"), Qt::LeftButton);
  EXPECT_EQ(p->nPage, 12);
  p->NextPage();  // beeps, stays
  EXPECT_EQ(p->nPage, 12);
  QTest::keyClick(p->view1(), Qt::Key_Home);
  EXPECT_EQ(p->nPage, 1);
  p->PrevPage();
  EXPECT_EQ(p->nPage, 1);
  QTest::keyClick(p->view1(), Qt::Key_PageDown);
  EXPECT_EQ(p->nPage, 2);
  p->CheckMouseWheel(-120, false);  // backward: next page
  EXPECT_EQ(p->nPage, 3);
  p->CheckMouseWheel(120, true);  // forward with the middle button: first page
  EXPECT_EQ(p->nPage, 1);

  // Closing ends the job: its page files go.
  p->close();
  // Pending events are processed so that the work queued by close has run before each file's
  // existence is checked.
  QApplication::processEvents();
  for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

TEST_F(PreviewTest, AModalPreviewOpenedFromAModalDialogTakesClicks) {
  bool closedByClick = false;
  TDialog dlg{TDialog::Blank{}};
  dlg.onInit([&] {
    auto job = numberedJob(2, "Desde un diálogo");
    job->lPrvModal = true;
    // A zero-delay timer queues these checks for the event loop that runs inside the modal
    // `Preview` call below. That call does not return until the window has closed, so the checks
    // could not run after it.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TPreview*>(w); p && p->isVisible()) {
          // On top of the modal stack, or the window system sends it no input.
          EXPECT_EQ(QApplication::activeModalWidget(), p);
          QTest::mouseClick(barButton(p, "Next2"), Qt::LeftButton);
          EXPECT_EQ(p->nPage, 2);
          QTest::mouseClick(barButton(p, "Exit2"), Qt::LeftButton);
          closedByClick = true;
        }
    });
    job->Preview();  // returns when the preview has closed
    // Ending the blank dialog once the preview has returned lets `activate` return as well.
    dlg.end();
  });
  // `activate` blocks while the dialog runs. `closedByClick` is true only if the queued lambda
  // found a visible preview and clicked its exit button.
  dlg.activate();
  EXPECT_TRUE(closedByClick);
}

TEST_F(PreviewTest, GoToPage) {
  TPreview* p = openPreview(numberedJob(4));
  ASSERT_NE(p, nullptr);
  // Page 0 is asked for before any message box handler is set, and the test expects the view to
  // stay on page 1.
  p->GotoPage(0);
  EXPECT_EQ(p->nPage, 1);
  QString said;
  // The handler is armed before the call that opens the box, so it captures the text and closes
  // the box. Going to page 5 of a 4-page job must then leave page 1 shown.
  onNextModal([&](QWidget* w) {
    said = boxText(w);
    closeBox(w);
  });
  p->GotoPage(5);
  EXPECT_EQ(said, QString::fromUtf8("El número de página no existe."));
  EXPECT_EQ(p->nPage, 1);
  // Typed into the field, then left.
  auto* field = p->findChild<QLineEdit*>("goto");
  field->setFocus();
  // Focus events are sent by hand so the field's focus-in and focus-out handling runs even when
  // the window system grants no focus. Focus-in colours its base orange; focus-out takes the typed
  // page and restores white.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(field, &in);
  EXPECT_EQ(field->palette().color(QPalette::Base), QColor(255, 205, 111));
  field->setText("4");
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(field, &out);
  EXPECT_EQ(p->nPage, 4);
  EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(PreviewTest, AMissingPageFileIsSaidAndItsViewStaysEmpty) {
  auto job = numberedJob(2);
  // With the second page file removed, page 1 still opens, and moving to page 2 meets the missing
  // file.
  QFile::remove(job->aMeta[1]);
  TPreview* p = openPreview(job);
  QString said;
  onNextModal([&](QWidget* w) {
    said = boxText(w);
    closeBox(w);
  });
  p->NextPage();
  // The test expects the message to come from painting view 1. QTRY therefore polls for up to 5
  // seconds until the handler has filled `said`.
  p->view1()->repaint();
  QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
  EXPECT_EQ(said, "Could not find the Metafile,\nplease check your TEMP environment variable");
  // The page number still moves to 2 even though that page's file could not be read.
  EXPECT_EQ(p->nPage, 2);
}

TEST_F(PreviewTest, TwoPagesAndItsRefusals) {
  {
    TPreview* one = openPreview(numberedJob(1));
    // A one-page job refuses two-page mode and keeps `lTwoPages` false.
    one->TwoPages();
    EXPECT_FALSE(one->lTwoPages);
    one->close();
  }
  {
    // A job made with `true` as its third argument is expected both to refuse two pages and to
    // give a view wider than tall.
    TPreview* wide = openPreview(numberedJob(3, "Apaisado", true));
    wide->TwoPages();
    EXPECT_FALSE(wide->lTwoPages);
    // Drawn wider than tall.
    EXPECT_GT(wide->view1()->width(), wide->view1()->height());
    wide->close();
  }
  TPreview* p = openPreview(numberedJob(3));
  QTest::mouseClick(barButton(p, "Two_Pages2"), Qt::LeftButton);
  ASSERT_TRUE(p->lTwoPages);
  EXPECT_TRUE(p->view2()->isVisible());
  // In two-page mode the right view shows the following page's file, `aMeta[1]` while on page 1.
  // It also lies wholly to the right of the left view.
  EXPECT_EQ(p->view2()->file(), p->job().aMeta[1]);
  EXPECT_LT(p->view1()->geometry().right(), p->view2()->geometry().left());
  p->BottomPage();
  // On the last of 3 pages there is no following page, so the right view holds no file.
  EXPECT_TRUE(p->view2()->file().isEmpty());
  p->SetOrg2();  // nothing to take from an empty right view
  EXPECT_FALSE(p->lZoom);
  p->TopPage();
  // From page 1, taking the right view opens page 2 zoomed, as a single page.
  p->SetOrg2();  // the right page, zoomed, one page
  EXPECT_EQ(p->nPage, 2);
  EXPECT_TRUE(p->lZoom);
  EXPECT_FALSE(p->lTwoPages);
}

TEST_F(PreviewTest, ZoomFactorsAndScrollRanges) {
  TPreview* p = openPreview(numberedJob(2));
  const QSize normal = p->view1()->size();
  // A double-click on the page turns zoom on.
  QTest::mouseDClick(p->view1(), Qt::LeftButton);
  ASSERT_TRUE(p->lZoom);
  // At factor 1 the vertical range is 1 to 20 and there is no horizontal range.
  EXPECT_EQ(p->vScroll()->minimum(), 1);
  EXPECT_EQ(p->vScroll()->maximum(), 20);
  EXPECT_EQ(p->hScroll()->maximum(), 0);  // factor 1: vertical only
  EXPECT_FALSE(p->hScroll()->isVisible());
  EXPECT_GE(p->view1()->width(), normal.width());
  auto* factor = p->findChild<QComboBox*>("factor");
  factor->setCurrentIndex(2);
  // `setCurrentIndex` does not emit `activated`, so the signal is emitted by hand. Index 2 gives
  // factor 3, and both scroll maxima become 60, that is 3 × 20.
  emit factor->activated(2);
  EXPECT_EQ(p->nZFactor, 3);
  EXPECT_EQ(p->vScroll()->maximum(), 60);
  EXPECT_EQ(p->hScroll()->maximum(), 60);
  // The page's width is the view width less 5 pixels, times the factor. A 600-pixel view at factor
  // 3 gives 3 × 595 = 1785.
  EXPECT_NEAR(p->view1()->pageRect().width(), 3.0 * (p->view1()->width() - 5), 1);
  // Down moves the vertical value one step, from 1 to 2, and shifts the origin `nYorig` off 0.
  QTest::keyClick(p->view1(), Qt::Key_Down);
  EXPECT_EQ(p->vScroll()->value(), 2);
  EXPECT_GT(p->view1()->nYorig, 0);
  QTest::keyClick(p->view1(), Qt::Key_End);
  // End takes the vertical value to its maximum of 60.
  EXPECT_EQ(p->vScroll()->value(), 60);
  // At the end the page's bottom right corner is in view.
  const QRectF page = p->view1()->pageRect();
  EXPECT_NEAR(page.bottom(), p->view1()->height() - 5, 1);
  EXPECT_NEAR(page.right(), p->view1()->width() - 5, 1);
  QTest::keyClick(p->view1(), Qt::Key_Home);
  EXPECT_EQ(p->view1()->nYorig, 0);
  p->Zoom();  // off: everything back
  EXPECT_EQ(p->nZFactor, 1);
  EXPECT_EQ(factor->currentText(), "1");
  EXPECT_EQ(p->vScroll()->maximum(), 0);
  EXPECT_EQ(p->view1()->nXZoom, 1);
  EXPECT_EQ(p->view1()->size(), normal);
}

// Drives the "PRINT" dialog: `choose` sets it up, then its print or close button.
void answerPrintDialog(std::function<void(TDialog&)> choose, bool print) {
  // The handler is armed before the action that opens the dialog. It checks for a `TDialog` built
  // from the "PRINT" template, then clicks item 101 to print or 102 to close. A failed ASSERT
  // returns from the lambda only.
  onNextModal([choose, print](QWidget* w) {
    auto* d = dynamic_cast<TDialog*>(w);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->templateName(), "PRINT");
    choose(*d);
    QTest::mouseClick(d->findItem(print ? 101 : 102), Qt::LeftButton);
  });
}

TEST_F(PreviewTest, PrintingAllACurrentPageOrARangeThenTheWindowCloses) {
  // The cases click item 103 for all pages, 104 for the current page, and 105 for a range typed
  // into items 106 and 107. On a 5-page job they expect 5, 1 and 3 pages, the last for pages 2 to
  // 4.
  struct Case { const char* what; int radio; QString from, to; int pages; } cases[] = {
      {"all", 103, "", "", 5}, {"current", 104, "", "", 1}, {"range", 105, "2", "4", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_->printed.clear();
    // A `QPointer` turns null once the preview is deleted. That is how the window's closing after
    // printing is checked.
    QPointer<TPreview> p = openPreview(numberedJob(5, "Imprimir"));
    // Moving to page 2 keeps the "current" case from printing the same page as the first page.
    p->NextPage();
    answerPrintDialog(
        [&](TDialog& d) {
          QWidget* radio = d.findItem(c.radio);
          QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));  // on its circle
          if (!c.from.isEmpty()) {
            auto* from = qobject_cast<QLineEdit*>(d.findItem(106));
            auto* to = qobject_cast<QLineEdit*>(d.findItem(107));
            // Clicking the range radio is expected to have enabled the from field.
            ASSERT_TRUE(from->isEnabled());
            from->setFocus();
            QTest::keyClicks(from, c.from);
            // Tab after each field moves focus on, so leaving each field is handled as it would be
            // for a user.
            QTest::keyClick(from, Qt::Key_Tab);
            QTest::keyClicks(to, c.to);
            QTest::keyClick(to, Qt::Key_Tab);
          }
        },
        true);
    // The printer button opens the print dialog that was armed above.
    QTest::mouseClick(barButton(p, "Printer2"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(p.isNull()) << "the preview stays open after printing";
    ASSERT_EQ(backend_->printed.size(), 1u);
    EXPECT_EQ(backend_->printed[0].document, "Imprimir");
    EXPECT_EQ(static_cast<int>(backend_->printed[0].pages.size()), c.pages);
  }
}

TEST_F(PreviewTest, CancellingThePrintDialogClosesThePreviewAndOnePagePrintsAtOnce) {
  QPointer<TPreview> p = openPreview(numberedJob(3));
  // The close button prints nothing, and the preview is still expected to close.
  answerPrintDialog([](TDialog&) {}, false);
  p->PrintPrv();
  QApplication::processEvents();
  EXPECT_TRUE(p.isNull());
  EXPECT_TRUE(backend_->printed.empty());

  QPointer<TPreview> one = openPreview(numberedJob(1, "Una hoja"));
  one->PrintPrv();  // no dialog
  QApplication::processEvents();
  EXPECT_TRUE(one.isNull());
  ASSERT_EQ(backend_->printed.size(), 1u);
  EXPECT_EQ(backend_->printed[0].pages.size(), 1u);
}

TEST_F(PreviewTest, APrintThatFailsSaysSoAndKeepsThePages) {
  // The recording backend refuses documents, so the print fails. The preview must then stay open
  // and keep its page file.
  backend_->refuseDocuments = true;
  QPointer<TPreview> p = openPreview(numberedJob(1, "Sin papel"));
  const QStringList files = p->job().aMeta;
  QString said;
  onNextModal([&](QWidget* w) {
    said = boxText(w);
    closeBox(w);
  });
  p->PrintPrv();
  QApplication::processEvents();
  EXPECT_TRUE(said.startsWith("No se pudo imprimir el documento")) << said.toStdString();
  ASSERT_FALSE(p.isNull());
  EXPECT_TRUE(QFileInfo::exists(files[0]));
}

TEST_F(PreviewTest, ThePrinterListChangesTheJobsPrinterKeepingTheOrientation) {
  {
    TPreview* wide = openPreview(numberedJob(2, "Apaisado", true));
    // Changing the printer of a landscape job keeps its horizontal resolution above the vertical
    // one.
    wide->ChangePrinter("Oficina HP LaserJet");
    EXPECT_GT(wide->job().nHorzRes(), wide->job().nVertRes());
    wide->close();
  }
  // The first installed name is expected to be the one selected when the preview opens.
  install({"Prueba", "Oficina HP LaserJet"});
  TPreview* p = openPreview(numberedJob(2));
  auto* list = p->findChild<QComboBox*>("printers");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentText(), "Prueba");
  list->setCurrentIndex(1);
  // The signal is emitted by hand again. Picking index 1 must update `cPrinter`, the job's model
  // and the backend's selection.
  emit list->activated(1);
  EXPECT_EQ(p->cPrinter, "Oficina HP LaserJet");
  EXPECT_EQ(p->job().GetModel(), "Oficina HP LaserJet");
  EXPECT_EQ(printerBackend().selected().name, "Oficina HP LaserJet");
}

// The PDF's pages look like the recorded pages replayed on screen.
TEST_F(PreviewTest, PdfExportMatchesTheReplayedPages) {
  // `QProcess::execute` returns a negative value when the program cannot be started, so the test
  // skips when `pdftoppm` is absent.
  if (QProcess::execute("/usr/bin/pdftoppm", {"-v"}) < 0) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
  // Constructing an encoder tries to load the image library. Export is only tested when that load
  // succeeded.
  JpegEncoder probe;
  if (!probe.isLoaded()) GTEST_SKIP() << "libfreeimage3 missing";
  for (bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    QTemporaryDir dir;
    TPreview* p = openPreview(numberedJob(3, "PDF", landscape));
    const QString file = dir.filePath("hojas.pdf");
    ASSERT_TRUE(p->exportPdf(file));
    QProcess info;
    info.start("/usr/bin/pdfinfo", {file});
    info.waitForFinished();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+3\\n"))) << out.toStdString();
    // Landscape swaps the page's width and height in points.
    EXPECT_TRUE(out.contains(landscape ? "842 x 595 pts" : "595 x 842 pts")) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("PDF version:\\s+1.3"))) << out.toStdString();

    // Page 2, rendered by poppler and replayed by us, at the same size.
    QProcess::execute("/usr/bin/pdftoppm", {"-png", "-r", "30", "-f", "2", "-l", "2", file, dir.filePath("p")});
    QImage rendered(dir.filePath("p-2.png"));
    ASSERT_FALSE(rendered.isNull());
    QImage replay(rendered.size(), QImage::Format_RGB32);
    replay.fill(Qt::white);
    {
      QPainter painter(&replay);
      painter.setRenderHint(QPainter::Antialiasing);
      // Page 2's recording is replayed into a rectangle the size of the rendered image, so both
      // images' pixels line up.
      playPage(painter, p->job().aMeta[1], QRectF(QPointF(0, 0), QSizeF(rendered.size())));
    }
    rendered = rendered.convertToFormat(QImage::Format_RGB32);
    double diff = 0;
    for (int y = 0; y < replay.height(); ++y)
      for (int x = 0; x < replay.width(); ++x)
        diff += std::abs(qGray(replay.pixel(x, y)) - qGray(rendered.pixel(x, y)));
    // The summed grey differences are divided by the pixel count. The mean must stay below 6 of
    // the 255 grey levels.
    diff /= replay.width() * replay.height();
    EXPECT_LT(diff, 6.0) << "mean grey difference per pixel";
    p->close();
  }
}

TEST_F(PreviewTest, PdfExportWithoutTheImageLibraryOnlyAlerts) {
  const std::string old = jpegLibraryName();
  // `jpegLibraryName()` returns a reference. Pointing it at a library that does not exist makes
  // the encoder fail to load, and the old name is put back right after `SaveAs`.
  jpegLibraryName() = "libno-such-image-library.so";
  TPreview* p = openPreview(numberedJob(2));
  QString said;
  onNextModal([&](QWidget* w) {
    said = boxText(w);
    closeBox(w);
  });
  p->SaveAs();
  jpegLibraryName() = old;
  EXPECT_EQ(said, "freeimage.dll not found");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no file dialog followed
}

TEST_F(PreviewTest, PdfExportAsksForTheFileAndOffersToShowIt) {
  JpegEncoder probe;
  if (!probe.isLoaded()) GTEST_SKIP() << "libfreeimage3 missing";
  QTemporaryDir dir;
  TPreview* p = openPreview(numberedJob(2));
  QString title, question;
  onNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    title = dlg->windowTitle();
    // The question box follows the file dialog's accept, so its handler is armed inside the file
    // dialog's handler before accepting. Its answer is No.
    onNextModal([&](QWidget* box) {
      question = boxText(box);
      if (auto* b = qobject_cast<QMessageBox*>(box)) b->done(QMessageBox::No);
    });
    // The file name is given without an extension, and the test expects ".pdf" to be added.
    dlg->selectFile(dir.filePath("listado"));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  p->SaveAs();
  EXPECT_EQ(title, "Select PDF File to Save");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("listado.pdf")));
  EXPECT_EQ(question, "View " + dir.filePath("listado.pdf") + " (Y/N)?");
}

}  // namespace
}  // namespace zol::test
