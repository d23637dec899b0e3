#include "screens/totals_listing.h"

#include "core/numtext.h"
#include "screens/listing.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"

namespace zol {

namespace {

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

QString amountText(double v) { return QString::fromStdString(str(v, 10, 2)); }

// The work table's fields, looked up once.
struct TotalFields {
  int code, name, qtyIn, amountIn, qtyOut, amountOut;
  explicit TotalFields(WorkArea& w)
      : code(w.fieldPos("articulo")), name(w.fieldPos("nom_art")), qtyIn(w.fieldPos("can_ent")),
        amountIn(w.fieldPos("imp_ent")), qtyOut(w.fieldPos("can_sal")), amountOut(w.fieldPos("imp_sal")) {}
};

WorkArea& work() { return workAreas().area(Area::WorkTable); }

}  // namespace

void ZOL1364L(Date from, Date to) {
  WorkArea& w = work();
  const TotalFields f(w);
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
  w.setOrder(1);
  w.goTop();
  grid.start();
  for (; !w.eof(); w.skip(1)) {
    grid.breakAfter(62);
    grid.text(1, codeAndName(w.getNumber(f.code), w.getString(f.name)));
    grid.text(61, amountText(w.getNumber(f.qtyIn)), true);
    grid.text(72, amountText(w.getNumber(f.qtyOut)), true);
    grid.text(83, amountText(w.getNumber(f.amountIn)), true);
    grid.text(94, amountText(w.getNumber(f.amountOut)), true);
    totalIn += w.getNumber(f.amountIn);
    totalOut += w.getNumber(f.amountOut);
    grid.newLine();
  }
  grid.newLine();
  grid.text(57, "*** TOTALES ***");
  grid.text(83, amountText(totalIn), true);
  grid.text(94, amountText(totalOut), true);
  grid.finish();
}

void ZOL1364XLS(Date from, Date to) {
  WorkArea& w = work();
  const TotalFields f(w);
  writeListingSheet({"TOT_ZOL.XLS", RGB(255, 0, 0)}, [&](TFileXLS& xls, int amount) {
    const XlsAttr money{.format = amount};
    int c = 1;
    for (double width : {7, 45, 12, 12, 12, 12}) xls.col(c, c, width), ++c;
    double totalIn = 0, totalOut = 0;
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
  wa.closeAll();
  WorkTable table("tmp1364", workStructure(), {{"TMP1364", "articulo"}});
  if (!table.ok() || !useTable(Area::Entries, Tables::Entries, 1) || !useTable(Area::Exits, Tables::Exits, 1) ||
      !useTable(Area::Articles, Tables::Articles, 1)) {
    wa.closeAll();
    return;
  }
  Date from, to = Date::today();
  int choice = 1;
  if (askDateRange("RANGO_FEC5", from, to, choice, 4)) {
    {
      WaitWindow wait("Generando Archivo...", RGB(0, 0, 255), OFONTESP);
      CursorWait();
      SysRefresh();
      ArticleNames names(wa.area(Area::Articles));
      totalMovements(wa.area(Area::Entries), table.area(), from, to, "can_ent", "imp_ent", names);
      totalMovements(wa.area(Area::Exits), table.area(), from, to, "can_sal", "imp_sal", names);
      CursorArrow();
    }
    switch (choice) {
      case 1: {
        WaitWindow wait("Generando Listado...", RGB(0, 0, 255), OFONTESP);
        CursorWait();
        SysRefresh();
        ZOL1364L(from, to);
        CursorArrow();
        break;
      }
      case 2: ZOL1364XLS(from, to); break;
      case 3: ZOL1364G(from, to); break;
      case 4: ZOL1364I(from, to); break;
    }
    SysRefresh();
  }
  wa.closeAll();
}

// Charts: to come with the chart control.
void ZOL1364G(Date, Date) {}
void ZOL1364I(Date, Date) {}

}  // namespace zol
