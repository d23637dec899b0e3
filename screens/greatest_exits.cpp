/*
 * Builds the listing of the articles with the greatest exits. ZOL1366 closes every work area,
 * creates the temporary work table, opens the article and exit tables, and asks for a date range
 * and an output kind. It totals each article's exits in the range into the work table, then prints
 * them through ZOL1366L or writes a sheet through ZOL1366XLS. Both outputs walk the work table in
 * its second tag, so the largest quantities come first. Every work area is closed on each way out,
 * and the table is dropped when `work` is destroyed.
 */
#include "screens/greatest_exits.h"

#include "core/numtext.h"
#include "screens/listing.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"

namespace zol {

namespace {

constexpr const char* kTitle = "ARTICULOS QUE TUVIERON MAYORES SALIDAS";

}  // namespace

// The totals are wider than the ten characters the listing prints them in:
// a total of ten million or more is kept (the sheet shows it, the report
// shows asterisks and it ranks by that text like every total) instead of
// failing the run.
const Structure& greatestExitsStructure() {
  static const Structure s{{"articulo", 'N', 6, 0},
                           {"nom_art", 'C', 40, 0},
                           {"can_sal", 'N', 15, 2},
                           {"imp_sal", 'N', 15, 2},
                           {"marca", 'N', 1, 0}};
  return s;
}

const std::vector<WorkTable::Tag>& greatestExitsTags() {
  // The second key is the quantity as ten-character text with two decimals. The text is
  // right-aligned, so 150.5 gives "    150.50", which sorts above "     99.00"; descend then puts
  // the larger first.
  static const std::vector<WorkTable::Tag> tags{{"TMP1366A", "articulo"}, {"TMP1366B", "descend(str(can_sal,10,2))"}};
  return tags;
}

void ZOL1366L(Date from, Date to) {
  WorkArea& work = workAreas().area(Area::WorkTable);
  PageGrid grid("Artículos que Tuvieron Mayores Salidas", "arial", 10, 75,
                {.code = "ZOL1366",
                 .codeX = 65,
                 .title = kTitle,
                 .titleX = 21,
                 .period = periodText(from, to),
                 .boxRight = 75,
                 .boxTop = 4.5,
                 .boxBottom = 6.5,
                 .line5 = {{22, "ARTICULO"}, {53, "CANTIDAD"}, {65, "IMPORTE"}},
                 .line6 = {},
                 .firstLine = 7});
  // Without a print device nothing is drawn and the table is left as it is.
  if (!grid.ok()) return;
  const int code = work.fieldPos("articulo"), name = work.fieldPos("nom_art"), qty = work.fieldPos("can_sal"),
            amount = work.fieldPos("imp_sal");
  // Tag 2 lists the table from the largest total quantity down.
  work.setOrder(2);
  work.goTop();
  grid.start();
  for (; !work.eof(); work.skip(1)) {
    grid.breakAfter(62);
    grid.text(2, codeAndName(work.getNumber(code), work.getString(name)));
    // The true flag right-aligns the quantity and the amount at columns 62 and 74.
    grid.text(62, amountText(work.getNumber(qty)), true);
    grid.text(74, amountText(work.getNumber(amount)), true);
    grid.newLine();
  }
  grid.finish();
}

void ZOL1366XLS(Date from, Date to) {
  WorkArea& work = workAreas().area(Area::WorkTable);
  writeListingSheet({"MAY_ZOL.XLS", RGB(255, 0, 0)}, [&](TFileXLS& xls, int amount) {
    // Both money columns use the "#,##0.00" format that writeListingSheet registers.
    const XlsAttr money{.format = amount};
    columnWidths(xls, {7, 45, 12, 12});
    const int code = work.fieldPos("articulo"), name = work.fieldPos("nom_art"), qty = work.fieldPos("can_sal"),
              value = work.fieldPos("imp_sal");
    // Data starts on row 7. The heading rows are written when the first data row is taken, so an
    // empty range gives a sheet without them.
    SheetRows rows(7, [&] {
      xls.string(1, 1, "");
      xls.string(1, 4, Date::today().toText());
      xls.string(2, 1, kTitle);
      xls.string(3, 1, periodText(from, to).toStdString());
      int h = 1;
      for (const char* t : {"NRO.", "ARTICULO", "CANTIDAD", "IMPORTE"}) xls.string(5, h++, t);
    });
    work.setOrder(2);
    for (work.goTop(); !work.eof(); work.skip(1)) {
      const int row = rows.next();
      xls.number(row, 1, work.getNumber(code));
      xls.string(row, 2, work.getString(name));
      xls.number(row, 3, work.getNumber(qty), money);
      xls.number(row, 4, work.getNumber(value), money);
    }
  });
}

void ZOL1366() {
  WorkAreas& wa = workAreas();
  wa.closeAll();
  WorkTable work("tmp1366", greatestExitsStructure(), greatestExitsTags());
  // On any failure every area is closed. The work table is still dropped by its destructor.
  if (!work.ok() || !useTable(Area::Articles, Tables::Articles, 1) || !useTable(Area::Exits, Tables::Exits, 1)) {
    wa.closeAll();
    return;
  }
  // The range defaults to today alone. Choice 1 prints the listing, and any other choice writes
  // the sheet.
  Date from = Date::today(), to = Date::today();
  int choice = 1;
  if (askDateRange("RANGO_FEC4", from, to, choice)) {
    underWaitWindow("Generando Archivo...", RGB(0, 0, 255), [&] {
      ArticleNames names(wa.area(Area::Articles));
      totalMovements(wa.area(Area::Exits), work.area(), from, to, "can_sal", "imp_sal", names);
    });
    if (choice == 1) {
      underWaitWindow("Generando Listado...", RGB(0, 255, 0), [&] { ZOL1366L(from, to); });
    } else {
      ZOL1366XLS(from, to);
    }
    SysRefresh();
  }
  wa.closeAll();
}

}  // namespace zol
