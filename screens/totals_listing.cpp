#include "screens/totals_listing.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "browse/wbrowse.h"
#include "chart/tgraph.h"
#include "core/numtext.h"
#include "report/printer.h"
#include "screens/listing.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"

namespace zol {

namespace {

// Shared by the report's page head and the sheet's second row.
constexpr const char* kTitle = "RESUMEN ENTRADAS Y SALIDAS DE ARTICULOS";

// The totals are wider than the ten characters the listing prints them in,
// so a total of ten million or more is kept (the sheet shows it) instead of
// failing the run.
const Structure& workStructure() {
  static const Structure s{{"articulo", 'N', 6, 0},  {"nom_art", 'C', 40, 0}, {"can_ent", 'N', 15, 2},
                           {"imp_ent", 'N', 15, 2},  {"can_sal", 'N', 15, 2}, {"imp_sal", 'N', 15, 2},
                           {"marca", 'N', 1, 0}};
  return s;
}

// The work table's fields, looked up once.
struct TotalFields {
  int code, name, qtyIn, amountIn, qtyOut, amountOut;
  explicit TotalFields(WorkArea& w)
      : code(w.fieldPos("articulo")), name(w.fieldPos("nom_art")), qtyIn(w.fieldPos("can_ent")),
        amountIn(w.fieldPos("imp_ent")), qtyOut(w.fieldPos("can_sal")), amountOut(w.fieldPos("imp_sal")) {}
};

// The area the WorkTable opens its table in; every output reads from here.
WorkArea& work() { return workAreas().area(Area::WorkTable); }

}  // namespace

void ZOL1364L(Date from, Date to) {
  WorkArea& w = work();
  const TotalFields f(w);
  // A 95-unit grid in Verdana. An empty from date prints as "Principio" in the period.
  PageGrid grid("Total Entradas y Salidas del Stock", "verdana", 9, 95,
                {.code = "ZOL1364",
                 .codeX = 85,
                 .title = kTitle,
                 .titleX = 28,
                 .period = periodText(from, to, "Principio"),
                 .boxRight = 95,
                 .boxTop = 4.5,
                 .boxBottom = 7,
                 .line5 = {{22, "ARTICULO"}, {52, "CANTIDAD"}, {63, "CANTIDAD"}, {74, "IMPORTE"}, {85, "IMPORTE"}},
                 .line6 = {{52, "ENTRADAS"}, {63, "SALIDAS"}, {74, "ENTRADAS"}, {85, "SALIDAS"}},
                 .firstLine = 8});
  if (!grid.ok()) return;
  double totalIn = 0, totalOut = 0;
  // Order 1 is the table's only tag, on "articulo", so articles come by code. goTop makes every
  // record listed, wherever the area stood.
  w.setOrder(1);
  w.goTop();
  grid.start();
  for (; !w.eof(); w.skip(1)) {
    grid.breakAfter(62);
    grid.text(1, codeAndName(w.getNumber(f.code), w.getString(f.name)));
    // The values end at 61, 72, 83 and 94 units, in the order quantity in, quantity out, amount
    // in, amount out, under headings at 52 to 85.
    grid.text(61, amountText(w.getNumber(f.qtyIn)), true);
    grid.text(72, amountText(w.getNumber(f.qtyOut)), true);
    grid.text(83, amountText(w.getNumber(f.amountIn)), true);
    grid.text(94, amountText(w.getNumber(f.amountOut)), true);
    // Only the amounts are totalled; the quantity columns have no total.
    totalIn += w.getNumber(f.amountIn);
    totalOut += w.getNumber(f.amountOut);
    grid.newLine();
  }
  // A blank line, then the two amount totals under their columns.
  grid.newLine();
  grid.text(57, "*** TOTALES ***");
  grid.text(83, amountText(totalIn), true);
  grid.text(94, amountText(totalOut), true);
  grid.finish();
}

// Unlike the report, the sheet's period uses periodText's default, so an empty from date shows
// blanks and slashes rather than "Principio".
void ZOL1364XLS(Date from, Date to) {
  WorkArea& w = work();
  const TotalFields f(w);
  writeListingSheet({"TOT_ZOL.XLS", RGB(255, 0, 0)}, [&](TFileXLS& xls, int amount) {
    const XlsAttr money{.format = amount};
    columnWidths(xls, {7, 45, 12, 12, 12, 12});
    double totalIn = 0, totalOut = 0;
    // Details start at row 8 and the head is written with the first record. An empty table gives
    // only the totals, at row 2.
    SheetRows rows(8, [&] {
      xls.string(1, 1, "");
      xls.string(1, 6, Date::today().toText());
      xls.string(2, 1, kTitle);
      xls.string(3, 1, periodText(from, to).toStdString());
      int h = 1;
      for (const char* t : {"NRO.", "ARTICULO", "CANTIDAD", "CANTIDAD", "IMPORTE", "IMPORTE"}) xls.string(5, h++, t);
      h = 3;
      for (const char* t : {"ENTRADAS", "SALIDAS", "ENTRADAS", "SALIDAS"}) xls.string(6, h++, t);
    });
    // The same order and walk as the report, so the sheet and the report list the articles alike.
    w.setOrder(1);
    for (w.goTop(); !w.eof(); w.skip(1)) {
      const int row = rows.next();
      xls.number(row, 1, w.getNumber(f.code));
      xls.string(row, 2, w.getString(f.name));
      xls.number(row, 3, w.getNumber(f.qtyIn), money);
      xls.number(row, 4, w.getNumber(f.qtyOut), money);
      xls.number(row, 5, w.getNumber(f.amountIn), money);
      xls.number(row, 6, w.getNumber(f.amountOut), money);
      totalIn += w.getNumber(f.amountIn);
      totalOut += w.getNumber(f.amountOut);
    }
    // One row left empty, then the totals.
    xls.string(rows.end() + 1, 2, "***  TOTALES  ***");
    xls.number(rows.end() + 1, 5, totalIn, money);
    xls.number(rows.end() + 1, 6, totalOut, money);
  });
}

void ZOL1364() {
  WorkAreas& wa = workAreas();
  // Closing first means the table and the areas opened below start fresh.
  wa.closeAll();
  // Declared before anything can fail, so its destructor closes and deletes the table on every way
  // out, after the final closeAll.
  WorkTable table("tmp1364", workStructure(), {{"TMP1364", "articulo"}});
  // Any failed open closes the areas and returns without asking.
  if (!table.ok() || !useTable(Area::Entries, Tables::Entries, 1) || !useTable(Area::Exits, Tables::Exits, 1) ||
      !useTable(Area::Articles, Tables::Articles, 1)) {
    wa.closeAll();
    return;
  }
  // The from date starts empty, so by default the range starts at the first movement; the to date
  // is today.
  Date from, to = Date::today();
  int choice = 1;
  // Four outputs: radio buttons 112 to 115 map to choices 1 to 4.
  if (askDateRange("RANGO_FEC5", from, to, choice, 4)) {
    // Entries are totalled first, then exits, into the same table with one shared name cache. An
    // article in both gets a single record: with entries of 5 units for 50 and an exit of 2 units
    // for 30, it holds can_ent 5, imp_ent 50, can_sal 2, imp_sal 30.
    underWaitWindow("Generando Archivo...", RGB(0, 0, 255), [&] {
      ArticleNames names(wa.area(Area::Articles));
      totalMovements(wa.area(Area::Entries), table.area(), from, to, "can_ent", "imp_ent", names);
      totalMovements(wa.area(Area::Exits), table.area(), from, to, "can_sal", "imp_sal", names);
    });
    switch (choice) {
      // Only the report runs under a wait window here; the sheet shows its own, and the charts are
      // dialogs.
      case 1: underWaitWindow("Generando Listado...", RGB(0, 0, 255), [&] { ZOL1364L(from, to); }); break;
      case 2: ZOL1364XLS(from, to); break;
      case 3: ZOL1364G(from, to); break;
      case 4: ZOL1364I(from, to); break;
    }
    SysRefresh();
  }
  wa.closeAll();
}

namespace {

// How the two charts differ.
struct ChartKind {
  const char* dialogTitle;
  const char* labelPrefix;
  // Picks the work table's imp fields when true, the can fields when false; the chart values and
  // the browse's two value columns come from the same pair.
  bool amounts;  // amounts, else quantities
  const char* title;
  // The quantities chart has none, so its subtitle shows the from date's own text even when that
  // date is empty.
  const char* noFrom;  // the subtitle's empty from date
  const char* axisTitle;
  const char* series1;
  Colour colour1;
  const char* series2;
  Colour colour2;
  bool popUp;
  int penWidth;
  Colour pane;
  const char* valueHead1;
  const char* valueHead2;
  Colour headColour;
  // Only the quantities chart sets the browse's focus colours.
  bool greenSelection;
};

const ChartKind kQuantities{"Cantidad de Artículos Ingresados y Salidos del Stock",
                            "Art ",
                            false,
                            "Cantidad Entradas y Salidas del Stock (Unidades)",
                            "",
                            "Cantidad Articulos (Unidades)",
                            "Cantidad Ingresada",
                            RGB(0, 128, 0),
                            "Cantidad Salida",
                            RGB(128, 0, 0),
                            false,
                            5,
                            RGB(249, 255, 249),
                            "Entradas",
                            "Salidas",
                            RGB(0, 0, 255),
                            true};
const ChartKind kAmounts{"Ingresos y Salidas del Stock - Por Importes",
                         "Art.",
                         true,
                         "Cantidad Ingresos y Salidas del Stock (En $)",
                         "Comienzo",
                         "$ Pesos",
                         "$ Compras",
                         RGB(0, 255, 0),
                         "$ Ventas",
                         RGB(128, 128, 255),
                         true,
                         3,
                         RGB(255, 255, 255),
                         "$ Compras",
                         "$ Ventas",
                         RGB(128, 0, 128),
                         false};

// The code is formatted without decimals and stripped of padding, so the label is the prefix
// directly followed by the digits.
QString trimmedNumber(double v, int width) { return QString::fromStdString(str(v, width, 0)).trimmed(); }

void showChart(const ChartKind& k, Date from, Date to) {
  WorkArea& w = work();
  const TotalFields f(w);
  // The same pair of positions feeds both the chart series and the browse columns.
  const int in = k.amounts ? f.amountIn : f.qtyIn, out = k.amounts ? f.amountOut : f.qtyOut;
  std::vector<double> entries, exits;
  std::vector<QString> labels;
  w.setOrder(1);
  // One label and two values per work record, in code order, so series position matches label
  // position.
  for (w.goTop(); !w.eof(); w.skip(1)) {
    labels.push_back(k.labelPrefix + trimmedNumber(w.getNumber(f.code), 5));
    entries.push_back(w.getNumber(in));
    exits.push_back(w.getNumber(out));
  }
  // The walk leaves the area at its end, and the browse shares this area, so it is put back on the
  // first record.
  w.goTop();

  TDialog dlg("GRAFICA2", &OFONTBRW);
  dlg.setWindowTitle(k.dialogTitle);
  // The chart takes the place of control 120 in the GRAFICA2 template.
  TGraph& chart = *TGraph::ReDefine(dlg, 120);
  chart.lLegends = chart.l3D = chart.lxVal = chart.lyVal = chart.lxGrid = chart.lyGrid = true;
  chart.lDotted = chart.lTitle = chart.lcTitle = chart.lBorders = chart.lBordLeg = chart.lViewVal = true;
  chart.lSelView = chart.lSelBack = true;
  chart.lDegrade = false;
  chart.lPopUp = k.popUp;
  chart.cPicture = "999,999,999";
  chart.nType = 1;
  chart.nXRanges = 25;
  chart.nBarD = 15;
  chart.nBarSep = 1;
  chart.nPenWidth = k.penWidth;
  chart.nClrBack = RGB(255, 255, 255);
  chart.nClrGrid = RGB(0, 0, 128);
  chart.nClrPane = k.pane;
  chart.nTRight = 2;
  chart.nValues = 1;
  chart.nLanguage = 2;
  chart.cTitle = k.title;
  const QString start = from.isEmpty() && *k.noFrom ? QString(k.noFrom) : QString::fromStdString(from.toText());
  chart.cSubTit = "PERIODO " + start + " al " + QString::fromStdString(to.toText());
  chart.cTitX = k.axisTitle;
  chart.cTitY = "Artículos";
  chart.aYVals = labels;
  chart.AddSerie(entries, k.series1, k.colour1);
  chart.AddSerie(exits, k.series2, k.colour2);
  // The chart's own print request goes through the same placement dialog as the Printer button.
  chart.onPrint = [&chart] { GETPRTCOORS(chart); };

  // Control 181 becomes a browse over the work area. bLine reads the current record, with the name
  // cut to 20 characters and the values 10 wide with 2 decimals.
  TWBrowse& grid = *TWBrowse::redefine(dlg, 181, &w);
  grid.bLine = [&w, f, in, out] {
    return Cells{QString::fromStdString(str(w.getNumber(f.code), 5, 0)),
                 Cell::text1252(w.getString(f.name).substr(0, 20)),
                 QString::fromStdString(str(w.getNumber(in), 10, 2)),
                 QString::fromStdString(str(w.getNumber(out), 10, 2))};
  };
  grid.aHeaders = {"Art.", "Nombre", k.valueHead1, k.valueHead2};
  grid.aJustify = {Justify::Right, Justify::Left, Justify::Right, Justify::Right};
  const TFont gridFont("Calibri", 11);
  grid.setFont(gridFont.font());
  gridBasics(grid);
  headerColours(grid, k.headColour, RGB(255, 255, 255), k.headColour, RGB(255, 255, 255));
  grid.nClrPane = parityPane(w, RGB(192, 192, 192), RGB(255, 255, 255));
  if (k.greenSelection) {
    grid.nClrBackFocus = RGB(123, 244, 37);
    grid.nClrForeFocus = RGB(0, 0, 255);
  }

  // Wraps a change to the chart so that every button both applies it and repaints.
  auto redraw = [&chart](auto change) {
    return [&chart, change] {
      change(chart);
      chart.Refresh();
    };
  };
  dlg.btnBmp(101, "Quit16x16", [&] { dlg.end(); }).tooltip("Salida");
  dlg.btnBmp(102, "Bars", redraw([](TGraph& c) { c.nType = 1; })).tooltip("Barras");
  dlg.btnBmp(103, "Lines", redraw([](TGraph& c) { c.nType = 2; })).tooltip("Líneas");
  dlg.btnBmp(104, "Points", redraw([](TGraph& c) { c.nType = 3; })).tooltip("Puntos");
  dlg.btnBmp(105, "Pie", redraw([](TGraph& c) { c.nType = 4; })).tooltip("Torta");
  // The 3D and grid buttons toggle, so each press flips the setting back and forth.
  dlg.btnBmp(106, "3D", redraw([](TGraph& c) { c.l3D = !c.l3D; })).tooltip("Vista en 3D");
  dlg.btnBmp(107, "Xgrid", redraw([](TGraph& c) { c.lxGrid = !c.lxGrid; })).tooltip("Rejilla Horizontal");
  dlg.btnBmp(108, "Ygrid", redraw([](TGraph& c) { c.lyGrid = !c.lyGrid; })).tooltip("Rejilla Vertical");
  dlg.btnBmp(109, "Printer", [&chart] { GETPRTCOORS(chart); }).tooltip("Imprimir");
  dlg.btnBmp(110, "Copy", [&chart] { chart.Copy2ClipBoard(); }).tooltip("Copiar al Portapapeles");
  dlg.onInit([&dlg] {
    // Without a window manager "maximised" means nothing; fill the screen anyway.
    if (QScreen* screen = QGuiApplication::primaryScreen()) dlg.setGeometry(screen->availableGeometry());
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
  });
  dlg.activate(false);
  chart.End();
}

}  // namespace

void ZOL1364G(Date from, Date to) { showChart(kQuantities, from, to); }
void ZOL1364I(Date from, Date to) { showChart(kAmounts, from, to); }

// Asks for the placement in centimetres, prefilled with top 2.5, left 3.5, height 11 and width
// 14.5. Only the accept button prints; cancel or closing the window does not.
void GETPRTCOORS(TGraph& chart) {
  double top = 2.5, left = 3.5, height = 11, width = 14.5;
  bool accepted = false;
  {
    TDialog dlg{TDialog::Blank{}};
    dlg.setWindowTitle("Imprimir");
    QFont font = TFont("MS Sans Serif", 10, true).font();
    font.setPointSize(10);
    dlg.setFont(font);
    auto* form = new QFormLayout;
    int id = 101;
    for (const char* label : {"Superior", "Izquierda", "Alto", "Largo"}) {
      auto* edit = new QLineEdit(&dlg);
      // The ids tie each edit to its get below, in label order: 101 top, 102 left, 103 height
      // ("Alto"), 104 width ("Largo").
      edit->setProperty("id", id++);
      form->addRow(label, edit);
    }
    auto* accept = new QPushButton("&Acepta", &dlg);
    accept->setProperty("id", 1);
    auto* cancel = new QPushButton("&Cancela", &dlg);
    cancel->setProperty("id", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addLayout(buttons);
    dlg.get(101, bind(top), "99.99");
    dlg.get(102, bind(left), "99.99");
    dlg.get(103, bind(height), "99.99");
    dlg.get(104, bind(width), "99.99");
    dlg.button(1, [&] {
      accepted = true;
      dlg.end();
    });
    dlg.button(2, [&] { dlg.end(); });
    dlg.activate();
  }
  // The dialog asks height before width, but TGPRINT takes width first.
  if (accepted) TGPRINT(chart, top, left, width, height);
}

// Saves the chart as "TGraph.Bmp" in the current folder, prints it as one page at the given place
// and size, and deletes the file.
void TGPRINT(TGraph& chart, double top, double left, double width, double height) {
  CursorWait();
  // The absolute path makes the save, the print and the removal use the same file.
  const QString file = QFileInfo("TGraph.Bmp").absoluteFilePath();
  chart.Save2Bmp(file);
  std::shared_ptr<TPrinter> job = PRINTBEGIN("Impresion", false, true, {}, true);
  // With no print device nothing is printed, but the cursor is restored and the file is still
  // removed.
  if (job && job->hasDevice()) {
    PAGEBEGIN();
    const TPrinter::Pos at = job->Cmtr2Pix(top, left);
    // A size is a length, not a place on the page: no offset comes off it.
    const double w = width * job->nLogPixelX() / 2.54, h = height * job->nLogPixelY() / 2.54;
    job->SayBitmap(at.row, at.col, file, w, h);
    PAGEEND();
    CursorArrow();
    PRINTEND();
  }
  CursorArrow();
  QFile::remove(file);
}

}  // namespace zol
