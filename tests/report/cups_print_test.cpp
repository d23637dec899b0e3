// Printing from the preview to a real CUPS queue (cups-pdf): every page, and a
// range, checked in the PDF that CUPS writes. Page i carries i black squares
// in a row, so a page of the PDF tells which recorded page it was (cups-pdf
// rewrites the fonts, so the text itself cannot be read back).
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cups_support.h"
#include "report/preview.h"
#include "report_test_support.h"
#include "ui/dialog.h"

namespace zol::test {
namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!cupsQueueReady(&why)) GTEST_SKIP() << "no CUPS queue to print to: " << why;
    setPrinterBackend(nullptr);  // the Qt backend, on the system's printers
    ASSERT_TRUE(printerBackend().select(kCupsQueue));
  }
  void TearDown() override { setPrinterBackend(nullptr); }

  // Prints a 3-page job from its preview with the "PRINT" dialog set by
  // `choose`; returns the PDF CUPS wrote.
  std::string printFromPreview(const QString& title, std::function<void(TDialog&)> choose) {
    auto job = TPrinter::New(title, false, true);
    EXPECT_EQ(job->GetModel(), kCupsQueue);
    const QFont f = job->font("Arial", 24);
    dpi_ = job->nLogPixelY();
    squaresRow_ = job->nYOffset + kSquareTop + kSquare / 2;
    squaresLeft_ = job->nXOffset;
    for (int i = 1; i <= 3; ++i) {
      job->StartPage();
      job->Say(100, 200, QString("Hoja %1 de prueba").arg(i), &f);
      for (int k = 0; k < i; ++k)
        job->FillRect(kSquareTop, 300 + k * 2 * kSquare, kSquareTop + kSquare, 300 + k * 2 * kSquare + kSquare, Qt::black);
      job->EndPage();
    }
    job->Preview();
    QPointer<TPreview> preview;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPreview*>(w); p && p->isVisible()) preview = p;
    if (!preview) return {};
    onNextModal([choose](QWidget* w) {
      auto* d = dynamic_cast<TDialog*>(w);
      ASSERT_NE(d, nullptr);
      choose(*d);
      QTest::mouseClick(d->findItem(101), Qt::LeftButton);
    });
    preview->PrintPrv();
    QApplication::processEvents();
    EXPECT_TRUE(preview.isNull());
    return waitForCupsPdf(title.toStdString(), std::chrono::seconds(90));
  }

  // The squares on each page of `pdf`, counted along the row through them.
  std::vector<int> squaresPerPage(const QString& pdf) {
    QTemporaryDir dir;
    const int res = 30;
    QProcess::execute("/usr/bin/pdftoppm", {"-png", "-r", QString::number(res), pdf, dir.filePath("p")});
    std::vector<int> counts;
    for (const QString& name : QDir(dir.path()).entryList({"p-*.png"}, QDir::Files, QDir::Name)) {
      const QImage page(dir.filePath(name));
      const int y = squaresRow_ * res / dpi_;
      int n = 0;
      bool inDark = false;
      for (int x = squaresLeft_ * res / dpi_; x < page.width(); ++x) {
        const bool dark = qGray(page.pixel(x, y)) < 96;
        if (dark && !inDark) ++n;
        inDark = dark;
      }
      counts.push_back(n);
    }
    return counts;
  }

  static constexpr int kSquareTop = 600, kSquare = 300;
  int dpi_ = 600, squaresRow_ = 0, squaresLeft_ = 0;
};

TEST_F(CupsPrintTest, EveryPageReachesThePrinter) {
  const QString title = "Zolmar-todas-" + QString::number(QDateTime::currentMSecsSinceEpoch());
  const std::string pdf = printFromPreview(title, [](TDialog&) {});
  ASSERT_FALSE(pdf.empty()) << "CUPS wrote no PDF for " << title.toStdString();
  const QString file = QString::fromStdString(pdf);
  EXPECT_TRUE(run("/usr/bin/pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+3\\n")));
  EXPECT_EQ(squaresPerPage(file), (std::vector<int>{1, 2, 3}));
  std::filesystem::remove(pdf);
}

TEST_F(CupsPrintTest, ARangeSendsOnlyItsPages) {
  const QString title = "Zolmar-rango-" + QString::number(QDateTime::currentMSecsSinceEpoch());
  const std::string pdf = printFromPreview(title, [](TDialog& d) {
    QWidget* radio = d.findItem(105);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    auto* from = qobject_cast<QLineEdit*>(d.findItem(106));
    from->setFocus();
    QTest::keyClicks(from, "2");
    QTest::keyClick(from, Qt::Key_Tab);
  });
  ASSERT_FALSE(pdf.empty()) << "CUPS wrote no PDF for " << title.toStdString();
  const QString file = QString::fromStdString(pdf);
  EXPECT_TRUE(run("/usr/bin/pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+2\\n")));
  EXPECT_EQ(squaresPerPage(file), (std::vector<int>{2, 3}));
  std::filesystem::remove(pdf);
}

}  // namespace
}  // namespace zol::test
