/*
 * The entries and exits detail listings share one set of functions, told apart by a DetailListing
 * constant. run closes every work area, opens the article master and the movement table in order
 * 1, and asks for a date range and an output. It then either draws the report under a wait window
 * or writes the sheet, and closes every area again. report and sheet each walk the range with
 * forEachMovement, take each article's name from ArticleNames and add up the amounts for a closing
 * total line.
 */
#include "screens/movement_listings.h"

#include "core/numtext.h"
#include "screens/listing.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"

namespace zol {

namespace {

// How the twins differ.
struct DetailListing {
  int area;
  const char* table;
  // The date-range dialog's template, given to askDateRange.
  const char* dialog;
  const char* reportWait;  // wait text while the report is drawn
  const char* document;
  const char* code;        // in the page head
  const char* title;       // page head and sheet
  double titleX;
  const char* sheetFile;
  // XlsAttr alignment of the sheet's heading cells: the entries centre them, the exits keep the
  // general alignment.
  int headAlign;           // of the sheet's headings
};

// The twins also differ in the report's wait text: the entries show "Generando Listado...", the
// exits "Generando Archivo...".
const DetailListing kEntries{Area::Entries, Tables::Entries, "RANGO_FEC1", "Generando Listado...",
                             "Detalle de Ingresos al Stock", "ZOL1360", "DETALLE MERCADERIA INGRESADA AL STOCK",
                             32, "ING_ZOL.XLS", XlsAlign::Centre};
const DetailListing kExits{Area::Exits, Tables::Exits, "RANGO_FEC2", "Generando Archivo...",
                           "Detalle de Salidas del Stock", "ZOL1362", "DETALLE MERCADERIA SALIDA DEL STOCK",
                           34, "SAL_ZOL.XLS", XlsAlign::General};

// A movement's fields, looked up once per run.
struct MovementFields {
  int date, code, quantity, price, amount;
  // Positions are resolved once so the per-movement lambdas read by index, not by name.
  explicit MovementFields(WorkArea& m)
      : date(m.fieldPos("fecha")), code(m.fieldPos("articulo")), quantity(m.fieldPos("cantidad")),
        price(m.fieldPos("pre_uni")), amount(m.fieldPos("importe")) {}
};

void report(const DetailListing& l, Date from, Date to) {
  WorkArea& m = workAreas().area(l.area);
  ArticleNames names(workAreas().area(Area::Articles));
  const MovementFields f(m);
  PageGrid grid(l.document, "arial", 9, 100,
                {.code = l.code,
                 .codeX = 90,
                 .title = l.title,
                 .titleX = l.titleX,
                 .period = periodText(from, to),
                 .boxRight = 100,
                 .boxTop = 4.5,
                 .boxBottom = 7,
                 .line5 = {{22, "ARTICULO"}, {55, "FECHA"}, {66, "CANTIDAD"}, {78, "PRECIO"}, {91, "TOTAL"}},
                 .line6 = {{78, "UNIDAD"}},
                 .firstLine = 8});
  // Without a printer nothing is started or drawn; the job has already told the user.
  if (!grid.ok()) return;
  double total = 0;
  grid.start();
  forEachMovement(m, from, to, [&] {
    grid.breakAfter(62);
    const double code = m.getNumber(f.code);
    grid.text(2, codeAndName(code, names(code)));
    grid.text(53, QString::fromStdString(m.getDate(f.date).toText()));
    // The amounts end at 75, 86 and 98 units; each is 10 characters wide, so the right edge is
    // what lines them up under the headings.
    grid.text(75, amountText(m.getNumber(f.quantity)), true);
    grid.text(86, amountText(m.getNumber(f.price)), true);
    grid.text(98, amountText(m.getNumber(f.amount)), true);
    // Only the amounts are totalled; quantities and unit prices are not.
    total += m.getNumber(f.amount);
    grid.newLine();
  });
  // A blank line separates the last movement from the total. An empty range still prints the
  // total, as 0.00, under the page head.
  grid.newLine();
  grid.text(74, "*** TOTAL ***");
  grid.text(98, amountText(total), true);
  grid.finish();
}

// Rows start at 8 and the head is written with the first movement. With no movement, end() is 1
// and the total goes to row 2. With three movements in rows 8 to 10, end() is 11, which stays
// empty, and the total goes to row 12.
void sheet(const DetailListing& l, Date from, Date to) {
  WorkArea& m = workAreas().area(l.area);
  ArticleNames names(workAreas().area(Area::Articles));
  const MovementFields f(m);
  writeListingSheet({l.sheetFile, RGB(255, 0, 0)}, [&](TFileXLS& xls, int amount) {
    const XlsAttr money{.format = amount};
    const XlsAttr heading{.align = l.headAlign};
    columnWidths(xls, {7, 45, 10, 12, 12, 12});
    double total = 0;
    SheetRows rows(8, [&] {
      xls.string(1, 1, "");
      xls.string(1, 6, Date::today().toText());
      xls.string(2, 1, l.title);
      xls.string(3, 1, periodText(from, to).toStdString());
      int h = 1;
      for (const char* t : {"NRO.", "ARTICULO", "FECHA", "CANTIDAD", "PRECIO", "TOTAL"}) xls.string(5, h++, t, heading);
      xls.string(6, 5, "UNIDAD", heading);
    });
    forEachMovement(m, from, to, [&] {
      const int row = rows.next();
      const double code = m.getNumber(f.code);
      // A code missing from the master gets an empty name cell, because the lookup gives an empty
      // text.
      xls.number(row, 1, code);
      xls.string(row, 2, names(code));
      xls.string(row, 3, m.getDate(f.date).toText());
      xls.number(row, 4, m.getNumber(f.quantity), money);
      xls.number(row, 5, m.getNumber(f.price), money);
      xls.number(row, 6, m.getNumber(f.amount), money);
      total += m.getNumber(f.amount);
    });
    // One row left empty, then the total.
    xls.string(rows.end() + 1, 2, "***  TOTAL  ***");
    xls.number(rows.end() + 1, 6, total, money);
  });
}

void run(const DetailListing& l) {
  WorkAreas& wa = workAreas();
  // Every area is closed first, so the listing opens its own tables in their code order.
  wa.closeAll();
  // If either table fails to open, whatever did open is closed and no dialog is shown.
  if (!useTable(Area::Articles, Tables::Articles, 1) || !useTable(l.area, l.table, 1)) {
    wa.closeAll();
    return;
  }
  // The dialog starts with today as both dates and the report (choice 1) selected.
  Date from = Date::today(), to = Date::today();
  int choice = 1;
  if (!askDateRange(l.dialog, from, to, choice)) {
    wa.closeAll();
    return;
  }
  // With the default two choices, anything other than 1 means the spreadsheet.
  if (choice == 1) {
    // Only the report gets a wait window here; writeListingSheet shows its own wait window around
    // the sheet.
    underWaitWindow(l.reportWait, RGB(0, 0, 255), [&] { report(l, from, to); });
  } else {
    sheet(l, from, to);
  }
  SysRefresh();
  wa.closeAll();
}

}  // namespace

void ZOL1360() { run(kEntries); }
void ZOL1362() { run(kExits); }
// These skip the opening, the dialog and the closing, so the areas must already be open as the
// header states.
void ZOL1360L(Date from, Date to) { report(kEntries, from, to); }
void ZOL1362L(Date from, Date to) { report(kExits, from, to); }
void ZOL1360XLS(Date from, Date to) { sheet(kEntries, from, to); }
void ZOL1362XLS(Date from, Date to) { sheet(kExits, from, to); }

}  // namespace zol
