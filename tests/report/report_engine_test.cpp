// The column report engine on a small table, recorded through the test
// printer: cell texts, the layout's widths and rows, page breaks, running
// totals, the landscape turn, the too-wide question, cancel, nesting.
#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <cmath>
#include <map>

#include "report/report.h"
#include "report_test_support.h"
#include "store/work_area.h"
#include "test_support.h"
#include "ui/dialog.h"
#include "ui/resources.h"

namespace zol {
namespace {

using test::boxText;
using test::onNextModal;

TEST(CellText, NumbersDatesAndTextAsCellsShowThem) {
  struct Case {
    Value v;
    std::string picture;
    int decimals;
    QString text;
  } cases[] = {
      {12.5, "", 2, "12.50"},
      {12.0, "", 0, "12"},
      {-3.25, "", 2, "-3.25"},
      {1.5, "", -1, "1.5"},
      {0.0, "999999.99", -1, "     0.00"},
      {104262.3, "999999.99", -1, "104262.30"},
      // Too large for the mask: mantissa and exponent in the mask's width.
      {1234567.89, "999999.99", -1, "1.23457E6"},
      {12345678901.0, "999999.99", -1, "1.2346E10"},
      {-1234567.89, "999999.99", -1, "-1.2346E6"},
      {9999999.999, "999999.99", -1, "1.00000E7"},  // the mantissa rounds up to 10
      // Binary noise of a product or a sum does not decide a half cent.
      {0.05 * 0.70, "999999.99", -1, "     0.04"},
      {0.035 + 0.165 + 0.575, "999999.99", -1, "     0.78"},
      {0.1 + 0.2, "", -1, "0.3"},
      {Value(Date::fromYmd(2024, 3, 5)), "", -1, "05/03/2024"},
      {Value(std::string("CA\xD1O  ")), "", -1, QString::fromUtf8("CAÑO  ")},
      {Value(true), "", -1, ".T."},
      {Value(), "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(CVALTOSTR(c.v, c.picture, c.decimals), c.text);
  }
}

TEST(ReportDefinition, DefinitionsNestAndColumnsGoToTheInnermost) {
  setPrinterBackend(std::make_unique<RecordingBackend>(QStringList{"Prueba"}));
  auto outer = RPTBEGIN({.name = "fuera"});
  auto inner = RPTBEGIN({.name = "dentro"});
  RPTADDCOLUMN({.titles = {"b"}, .data = {{[] { return Value(std::string("x")); }}}});
  EXPECT_EQ(RPTEND(), inner);
  RPTADDCOLUMN({.titles = {"a1"}, .data = {{[] { return Value(1.0); }}}});
  RPTADDCOLUMN({.titles = {"a2"}});
  EXPECT_EQ(RPTEND(), outer);
  ASSERT_EQ(inner->aColumns.size(), 1u);
  ASSERT_EQ(outer->aColumns.size(), 2u);
  EXPECT_EQ(inner->aColumns[0]->nPad, 1);  // text: left
  EXPECT_EQ(outer->aColumns[0]->nPad, 2);  // number: right
  EXPECT_TRUE(outer->lCreated);
  outer->oDevice->End();
  inner->oDevice->End();
  setPrinterBackend(nullptr);
}

class ReportEngine : public test::WithRecordingPrinter {
 protected:
  void SetUp() override {
    WithRecordingPrinter::SetUp();
    ASSERT_TRUE(wa_.create(dir_ / "items.dbf", {{"NAME", 'C', 40, 0}, {"QTY", 'N', 9, 2}, {"AMOUNT", 'N', 12, 2}}));
    ASSERT_TRUE(wa_.use(dir_ / "items.dbf"));
  }
  void TearDown() override {
    wa_.closeAll();
    WithRecordingPrinter::TearDown();
  }
  WorkArea& area() { return wa_.cur(); }
  void add(const std::string& name, double qty, double amount = 0) {
    area().appendBlank();
    area().put("NAME", Value(name));
    area().put("QTY", Value(qty));
    area().put("AMOUNT", Value(amount));
  }

  // A report over the table: a name column and a quantity column, the
  // quantity totalled when asked.
  std::shared_ptr<TReport> define(const QString& name, bool total = false, std::vector<RptLine> header = {RptLine()}) {
    WorkArea& a = area();
    a.goTop();
    RPTBEGIN({.title = {"TITULO"}, .header = std::move(header), .footer = {"Pie"}, .preview = true, .name = name});
    RPTADDCOLUMN({.titles = {"Nombre"}, .data = {{[&a] { return Value(a.getString(1)); }}}});
    RPTADDCOLUMN({.titles = {"Stock"}, .data = {{[&a] { return Value(a.getNumber(2)); }, 2}}, .total = total});
    return RPTEND();
  }

  // Runs the report from the table's top; the preview is closed as soon as
  // it shows. True when it showed.
  bool run(TReport& r, RptEvents events = {}) {
    bool shown = false;
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "preview" && w->isVisible()) {
          shown = true;
          w->close();
        }
    });
    timer->start();
    area().goTop();
    r.Activate(area(), std::move(events));
    QApplication::processEvents();
    delete timer;
    return shown;
  }

  // The texts of a page by row (top y), left to right.
  std::map<int, QStringList> rows(const QString& doc, int page) {
    std::map<int, std::vector<std::pair<int, QString>>> byRow;
    if (const CallList* p = backend_->page(doc, page))
      for (const DrawCall& c : p->calls)
        if (c.kind == DrawCall::Kind::Text) byRow[c.rect.top()].push_back({c.rect.left(), c.text});
    std::map<int, QStringList> out;
    for (auto& [y, cells] : byRow) {
      std::sort(cells.begin(), cells.end());
      for (auto& cell : cells) out[y] << cell.second;
    }
    return out;
  }
  const DrawCall* text(const QString& doc, int page, const QString& t) {
    if (const CallList* p = backend_->page(doc, page))
      for (const DrawCall& c : p->calls)
        if (c.kind == DrawCall::Kind::Text && c.text == t) return &c;
    return nullptr;
  }
  int lines(const QString& doc, int page) {
    int n = 0;
    if (const CallList* p = backend_->page(doc, page))
      for (const DrawCall& c : p->calls) n += c.kind == DrawCall::Kind::Line;
    return n;
  }

  test::TempDir dir_;
  WorkAreas wa_;
};

TEST_F(ReportEngine, AnEmptyTablePrintsOnePageWithTitlesRulesTotalsAndFooter) {
  auto r = define("vacio", true, {RptLine(), RptLine("Fecha: hoy")});
  ASSERT_TRUE(run(*r));
  ASSERT_EQ(backend_->pageCount("vacio"), 1);
  const QStringList all = backend_->page("vacio", 1)->texts();
  EXPECT_EQ(all, (QStringList{"TITULO", "Nombre", "Stock", "0.00", "Pie"}));
  // Rules above and below the titles and above the totals: double, column by column.
  EXPECT_EQ(lines("vacio", 1), 3 * 2 * 2);
  // The header's first line is empty, so the header takes no room at all.
  EXPECT_EQ(text("vacio", 1, "TITULO")->rect.top(), static_cast<int>(r->nTopMargin));
  const DrawCall* total = text("vacio", 1, "0.00");
  EXPECT_EQ(total->align, 1);
  EXPECT_TRUE(total->clipped);
  EXPECT_EQ(total->rect.width(), static_cast<int>(r->aColumns[1]->nWidth));
  // The footer sits on the bottom margin.
  const DrawCall* foot = text("vacio", 1, "Pie");
  EXPECT_EQ(foot->rect.top(), static_cast<int>(r->nHeight - r->nDnMargin - r->fontHeight(1)));
}

TEST_F(ReportEngine, RulesOfEachKindAreDrawnColumnByColumn) {
  add("UNO", 1);
  struct Case {
    int up, down, total;
    int lines;         // on the page, two columns
    double firstRow;   // of the data, in rule heights past the titles' start and their line
  } cases[] = {{2, 2, 2, 12, 2}, {1, 1, 1, 6, 2}, {0, 0, 0, 0, 0}, {1, 2, 0, 6, 2}};
  int n = 0;
  for (const Case& c : cases) {
    const QString doc = QString("reglas %1").arg(++n);
    SCOPED_TRACE(doc.toStdString());
    auto r = define(doc, true);
    r->nTitleUpLine = c.up;
    r->nTitleDnLine = c.down;
    r->nTotalLine = c.total;
    ASSERT_TRUE(run(*r));
    EXPECT_EQ(lines(doc, 1), c.lines);
    const double r1 = std::floor(r->ruleHeight());
    const double ruleRoom = (c.up == 2 ? r->ruleHeight() : c.up == 1 ? r1 : 0) +
                            (c.down == 2 ? r->ruleHeight() : c.down == 1 ? r1 : 0);
    EXPECT_EQ(text(doc, 1, "UNO")->rect.top(), static_cast<int>(r->nTitleRow + r->fontHeight(1) + ruleRoom));
    // Each rule spans its column only: gaps of one separator between columns.
    if (const CallList* p = backend_->page(doc, 1)) {
      for (const DrawCall& l : p->calls) {
        if (l.kind != DrawCall::Kind::Line) continue;
        const size_t col = l.line.x1() == static_cast<int>(r->aCols[0]) ? 0 : 1;
        EXPECT_EQ(l.line.x1(), static_cast<int>(r->aCols[col]));
        EXPECT_EQ(l.line.x2(), static_cast<int>(r->aCols[col] + r->aColumns[col]->nWidth));
      }
    }
  }
}

TEST_F(ReportEngine, ColumnWidthFollowsTheFirstRecordAndLaterValuesAreClipped) {
  add("UNO", 12345);
  add("DOS", 123456);
  auto r = define("anchos");
  ASSERT_TRUE(run(*r));
  const double b8 = r->textWidth("BBBBBBBB", 1);
  EXPECT_DOUBLE_EQ(r->aColumns[1]->nWidth, b8);  // "12345.00" is 8 characters, longer than "Stock"
  EXPECT_DOUBLE_EQ(r->aColumns[0]->nWidth, r->textWidth(QString(40, 'B'), 1));  // the whole field
  const DrawCall* wide = text("anchos", 1, "123456.00");
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(wide->clipped);
  EXPECT_EQ(wide->align, 1);
  EXPECT_EQ(wide->rect.width(), static_cast<int>(b8));
  // Columns are centred on the page, the separator one "B" wide.
  EXPECT_DOUBLE_EQ(r->nSeparator, r->textWidth("B", 1));
  EXPECT_DOUBLE_EQ(r->aCols[1], r->aCols[0] + r->aColumns[0]->nWidth + r->nSeparator);
  EXPECT_NEAR(r->aCols[0] - r->nLeftMargin, r->nWidth - r->nRightMargin - (r->aCols[1] + b8), 2);
}

TEST_F(ReportEngine, ALineReachingTheBottomRowExactlyGoesToTheNextPage) {
  for (int i = 0; i < 200; ++i) add("ARTICULO " + std::to_string(i), i);
  auto r = define("exacto");
  area().goTop();
  r->Stabilize();
  ASSERT_TRUE(r->lStable);
  const double L = r->nStdLineHeight;
  const double firstRow = r->nTitleRow + r->ruleHeight() + r->fontHeight(1) + r->ruleHeight();
  // Move the bottom margin so that a whole number of lines ends exactly on the bottom row.
  const double room = r->nBottomRow - firstRow;
  const int fit = static_cast<int>(std::floor(room / L));
  r->nDnMargin += room - fit * L;
  ASSERT_TRUE(run(*r));
  ASSERT_DOUBLE_EQ(r->nBottomRow - firstRow, fit * L);
  auto page1 = rows("exacto", 1);
  // Title, column titles and footer rows, plus the lines that fit strictly above the bottom row.
  EXPECT_EQ(static_cast<int>(page1.size()) - 3, fit - 1);
  EXPECT_EQ(rows("exacto", 2).begin()->second.front(), "TITULO");
  EXPECT_TRUE(text("exacto", 2, QString("ARTICULO %1").arg(fit - 1)) != nullptr);
}

TEST_F(ReportEngine, EveryPageShowsTheRunningTotalAndTheLastTheGrandTotal) {
  double sum = 0;
  for (int i = 1; i <= 150; ++i) add("A" + std::to_string(i), i), sum += i;
  auto r = define("totales", true);
  r->cPageTotal = "Suma y sigue";
  r->cGrandTotal = "Total general";
  ASSERT_TRUE(run(*r));
  const int pages = backend_->pageCount("totales");
  ASSERT_GE(pages, 3);
  double running = 0;
  int counted = 1;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    // The quantities drawn on this page, then the total row right after them.
    for (; counted <= 150 && text("totales", p, QString("A%1").arg(counted)); ++counted) running += counted;
    const QString label = p == pages ? "Total general" : "Suma y sigue";
    const DrawCall* l = text("totales", p, label);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->opaque);
    EXPECT_NE(text("totales", p, QString::fromStdString(std::to_string(static_cast<int>(running))) + ".00"), nullptr)
        << rows("totales", p).rbegin()->second.join('|').toStdString();
  }
  EXPECT_EQ(counted, 151);
  EXPECT_DOUBLE_EQ(r->aColumns[1]->nTotal, sum);
}

TEST_F(ReportEngine, AReportTooWideForPortraitTurnsLandscapeAndTheNextStartsPortrait) {
  WorkArea& a = area();
  add("X", 1);
  auto wide = [&](const QString& name, int columns) {
    a.goTop();
    RPTBEGIN({.preview = true, .name = name});
    for (int i = 0; i < columns; ++i)
      RPTADDCOLUMN({.titles = {"Nombre"}, .data = {{[&a] { return Value(a.getString(1)); }}}});
    return RPTEND();
  };
  auto r = wide("apaisado", 3);  // 120 "B": wider than portrait, narrower than landscape
  ASSERT_TRUE(run(*r));
  EXPECT_EQ(backend_->pageCount("apaisado"), 1);
  EXPECT_EQ(r->nWidth, backend_->metricsFor(2).horzRes);
  EXPECT_EQ(backend_->orientation(), 1);  // given back when the preview closed
  auto next = define("vertical");
  ASSERT_TRUE(run(*next));
  EXPECT_EQ(next->nWidth, backend_->metricsFor(1).horzRes);

  // Too wide even in landscape: the question; "No" prints nothing.
  QString asked;
  onNextModal([&](QWidget* w) {
    asked = boxText(w);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  auto tooWide = wide("ancho", 5);
  EXPECT_FALSE(run(*tooWide));
  EXPECT_EQ(asked, Resources::use("prev32") ? Resources::string(5) : QString());
  EXPECT_FALSE(asked.isEmpty());
  EXPECT_EQ(backend_->pageCount("ancho"), 0);
  Resources::use("ZOL0000");

  // "Yes" prints it cut to the page.
  onNextModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
  auto cut = wide("recortado", 5);
  EXPECT_TRUE(run(*cut));
  EXPECT_EQ(backend_->pageCount("recortado"), 1);
  EXPECT_EQ(cut->nRptWidth, cut->nWidth);
}

TEST_F(ReportEngine, CancelPreviewsThePagesSoFarTheLastWithTotalsAndFooter) {
  for (int i = 0; i < 20000; ++i) add("N" + std::to_string(i), 1);
  auto r = define("cancelado", true);
  // The user clicks Cancel in the progress window while the second page is recorded.
  RptEvents ev;
  bool clicked = false;
  ev.onPageStart = [&] {
    if (r->nPage != 2 || clicked) return;
    clicked = true;
    QTimer::singleShot(0, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TDialog*>(w); d && d->templateName() == "PREVIEW_PROC")
          QTest::mouseClick(qobject_cast<QAbstractButton*>(d->findItem(2)), Qt::LeftButton);
    });
  };
  ASSERT_TRUE(run(*r, ev));
  EXPECT_TRUE(r->lBreak);
  const int pages = backend_->pageCount("cancelado");
  ASSERT_GE(pages, 2);
  EXPECT_LT(pages, 100);  // far from the ~300 pages of the whole table
  const QStringList last = backend_->page("cancelado", pages)->texts();
  EXPECT_EQ(last.back(), "Pie");
  EXPECT_EQ(last[last.size() - 2], QString::number(r->aColumns[1]->nTotal, 'f', 2));
  EXPECT_GT(r->aColumns[1]->nTotal, 0);
}

TEST_F(ReportEngine, ProgressWindowIsTitledByTheReportAndCountsPages) {
  for (int i = 0; i < 300; ++i) add("P", 1);
  auto r = define("Informe de prueba");
  QString title, shown;
  RptEvents ev;
  ev.onPageStart = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<TDialog*>(w); d && d->templateName() == "PREVIEW_PROC" && d->isVisible()) {
        title = d->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(d->findItem(101))) shown = l->text();
      }
  };
  ASSERT_TRUE(run(*r, ev));
  EXPECT_EQ(title, "Informe de prueba");
  EXPECT_EQ(shown, QString::number(r->nPage));
}

TEST_F(ReportEngine, WithoutColumnsOrPrinterNothingPrints) {
  RPTBEGIN({.preview = true, .name = "sin columnas"});
  auto empty = RPTEND();
  EXPECT_FALSE(empty->lCreated);
  EXPECT_FALSE(run(*empty));
  EXPECT_EQ(backend_->pageCount("sin columnas"), 0);

  install({});
  QString said;
  onNextModal([&](QWidget* w) {
    said = boxText(w);
    test::closeBox(w);
  });
  auto r = define("sin impresora");
  EXPECT_FALSE(r->lCreated);
  EXPECT_FALSE(run(*r));
  EXPECT_TRUE(said.startsWith("There are no printers installed!"));
}

TEST_F(ReportEngine, NarrowFaceIsNarrower) {
  add("X", 1);
  RPTBEGIN({.fonts = {RptFont{"Arial", 10}, RptFont{"Arial Narrow", 10}}, .preview = true, .name = "fuentes"});
  RPTADDCOLUMN({.titles = {"x"}});
  auto r = RPTEND();
  const QString sample = "LISTADO DE STOCK VALORIZADO 1234567890";
  EXPECT_LT(r->textWidth(sample, 2), 0.9 * r->textWidth(sample, 1));
  EXPECT_TRUE(QFontInfo(r->font(2)).family().contains("Narrow")) << QFontInfo(r->font(2)).family().toStdString();
  // Ten points are a cell of 83 pixels at 600 dpi whatever the face.
  EXPECT_EQ(r->fontHeight(1), 83);
  EXPECT_EQ(r->fontHeight(2), 83);
  EXPECT_NEAR(r->ruleHeight(), 83.33, 0.01);
  r->oDevice->End();
}

}  // namespace
}  // namespace zol
