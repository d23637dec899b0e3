// The chart's picture leaving the control: a .bmp file, the clipboard, a
// printer page at 600 dpi.
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include "chart_support.h"
#include "test_support.h"
#include "ui/ui_test_support.h"

namespace zol::test {
namespace {

void sample(TGraph& g) {
  g.cTitle = "Título";
  g.cSubTit = "Periodo";
  g.aYVals = {"Art 1", "Art 2", "Art 3"};
  // The negative first value puts bars on both sides of the zero line.
  g.AddSerie({-20, 80, 35}, "Cantidad Ingresada", kSerie1);
  g.AddSerie({10, 5, 60}, "Cantidad Salida", kSerie2);
}

TEST(ChartOutput, Save2BmpWritesTheControlsPictureAsABmpFile) {
  TempDir dir;
  TGraph g;
  sample(g);
  g.resize(420, 300);
  const QString file = QString::fromStdString(dir / "chart.bmp");
  // Save2Bmp draws the control at its current 420 by 300 size and returns true when the file is
  // written.
  EXPECT_TRUE(g.Save2Bmp(file));
  // A BMP file begins with the signature "BM".
  EXPECT_EQ(readFile(dir / "chart.bmp").substr(0, 2), "BM");
  QImageReader reader(file);
  EXPECT_EQ(reader.format(), "bmp");
  const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), QSize(420, 300));
  // Both sides are turned into RGB32 so that only the pixels are compared.
  EXPECT_EQ(saved, g.render().convertToFormat(QImage::Format_RGB32));
  // A missing folder makes Save2Bmp return false.
  EXPECT_FALSE(g.Save2Bmp(QString::fromStdString(dir / "no-such-folder/chart.bmp")));
}

TEST(ChartOutput, Save2BmpDefaultsToTGraphBmpInTheCurrentFolder) {
  TempDir dir;
  const auto keep = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  TGraph g;
  sample(g);
  g.resize(200, 150);
  const bool ok = g.Save2Bmp();
  // The folder is restored before any check can end the test early.
  std::filesystem::current_path(keep);
  EXPECT_TRUE(ok);
  EXPECT_EQ(QImage(QString::fromStdString(dir / "TGraph.Bmp")).size(), QSize(200, 150));
}

TEST(ChartOutput, Copy2ClipBoardPutsThePictureThereAndSaysSo) {
  struct Case {
    int language;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {1, "Graph image on clipboard.", "Info"},
      {2, "La imagen ha sido enviada al portapapeles.", "Información"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    TGraph g;
    sample(g);
    g.nLanguage = c.language;
    g.resize(320, 240);
    QGuiApplication::clipboard()->clear();
    QString text, title;
    answerNextModal([&](QWidget* box) {
      text = messageText(box);
      // The language picks both the text and the window title.
      title = box->windowTitle();
      QTest::keyClick(box, Qt::Key_Return);
    });
    g.Copy2ClipBoard();
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied, g.render().convertToFormat(QImage::Format_RGB32));
  }
}

TEST(ChartOutput, PrintScalesByDpiOver88And90WithBiggerFontsAndNoFills) {
  TempDir dir;
  QImage magenta(8, 8, QImage::Format_RGB32);
  magenta.fill(QColor(255, 0, 255));
  const QString picture = QString::fromStdString(dir / "fondo.png");
  ASSERT_TRUE(magenta.save(picture));

  TGraph g;
  sample(g);
  g.nClrBack = RGB(0, 0, 255);
  g.nClrPane = RGB(230, 230, 230);
  const QSize chart(300, 220);
  // On screen the background picture covers the plot colours.
  const QImage screen = g.render(chart);
  EXPECT_GT(countOf(screen, screen.rect(), RGB(0, 0, 255)), 0);
  g.cBitmap = picture;
  // With cBitmap set, the picture's magenta covers more than 1000 pixels on screen.
  EXPECT_GT(countOf(g.render(chart), screen.rect(), RGB(255, 0, 255)), 1000);

  // frame(chart, true) lays out for the printer, where two heights grow by 3 pixels each: 14 + 20
  // becomes 17 + 23.
  const TGraph::Frame fs = g.frame(chart), fp = g.frame(chart, true);
  EXPECT_EQ(fs.top, 1 + 14 + 20 + 30);
  EXPECT_EQ(fp.top, 1 + 17 + 23 + 30) << "printer fonts are 3 pixels taller";

  // Printer pixels per chart pixel are about 6.82 across and 6.67 down.
  const double sx = 600 / 88.0, sy = 600 / 90.0;
  const double top = 10, left = 20;
  // (20 + 300 + 10) * 6.82 gives a page about 2250 wide, and (10 + 220 + 10) * 6.67 gives 1600
  // tall.
  QImage page(static_cast<int>((left + chart.width() + 10) * sx), static_cast<int>((top + chart.height() + 10) * sy),
              QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    g.Print(p, 600, 600, top, left, chart.width(), chart.height());
  }
  // Print changes the alignment codes while it draws; afterwards they are 0, 2 and 6 again.
  EXPECT_EQ(g.nTLeft, 0);
  EXPECT_EQ(g.nTRight, 2) << "the screen's alignment codes are back";
  EXPECT_EQ(g.nTCent, 6);

  // The pane covers exactly the scaled rectangle.
  const QRect ink = inkBox(page, page.rect(), RGB(255, 255, 255));
  // The top left corner expected is (20 * sx, 10 * sy), about (136, 67).
  EXPECT_NEAR(ink.left(), left * sx, 1.5);
  EXPECT_NEAR(ink.top(), top * sy, 1.5);
  EXPECT_NEAR(ink.right() + 1, (left + chart.width()) * sx, 1.5);
  EXPECT_NEAR(ink.bottom() + 1, (top + chart.height()) * sy, 1.5);
  EXPECT_EQ(countOf(page, page.rect(), RGB(0, 0, 255)), 0) << "no plot fill on paper";
  EXPECT_EQ(countOf(page, page.rect(), RGB(255, 0, 255)), 0) << "no background picture on paper";

  // The red zero line where the printer's layout puts it, scaled: a line of
  // one of the chart's pixels is sy rows thick around its row.
  const int zx = static_cast<int>((left + fp.left - 1) * sx);
  // One chart row of the zero line covers about sy printer rows, so this row, scaled from just
  // above the line, still falls on it.
  const int zy = static_cast<int>((top + std::floor(fp.scale.zero - 1)) * sy);
  EXPECT_TRUE(is(page, zx, zy, RGB(255, 0, 0)));
  // A bar of 80 on paper: its top at the scaled row.
  const int bx = static_cast<int>((left + fp.left + fp.catStep * 2 - fp.depth) * sx) - 20;
  const int barTop = firstRowOf(page, bx, kSerie1);
  // The tolerance of sy + 1 allows for one chart row lost to rounding before scaling.
  EXPECT_NEAR(barTop, (top + fp.scale.zero - 80 * fp.scale.k) * sy, sy + 1);

  // The title: 23 pixels high instead of 20, then scaled.
  auto titleHeight = [](const QImage& img, QRect band, Colour pane) { return inkBox(img, band, pane).height(); };
  // The top band of the screen picture, above where the second title line starts.
  const int onScreen = titleHeight(screen, QRect(2, 2, chart.width() - 4, fs.top - 22 - 3), g.nClrPane);
  const int onPaper = titleHeight(page, QRect(QPoint(static_cast<int>(left * sx) + 2, static_cast<int>(top * sy) + 2),
                                              QPoint(static_cast<int>((left + chart.width()) * sx) - 2,
                                                     static_cast<int>((top + fp.top - 25 - 1) * sy))),
                                  g.nClrPane);
  ASSERT_GT(onScreen, 5);
  // On paper the title should be 23/20 as tall as on screen, times sy, within 12 percent.
  EXPECT_NEAR(onPaper, onScreen * sy * 23 / 20, onScreen * sy * 23 / 20 * 0.12);
}

}  // namespace
}  // namespace zol::test
