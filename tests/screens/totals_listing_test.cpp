// The entry and exit totals driven from their dialog: the work table's sums,
// the listing recorded through a test printer, the sheet read back by xlrd.
#include <QDir>
#include <QFile>

#include <QClipboard>
#include <QPushButton>

#include "chart/tgraph.h"
#include "core/launcher.h"
#include "report/printer.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/totals_listing.h"
#include "test_support.h"

namespace zol {
namespace {

using test::onDialog;
using test::press;
using test::type;

// The listing's pages are recorded under this name, and `line` reads them back from it.
const QString kDoc = "Total Entradas y Salidas del Stock";

class TotalsListing : public test::ListingTest {
 protected:
  // A null `from` skips the from field, so the dialog keeps its empty from date; `to` is always
  // typed. `output` is added to 111 to pick the control. In these tests, 1 records the listing, 2
  // writes TOT_ZOL.XLS, 3 opens the quantity chart and 4 opens the amounts chart.
  void run(const QString& from, const QString& to, int output) {
    onDialog("RANGO_FEC5", [&](TDialog& d) {
      if (!from.isNull()) type(d, 101, from);
      type(d, 102, to);
      press(d, 111 + output);
      press(d, 103);
    });
    // ZOL1364 is called after the handler is queued, since it opens RANGO_FEC5 itself.
    ZOL1364();
  }
  // Returns the texts drawn on the n-th printed line, in draw order, or an empty list if the page
  // was never recorded.
  QStringList line(int page, int n) {
    QStringList out;
    const CallList* p = backend_->page(kDoc, page);
    if (!p) return out;
    const double h = backend_->metricsFor(1).vertRes / 65.0;
    for (const DrawCall& c : p->calls)
      if (c.kind == DrawCall::Kind::Text && c.rect.top() == static_cast<int>(n * h) && !c.text.isEmpty()) out << c.text;
    return out;
  }
  // The sheet's cells as "row,col=value" (1-based), read by xlrd.
  QStringList cells(const std::string& file) {
    // cell_type 0 is xlrd's empty cell, so only cells that hold something are printed. Rows and
    // columns are shifted to count from 1.
    const std::string py =
        "import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
        "for r in range(s.nrows):\n"
        "  for c in range(s.ncols):\n"
        "    v = s.cell_value(r, c)\n"
        "    if s.cell_type(r, c) != 0: print('%d,%d=%s' % (r + 1, c + 1, v))\n";
    std::string out;
    // The script goes inside double quotes on a shell line, hence `escaped`. A nonzero exit fails
    // the check and prints what the script wrote.
    EXPECT_EQ(test::run("/usr/bin/python3 -c \"" + escaped(py) + "\" " + dir_.path() + file, &out), 0) << out;
    return QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
  }
  static std::string escaped(const std::string& s) {
    std::string o;
    for (char ch : s) {
      if (ch == '"' || ch == '\\' || ch == '$') o += '\\';
      o += ch;
    }
    return o;
  }

};

TEST_F(TotalsListing, SumsEntriesAndExitsPerArticleWithinTheRange) {
  addArticle(7, "TORNILLO", 0);
  addArticle(9, "TUERCA", 0);
  // After the date come article, quantity and amount per unit, so 2 × 10 = 20.
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 1), 7, 2, 10);    // 20
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 3), 7, 3, 10);    // 30
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 31), 9, 1, 4);    // the to date counts
  addMovement(Tables::Entries, Date::fromYmd(2024, 4, 1), 9, 100, 1);   // the day after does not
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 5), 11, 0, 0);    // quantity 0: listed, adds nothing
  addMovement(Tables::Exits, Date::fromYmd(2024, 3, 2), 7, 1, 12);
  addMovement(Tables::Exits, Date::fromYmd(2024, 3, 2), 12, 2, 5);      // an article the master lacks
  // March sums: article 7 enters 2 + 3 = 5 units worth 20 + 30 = 50 and exits 1 unit worth 12.
  // Article 9 enters 1 × 4 on the last day, and article 12 exits 2 × 5 = 10. The totals are
  // amounts: 50 + 4 + 0 = 54 entering and 12 + 10 = 22 leaving.
  run("01/03/2024", "31/03/2024", 1);
  ASSERT_EQ(backend_->pageCount(kDoc), 1);
  EXPECT_EQ(line(1, 1), (QStringList{"ZOL1364"}));
  EXPECT_EQ(line(1, 3), (QStringList{"PERIODO: 01/03/2024 AL 31/03/2024", "Hoja   1"}));
  // Each line holds the code in six digits, then the name padded to 40 (8 letters + 32 spaces),
  // then entry and exit quantities and entry and exit amounts, each in a field of 10.
  EXPECT_EQ(line(1, 8), (QStringList{"000007 - TORNILLO" + QString(32, ' '), "      5.00", "      1.00", "     50.00", "     12.00"}));
  EXPECT_EQ(line(1, 9), (QStringList{"000009 - TUERCA" + QString(34, ' '), "      1.00", "      0.00", "      4.00", "      0.00"}));
  // An article missing from the master keeps a blank 40-character name; only its first text is
  // checked.
  EXPECT_EQ(line(1, 10)[0], "000011 - " + QString(40, ' '));
  EXPECT_EQ(line(1, 11), (QStringList{"000012 - " + QString(40, ' '), "      0.00", "      2.00", "      0.00", "     10.00"}));
  EXPECT_EQ(line(1, 13), (QStringList{"*** TOTALES ***", "     54.00", "     22.00"}));
  // The work table and its index are gone once the listing ends.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1364.dbf")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1364.cdx")));
}

TEST_F(TotalsListing, EmptyFromDateStartsAtTheBeginningAndPagesHoldFiftyFive) {
  {
    // The rows are filled through a WorkAreas of their own inside a block, so the table is closed
    // again before the listing opens it.
    WorkAreas wa;
    ASSERT_TRUE(wa.use(WPATH + Tables::Entries));
    for (int i = 1; i <= 56; ++i) {
      wa.cur().appendBlank();
      // The years run 1990 to 2009 (1990 + i % 20), all before the to date, so all 56 articles,
      // numbered 1 to 56, are in range.
      wa.cur().put("fecha", Value(Date::fromYmd(1990 + i % 20, 1, 1)));
      wa.cur().put("articulo", Value(i));
      wa.cur().put("cantidad", Value(1.0));
      wa.cur().put("importe", Value(2.0));
    }
  }
  run(QString(), "31/12/2030", 1);
  ASSERT_EQ(backend_->pageCount(kDoc), 2);
  // An empty from date prints as "Principio".
  EXPECT_EQ(line(1, 3)[0], "PERIODO: Principio AL 31/12/2030");
  EXPECT_EQ(line(1, 62).size(), 5);
  EXPECT_EQ(line(2, 3), (QStringList{"PERIODO: Principio AL 31/12/2030", "Hoja   2"}));
  EXPECT_EQ(line(2, 8)[0].left(6), "000056");
  EXPECT_EQ(line(2, 10), (QStringList{"*** TOTALES ***", "    112.00", "      0.00"}));
}

TEST_F(TotalsListing, SheetStartsAtRowEightAndTotalsFollowOneEmptyRow) {
  addArticle(7, "TORNILLO", 0);
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 1), 7, 2, 10);
  addMovement(Tables::Exits, Date::fromYmd(2024, 3, 2), 7, 1, 12);
  run("01/03/2024", "31/03/2024", 2);
  // There is one launch request: the written sheet handed on.
  ASSERT_EQ(Launcher::instance().requests().size(), 1u);
  const QStringList c = cells("TOT_ZOL.XLS");
  const QString today = QString::fromStdString(Date::today().toText());
  // Cell 1,1 has a non-empty type but an empty value, and numbers come back from xlrd as floats,
  // hence 7.0. The one article sits on row 8 and the totals on row 10, one empty row below.
  EXPECT_EQ(c, (QStringList{"1,1=", "1,6=" + today, "2,1=RESUMEN ENTRADAS Y SALIDAS DE ARTICULOS",
                            "3,1=PERIODO: 01/03/2024 AL 31/03/2024", "5,1=NRO.", "5,2=ARTICULO", "5,3=CANTIDAD",
                            "5,4=CANTIDAD", "5,5=IMPORTE", "5,6=IMPORTE", "6,3=ENTRADAS", "6,4=SALIDAS",
                            "6,5=ENTRADAS", "6,6=SALIDAS", "8,1=7.0", "8,2=TORNILLO" + QString(32, ' '), "8,3=2.0",
                            "8,4=1.0", "8,5=20.0", "8,6=12.0", "10,2=***  TOTALES  ***", "10,5=20.0", "10,6=12.0"}));

  // A range with nothing in it: only the totals, on row 2.
  run("01/01/2000", "31/12/2000", 2);
  // With no article rows the totals move up to row 2, and no header rows are written.
  EXPECT_EQ(cells("TOT_ZOL.XLS"), (QStringList{"2,2=***  TOTALES  ***", "2,5=0.0", "2,6=0.0"}));
}

TEST_F(TotalsListing, ChartsShowTheTotalsAndTheirButtonsRepaintPrintAndCopy) {
  addArticle(7, "TORNILLO", 0);
  addArticle(9, "TUERCA HEXAGONAL DE ACERO", 0);
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 1), 7, 2, 10);
  addMovement(Tables::Exits, Date::fromYmd(2024, 3, 2), 9, 4, 3);
  bool shown = false;
  onDialog("GRAFICA2", [&](TDialog& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "Ingresos y Salidas del Stock - Por Importes");
    auto* chart = qobject_cast<TGraph*>(d.findItem(120));
    ASSERT_NE(chart, nullptr);
    // There is one label per article, "Art." plus its code. The data holds one series per kind:
    // entry amounts {20, 0} and exit amounts {0, 4 × 3 = 12}.
    EXPECT_EQ(chart->aYVals, (std::vector<QString>{"Art.7", "Art.9"}));
    ASSERT_EQ(chart->aData.size(), 2u);
    EXPECT_EQ(chart->aData[0], (std::vector<double>{20, 0}));
    EXPECT_EQ(chart->aData[1], (std::vector<double>{0, 12}));
    // The chart's subtitle uses "Comienzo" for the empty from date, where the listing prints
    // "Principio".
    EXPECT_EQ(chart->cSubTit, "PERIODO Comienzo al 31/03/2024");
    EXPECT_TRUE(chart->lPopUp);
    // Every button changes the picture.
    QImage before = chart->render(chart->size());
    // Each press is compared with the picture before it, so a button that leaves the chart
    // unchanged fails with its id.
    for (int id : {105, 102, 106, 107, 108, 103, 104}) {
      press(d, id);
      QImage after = chart->render(chart->size());
      EXPECT_NE(after, before) << id;
      before = after;
    }
    EXPECT_EQ(chart->nType, 3);
    // Copy: the picture on the clipboard and the message.
    auto copied = test::expectMessage();
    press(d, 110);
    EXPECT_EQ(copied->text, "La imagen ha sido enviada al portapapeles.");
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    // Print: where on the page, then the picture in a modal preview.
    test::onWindow([](QWidget* w) { return w->windowTitle() == "Imprimir" && w->isModal(); },
                   [](QWidget* w) {
                     for (auto* b : w->findChildren<QPushButton*>())
                       if (b->text() == "&Acepta") QTest::mouseClick(b, Qt::LeftButton);
                   },
                   "the position dialog");
    test::onWindow([](QWidget* w) { return w->objectName() == "preview"; }, [](QWidget* w) { w->close(); },
                   "the preview");
    press(d, 109);
    press(d, 101);
  });
  run(QString(), "31/03/2024", 4);
  EXPECT_TRUE(shown);
  // The printed chart is recorded under "Impresion" as a single bitmap call.
  const CallList* page = backend_->page("Impresion", 1);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->calls.size(), 1u);
  const DrawCall& pic = page->calls[0];
  EXPECT_EQ(pic.kind, DrawCall::Kind::Bitmap);
  // 2.5 cm from the top and 3.5 cm from the left of the paper, 14.5 x 11 cm.
  EXPECT_NEAR(pic.rect.top(), 2.5 * 600 / 2.54 - 150, 3);
  EXPECT_NEAR(pic.rect.left(), 3.5 * 600 / 2.54 - 150, 3);
  EXPECT_EQ(pic.rect.width(), static_cast<int>(14.5 * 600 / 2.54));
  EXPECT_EQ(pic.rect.height(), static_cast<int>(11 * 600 / 2.54));
  // No bitmap file is left in the current folder, and the work table is removed on the chart path
  // too.
  EXPECT_FALSE(QFile::exists("TGraph.Bmp"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1364.dbf")));
}

TEST_F(TotalsListing, QuantityChartHasItsOwnTextsAndNoMenu) {
  addArticle(7, "TORNILLO", 0);
  addMovement(Tables::Entries, Date::fromYmd(2024, 3, 1), 7, 2, 10);
  onDialog("GRAFICA2", [&](TDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Cantidad de Artículos Ingresados y Salidos del Stock");
    auto* chart = qobject_cast<TGraph*>(d.findItem(120));
    ASSERT_NE(chart, nullptr);
    // The quantity chart writes its label with a space, "Art 7", and its one series holds the 2
    // units entered.
    EXPECT_EQ(chart->aYVals, (std::vector<QString>{"Art 7"}));
    EXPECT_EQ(chart->aData[0], (std::vector<double>{2}));
    EXPECT_EQ(chart->cTitle, "Cantidad Entradas y Salidas del Stock (Unidades)");
    EXPECT_EQ(chart->cSubTit, "PERIODO 01/03/2024 al 31/03/2024");
    // Here lPopUp is false, so this chart has no menu.
    EXPECT_FALSE(chart->lPopUp);
    EXPECT_EQ(chart->nPenWidth, 5);
    press(d, 101);
  });
  run("01/03/2024", "31/03/2024", 3);
}

}  // namespace
}  // namespace zol
