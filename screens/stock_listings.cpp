/*
 * The four article-master listings share one flow, chosen by a StockListing constant. run opens
 * the master in the listing's order, puts it on its first record and asks for a report or a
 * spreadsheet. A report declares its columns through the listing's columns function and activates
 * the column report on the master. A sheet goes through writeListingSheet with the listing's write
 * function, which walks the master from its current record to its end. After either output the
 * master is put back in code order on its first record; the areas are then closed unless the
 * listing keeps the master open.
 */
#include "screens/stock_listings.h"

#include <functional>
#include <string>

#include "core/date.h"
#include "report/report.h"
#include "screens/listing.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "store/data_tables.h"
#include "xls/TFileXLS.h"

namespace zol {

namespace {

WorkArea& articles() { return workAreas().area(Area::Articles); }

// Field positions of the article master, looked up once per run.
struct ArticleFields {
  int code, name, cost, sale, stock;
  explicit ArticleFields(WorkArea& a)
      : code(a.fieldPos("articulo")), name(a.fieldPos("nombre")), cost(a.fieldPos("precio")),
        sale(a.fieldPos("preciov")), stock(a.fieldPos("stock")) {}
};

// How the four listings differ.
struct StockListing {
  const char* dialog;
  int order;            // 1 by code, 2 by name
  // Only the valued stock leaves the other areas open, so tables opened by its caller survive.
  bool reopenOnly;      // opens the master without closing the other areas first
  // Only the by-code listing sets this; a report never closes the areas whatever this says.
  bool keepsMaster;     // leaves the master open after a sheet or a cancel
  const char* title;
  const char* reportName;
  const char* font;     // font 1 of the report
  ListingSheet sheet;
  // columns declares the report's columns; write fills the sheet. Each listing pairs a matching
  // set.
  void (*columns)(WorkArea& a, const ArticleFields& f);
  void (*write)(WorkArea& a, TFileXLS& xls, int amount, const char* title);
};

// A number field's value and its decimals, for a report column.
RptData number(WorkArea& a, int pos) {
  // When the position has no field description, the column gets -1 decimals.
  const FieldDesc* d = a.fieldDesc(pos);
  // The closure reads the area when the report asks, so it gives the value of whatever record the
  // report is on.
  return {[&a, pos] { return Value(a.getNumber(pos)); }, d ? d->decimals : -1};
}

RptData text(WorkArea& a, int pos, size_t length = std::string::npos) {
  // With npos the whole text is kept; the valued stock cuts names to 30 characters.
  return {[&a, pos, length] { return Value(a.getString(pos).substr(0, length)); }, -1};
}

// A plain column: one title line and one data source, with no picture or total.
void column(const char* title, RptData data) { RPTADDCOLUMN({.titles = {title}, .data = {std::move(data)}}); }

void pricesAndStock(WorkArea& a, const ArticleFields& f) {
  column("Número", number(a, f.code));
  column("Nombre", text(a, f.name));
  column("Precio Costo", number(a, f.cost));
  column("Precio Venta", number(a, f.sale));
  column("Stock", number(a, f.stock));
}

void publicPrices(WorkArea& a, const ArticleFields& f) {
  column("Número", number(a, f.code));
  column("Nombre", text(a, f.name));
  column("Precio Venta", number(a, f.sale));
}

void valuedStock(WorkArea& a, const ArticleFields& f) {
  // The product is worked out per record: a cost of 2.50 and a stock of 4 give 10.00 in the valued
  // column.
  auto product = [&a](int price, int stock) {
    return RptData{[&a, price, stock] { return Value(a.getNumber(price) * a.getNumber(stock)); }, -1};
  };
  column("Número", number(a, f.code));
  column("Nombre", text(a, f.name, 30));
  column("Stock", number(a, f.stock));
  RPTADDCOLUMN({.titles = {"Precio Costo", "(Unitario)"}, .data = {number(a, f.cost)}});
  // The valued columns carry a "999999.99" picture and a report total; the unit prices are not
  // totalled.
  RPTADDCOLUMN({.titles = {"Precio Costo", "(Valorizado)"}, .data = {product(f.cost, f.stock)},
                .pictures = {"999999.99"}, .total = true});
  RPTADDCOLUMN({.titles = {"Precio Venta", "(Unitario)"}, .data = {number(a, f.sale)}});
  RPTADDCOLUMN({.titles = {"Precio Venta", "(Valorizado)"}, .data = {product(f.sale, f.stock)},
                .pictures = {"999999.99"}, .total = true});
}

// Row 1: an empty text and the date in column `dateCol`; row 3 the title in
// column `titleCol`; row 5 the headings.
void sheetHead(TFileXLS& xls, int dateCol, int titleCol, const char* title, std::initializer_list<const char*> heads) {
  xls.string(1, 1, "");
  xls.string(1, dateCol, Date::today().toText());
  xls.string(3, titleCol, title);
  int c = 1;
  for (const char* h : heads) xls.string(5, c++, h);
}

// One row per article from the current record to the end: before the first
// the head, then the articles from `firstRow`. Returns the row after the last
// article (1 when there was none).
int articleRows(WorkArea& a, int firstRow, std::function<void()> head, const std::function<void(int)>& write) {
  SheetRows rows(firstRow, std::move(head));
  // The walk starts from wherever the area stands, which is why run moves to the first record
  // before asking.
  for (; !a.eof(); a.skip(1)) write(rows.next());
  return rows.end();
}

void writePricesAndStock(WorkArea& a, TFileXLS& xls, int amount, const char* title) {
  const ArticleFields f(a);
  const XlsAttr money{.format = amount};
  columnWidths(xls, {7, 45, 12, 12, 12});
  articleRows(
      a, 7, [&] { sheetHead(xls, 5, 1, title, {"NRO.", "ARTICULO", "PRE.COSTO", "PRE.VENTA", "STOCK"}); },
      [&](int row) {
        xls.number(row, 1, a.getNumber(f.code));
        xls.string(row, 2, a.getString(f.name));
        xls.number(row, 3, a.getNumber(f.cost), money);
        xls.number(row, 4, a.getNumber(f.sale), money);
        xls.number(row, 5, a.getNumber(f.stock), money);
      });
}

void writePublicPrices(WorkArea& a, TFileXLS& xls, int amount, const char* title) {
  const ArticleFields f(a);
  const XlsAttr money{.format = amount};
  columnWidths(xls, {7, 45, 12});
  articleRows(
      a, 7, [&] { sheetHead(xls, 3, 1, title, {"NRO.", "ARTICULO", "PRE.VENTA"}); },
      [&](int row) {
        xls.number(row, 1, a.getNumber(f.code));
        xls.string(row, 2, a.getString(f.name));
        xls.number(row, 3, a.getNumber(f.sale), money);
      });
}

void writeValuedStock(WorkArea& a, TFileXLS& xls, int amount, const char* title) {
  const ArticleFields f(a);
  const XlsAttr money{.format = amount};
  columnWidths(xls, {7, 45, 12, 12, 13, 12, 13});
  double costTotal = 0, saleTotal = 0;
  auto head = [&] {
    sheetHead(xls, 7, 2, title, {"NRO.", "ARTICULO", "STOCK", "PRE.COSTO", "PRE.COSTO", "PRE.VENTA", "PRE.VENTA"});
    int c = 4;
    for (const char* h : {"(UNITARIO)", "(VALORIZADO)", "(UNITARIO)", "(VALORIZADO)"}) xls.string(6, c++, h);
  };
  // Details start at row 8 because this head uses rows 5 and 6; the other sheets start at 7. For
  // two articles in rows 8 and 9, end is 10, which stays empty, and the totals go to row 11.
  const int end = articleRows(a, 8, head, [&](int row) {
    const double stock = a.getNumber(f.stock), cost = a.getNumber(f.cost), sale = a.getNumber(f.sale);
    xls.number(row, 1, a.getNumber(f.code));
    xls.string(row, 2, a.getString(f.name));
    xls.number(row, 3, stock, money);
    xls.number(row, 4, cost, money);
    // Valued amounts are computed here rather than read: stock times unit cost, then stock times
    // unit sale price.
    xls.number(row, 5, cost * stock, money);
    xls.number(row, 6, sale, money);
    xls.number(row, 7, sale * stock, money);
    costTotal += cost * stock;
    saleTotal += sale * stock;
  });
  // One row left empty, then the totals.
  xls.number(end + 1, 5, costTotal, money);
  xls.number(end + 1, 7, saleTotal, money);
}

// Order 2 lists by name, order 1 by code. Among the four, only the by-code listing uses a blue
// wait text.
const StockListing kAlphabetical{"LIS_SEL1", 2, false, false, "LISTADO DE ARTICULOS (POR NOMBRE)", "Artículos", "Arial",
                                 {"ZOL_ALF.XLS", RGB(255, 0, 0)}, pricesAndStock, writePricesAndStock};
const StockListing kByCode{"LIS_SEL2", 1, false, true, "LISTADO DE ARTICULOS (POR CODIGO)", "Artículos", "Arial",
                           {"ZOL_NUM.XLS", RGB(0, 0, 255)}, pricesAndStock, writePricesAndStock};
const StockListing kPublic{"LIS_SEL3", 2, false, false, "LISTADO DE ARTICULOS", "Artículos", "Arial",
                           {"PRE_PUB.XLS", RGB(255, 0, 0)}, publicPrices, writePublicPrices};
// The valued stock uses the narrow font for both report fonts, and its report is named differently
// from the other three.
const StockListing kValued{"LIS_SEL4", 2, true, false, "LISTADO DE STOCK VALORIZADO", "Stock Valorizado",
                           "Arial Narrow", {"ZOL_VAL.XLS", RGB(255, 0, 0)}, valuedStock, writeValuedStock};

void report(const StockListing& l) {
  WorkArea& a = articles();
  const ArticleFields f(a);
  // The header carries the date and time, and the footer carries the page number.
  RPTBEGIN({.title = {l.title},
            .header = listingHeader(),
            .footer = {pageFooter()},
            .fonts = {RptFont{l.font, 10}, RptFont{"Arial Narrow", 10}},
            .preview = true,
            .name = l.reportName});
  l.columns(a, f);
  // RPTEND returns the report built since RPTBEGIN, so the columns must be declared in between.
  std::shared_ptr<TReport> r = RPTEND();
  // The report reads the master from its current record, which is the first one in the listing's
  // order.
  r->Activate(a);
}

// The master in code order on its first record.
void backToCodeOrder() {
  // Listings in name order leave the master in order 2; this puts it back in order 1 on its first
  // record.
  WorkArea& a = articles();
  a.setOrder(1);
  a.goTop();
}

void closeUnlessKept(const StockListing& l) {
  if (!l.keepsMaster) workAreas().closeAll();
}

void runSheet(const StockListing& l) {
  // The sheet starts from the master's current record, so the XLS entry points write from wherever
  // the master stands.
  writeListingSheet(l.sheet, [&l](TFileXLS& xls, int amount) { l.write(articles(), xls, amount, l.title); });
}

void run(const StockListing& l) {
  if (!l.reopenOnly) workAreas().closeAll();
  // A failed open closes every area, the kept master included.
  if (!useTable(Area::Articles, Tables::Articles, l.order)) {
    workAreas().closeAll();
    return;
  }
  // The sheet writes from the current record on, so the master must stand on its first record in
  // the listing's order.
  articles().goTop();
  switch (askListingOutput(l.dialog)) {
    case ListingChoice::Cancel: closeUnlessKept(l); return;
    // A report leaves every area open, with the master back in code order.
    case ListingChoice::Report:
      report(l);
      backToCodeOrder();
      return;
    case ListingChoice::Sheet:
      runSheet(l);
      backToCodeOrder();
      closeUnlessKept(l);
      return;
  }
}

}  // namespace

void ZOL0411() { run(kAlphabetical); }
void ZOL0412() { run(kByCode); }
void ZOL0415() { run(kPublic); }
void ZOL0417() { run(kValued); }

// These do no opening, asking or repositioning, and leave the areas as they are.
void ZOL0411XLS() { runSheet(kAlphabetical); }
void ZOL0412XLS() { runSheet(kByCode); }
void ZOL0415XLS() { runSheet(kPublic); }
void ZOL0417XLS() { runSheet(kValued); }

}  // namespace zol
