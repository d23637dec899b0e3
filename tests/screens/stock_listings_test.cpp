// The four stock listings driven from their dialogs: the report recorded
// through a test printer and read back call by call, the sheets written and
// handed to the desktop, and what each leaves open.
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include "core/launcher.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/screen_support.h"
#include "screens/stock_listings.h"

namespace zol {
namespace {

using test::onDialog;
using test::onWindow;
using test::press;

class StockListings : public test::ListingTest {
 protected:
  // Runs `listing` choosing the report; the preview is closed at once.
  // Returns the number of pages recorded under `document`.
  int runReport(void (*listing)(), const char* dialog, const QString& document) {
    // Set only by the preview handler and checked after the listing returns, so a report that
    // never shows its preview fails the test.
    bool previewed = false;
    // The handlers are queued before the listing runs, because the listing opens its dialog
    // itself. The preview hook is queued inside the dialog handler, so it is armed before the
    // dialog's choices start the report.
    onDialog(dialog, [&](TDialog& d) {
      onWindow([](QWidget* w) { return w->objectName() == "preview"; },
               [&](QWidget* w) {
                 previewed = true;
                 w->close();
               },
               "the preview");
      // These presses differ from runSheet's only in the first control, and that difference sends
      // the same dialog to the printed report instead of the sheet.
      press(d, 112);
      press(d, 107);
    });
    listing();
    EXPECT_TRUE(previewed);
    // This is 0 when nothing was recorded under that name, which the cancel test relies on.
    return backend_->pageCount(document);
  }
  // There is no preview hook here. The tests read whether the sheet was handed on from the
  // launcher's requests.
  void runSheet(void (*listing)(), const char* dialog) {
    onDialog(dialog, [&](TDialog& d) {
      press(d, 113);
      press(d, 107);
    });
    listing();
  }
  QStringList texts(const QString& document, int page) {
    const CallList* p = backend_->page(document, page);
    // A page that was never recorded gives an empty list, so the `contains` checks fail instead of
    // dereferencing null.
    return p ? p->texts() : QStringList();
  }

};

TEST_F(StockListings, AlphabeticalReportListsEveryArticleByName) {
  // The arguments are code, name, stock, cost and sale, as the valued case shows: 10000 × 150
  // gives its cost of 1,500,000. Codes are added out of order (3, 1, 2) so that both the name
  // order of the report and the code order it leaves behind are tested.
  addArticle(3, "TORNILLO", 12.5, 1.25, 2);
  addArticle(1, "ARANDELA", 5, 0.1, 0.2);
  addArticle(2, "MARTILLO", 0, 100, 150.5);
  EXPECT_EQ(runReport(ZOL0411, "LIS_SEL1", "Artículos"), 1);
  const QStringList t = texts("Artículos", 1);
  EXPECT_TRUE(t.contains("LISTADO DE ARTICULOS (POR NOMBRE)")) << t.join('|').toStdString();
  EXPECT_TRUE(t.contains("Página:   1"));
  // indexOf gives -1 for a missing name, so requiring a >= 0 and a < m < o checks that all three
  // are present and in name order.
  const qsizetype a = t.indexOf("ARANDELA"), m = t.indexOf("MARTILLO"), o = t.indexOf("TORNILLO");
  EXPECT_TRUE(a >= 0 && a < m && m < o) << t.join('|').toStdString();
  // MARTILLO's sale price 150.5 and TORNILLO's stock 12.5 appear with two decimals.
  EXPECT_TRUE(t.contains("150.50"));
  EXPECT_TRUE(t.contains("12.50"));
  EXPECT_FALSE(t.contains("Fecha: " + QString::fromStdString(Date::today().toText())));
  // Left in code order on the first record.
  WorkArea& art = workAreas().area(Area::Articles);
  ASSERT_TRUE(art.isOpen());
  // The master ends in order 1 on article 1, the lowest code, although TORNILLO was added first.
  EXPECT_EQ(art.order(), 1);
  EXPECT_EQ(art.get("articulo").number(), 1);
}

TEST_F(StockListings, ValuedReportCutsNamesAndTotalsEveryPage) {
  const std::string longName = "ABRAZADERA SINFIN ACERO INOXIDABLE 12 MM";  // 40 characters
  // This guard keeps the cut-to-30 checks meaningful if the literal is edited.
  ASSERT_EQ(longName.size(), 40u);
  addArticle(1, longName, 2, 10, 20);
  // Codes 2 to 100 add 99 one-unit articles with cost 1 and sale 2 each; with the other two
  // articles they need at least two pages.
  for (int i = 2; i <= 100; ++i) addArticle(i, "CLAVO " + std::to_string(1000 + i), 1, 1, 2);
  addArticle(101, "ZAPATA", 10000, 150, 200);  // valued sale 2,000,000: exponent form
  // The valued listing only reopens the master; what else is open stays open.
  ASSERT_TRUE(useTable(Area::Entries, Tables::Entries));
  const int pages = runReport(ZOL0417, "LIS_SEL4", "Stock Valorizado");
  EXPECT_TRUE(workAreas().area(Area::Entries).isOpen());
  ASSERT_GE(pages, 2);
  const QStringList first = texts("Stock Valorizado", 1);
  // The valued listing cuts the name to its first 30 characters; trimming drops any trailing space
  // the cut could leave.
  EXPECT_TRUE(first.contains(QString::fromStdString(longName.substr(0, 30)).trimmed()));
  EXPECT_FALSE(first.contains(QString::fromStdString(longName)));
  const QStringList last = texts("Stock Valorizado", pages);
  EXPECT_TRUE(last.contains("LISTADO DE STOCK VALORIZADO"));
  // The page number is right-aligned in three places, so page 2 gives "Página:   2".
  EXPECT_TRUE(last.contains(QString("Página: %1").arg(pages, 3)));
  // Grand totals: cost 20 + 99 + 1,500,000; sale 40 + 198 + 2,000,000.
  EXPECT_TRUE(last.contains("1.50012E6")) << last.join('|').toStdString();
  EXPECT_TRUE(last.contains("2.00024E6")) << last.join('|').toStdString();
  // Page 1 ends with the running totals of its own lines.
  const qsizetype nails = first.filter("CLAVO ").size();
  ASSERT_GT(nails, 0);
  EXPECT_TRUE(first.contains(QString("%1").arg(20.0 + nails, 9, 'f', 2))) << first.join('|').toStdString();
  EXPECT_TRUE(first.contains(QString("%1").arg(40.0 + 2 * nails, 9, 'f', 2)));

  // The same article whole in the alphabetical listing.
  EXPECT_EQ(runReport(ZOL0411, "LIS_SEL1", "Artículos"), 2);
  EXPECT_TRUE(texts("Artículos", 1).contains(QString::fromStdString(longName)));
}

TEST_F(StockListings, EmptyMasterPrintsOnePageWithZeroTotals) {
  EXPECT_EQ(runReport(ZOL0417, "LIS_SEL4", "Stock Valorizado"), 1);
  const QStringList t = texts("Stock Valorizado", 1);
  // Both totals, cost and sale, print as 0.00 in a field of 9.
  EXPECT_EQ(t.count("     0.00"), 2) << t.join('|').toStdString();
  EXPECT_TRUE(t.contains("Página:   1"));
  EXPECT_EQ(runReport(ZOL0415, "LIS_SEL3", "Artículos"), 1);
  // The public listing of an empty master holds only its header and page texts.
  EXPECT_EQ(texts("Artículos", 1),
            (QStringList{"LISTADO DE ARTICULOS", "Número", "Nombre", "Precio Venta", "Página:   1"}));
}

TEST_F(StockListings, CancelProducesNothingAndLeavesTheAreasAsEachListingSays) {
  addArticle(1, "A", 1);
  // Each case holds a listing with its dialog, the sheet it would write, and whether the master
  // stays open afterwards.
  struct Case {
    void (*listing)();
    const char* dialog;
    const char* file;
    bool masterOpen;
  } cases[] = {{ZOL0411, "LIS_SEL1", "ZOL_ALF.XLS", false},
               {ZOL0412, "LIS_SEL2", "ZOL_NUM.XLS", true},
               {ZOL0415, "LIS_SEL3", "PRE_PUB.XLS", false},
               {ZOL0417, "LIS_SEL4", "ZOL_VAL.XLS", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    // The first control is the same as in runSheet, but the second differs and ends the dialog
    // without output.
    onDialog(c.dialog, [](TDialog& d) {
      press(d, 113);
      press(d, 108);
    });
    c.listing();
    EXPECT_FALSE(QFile::exists(c.file));
    EXPECT_EQ(workAreas().area(Area::Articles).isOpen(), c.masterOpen);
    // The areas are closed each round, so the next listing's effect on the master is seen from a
    // closed start.
    workAreas().closeAll();
  }
  // None of the four listings reached the launcher, and none recorded a report.
  EXPECT_TRUE(Launcher::instance().requests().empty());
  EXPECT_EQ(backend_->pageCount("Artículos"), 0);
}

TEST_F(StockListings, SheetIsWrittenInTheCurrentFolderReplacedByTheNextRunAndOpened) {
  // The articles are added as 2, then 1, so the first-record check below shows the code order.
  addArticle(2, "B", 1, 1, 1);
  addArticle(1, "A", 1, 1, 1);
  runSheet(ZOL0412, "LIS_SEL2");
  const QString file = QDir::current().absoluteFilePath("ZOL_NUM.XLS");
  ASSERT_TRUE(QFile::exists(file));
  // The size is kept to show that the next run rewrote the file: one more article makes it bigger.
  const qint64 before = QFileInfo(file).size();
  ASSERT_EQ(Launcher::instance().requests().size(), 1u);
  EXPECT_EQ(Launcher::instance().requests()[0].path, file.toStdString());
  // ZOL0412 leaves the master open, in code order on its first record.
  WorkArea& a = workAreas().area(Area::Articles);
  ASSERT_TRUE(a.isOpen());
  EXPECT_EQ(a.order(), 1);
  EXPECT_EQ(a.get("articulo").number(), 1);

  // This closes the master that ZOL0412 left open before the third article is added.
  workAreas().closeAll();
  addArticle(3, "C", 1, 1, 1);
  runSheet(ZOL0412, "LIS_SEL2");
  EXPECT_GT(QFileInfo(file).size(), before);
  EXPECT_EQ(Launcher::instance().requests().size(), 2u);

  runSheet(ZOL0411, "LIS_SEL1");
  EXPECT_TRUE(QFile::exists("ZOL_ALF.XLS"));
  EXPECT_FALSE(workAreas().area(Area::Articles).isOpen());
}

TEST_F(StockListings, ASheetThatCannotBeWrittenIsToldAndNotOpened) {
  addArticle(1, "A", 1);
  // A directory with the sheet's name makes the write fail.
  ASSERT_TRUE(QDir::current().mkdir("PRE_PUB.XLS"));  // a folder where the file should go
  // expectMessage captures the next message box: its text and whether it appeared.
  auto seen = test::expectMessage();
  runSheet(ZOL0415, "LIS_SEL3");
  EXPECT_TRUE(seen->seen);
  EXPECT_TRUE(seen->text.startsWith("No se pudo escribir el archivo PRE_PUB.XLS")) << seen->text.toStdString();
  EXPECT_TRUE(Launcher::instance().requests().empty());
}

}  // namespace
}  // namespace zol
