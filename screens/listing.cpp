/*
 * Shared helpers for listings: dialogs that ask for the output kind or a date range, report header
 * and footer lines, sheet writing with its failure messages, totalling of movements, and PageGrid.
 * A run creates a WorkTable, which is dropped and recreated in the work-table area and removed
 * again on destruction. totalMovements fills it from the range read through forEachMovement, with
 * names looked up through ArticleNames. The filled table then goes either to a PageGrid, which
 * prints fixed-column pages with a head repeated on each, or to writeListingSheet, which writes
 * and opens the sheet.
 */
#include "screens/listing.h"

#include <QApplication>
#include <QDir>
#include <QTime>
#include <cmath>
#include <cstring>

#include "core/codepage.h"

#include "core/date.h"
#include "core/launcher.h"
#include "core/numtext.h"
#include "report/printer.h"
#include "shell/globals.h"
#include "store/work_area.h"
#include "ui/dialog.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"
#include "xls/xls_tables.h"

namespace zol {

ListingChoice askListingOutput(const char* templateName) {
  int option = 1;
  bool accepted = false, cancelled = false;
  TDialog dlg(templateName, &OFONTBRW);
  dlg.radMenu({112, 113}, option);
  dlg.acceptButton(107, accepted);
  dlg.cancelButton(108, cancelled);
  dlg.activate();
  // Anything but the accept button counts as a cancel. Option 2 means a sheet, and any other
  // option a printed report.
  if (!accepted) return ListingChoice::Cancel;
  return option == 2 ? ListingChoice::Sheet : ListingChoice::Report;
}

// The first header line is empty. The date and time are taken once, when the header is built.
std::vector<RptLine> listingHeader() {
  return {RptLine(), RptLine("Fecha: " + QString::fromStdString(Date::today().toText())),
          RptLine("Hora.: " + QTime::currentTime().toString("hh:mm:ss"))};
}

// Computed when drawn, so each footer reads the page being printed; str pads it to three
// characters, so page 7 gives "Página:   7".
RptLine pageFooter() {
  return RptLine(std::function<QString(const TReport&)>(
      [](const TReport& r) { return "Página: " + QString::fromStdString(str(r.nPage, 3)); }));
}

void writeListingSheet(const ListingSheet& sheet, const std::function<void(TFileXLS& xls, int amount)>& write) {
  const int amount = XLSFORMAT("#,##0.00");
  // Made absolute so the launcher opens the same file that was written.
  const std::string path = QDir::current().absoluteFilePath(sheet.file).toStdString();
  TFileXLS xls(path);
  WaitWindow wait("Generando Archivo " + sheet.file + "...", sheet.colour, OFONTESP);
  CursorWait();
  SysRefresh();
  write(xls, amount);
  const XlsResult result = xls.end();
  CursorArrow();
  // When the write fails, the OS error is reported and the file is not opened.
  if (!result.written) {
    wait.close();
    MsgAlert("No se pudo escribir el archivo " + sheet.file + ": " +
                 QString::fromLocal8Bit(std::strerror(result.osError)) +
                 ".\nCierre la planilla si está abierta en otro programa y vuelva a intentarlo.",
             "Planilla no generada");
    return;
  }
  // Rows past TFileXLS::kMaxRows are only reported; the sheet is still opened.
  if (result.dropped > 0) {
    wait.close();
    MsgAlert(QString("La planilla %1 admite hasta %2 filas: las que siguen no se escribieron.\n"
                     "Para verlas todas use el listado impreso.")
                 .arg(sheet.file)
                 .arg(TFileXLS::kMaxRows),
             "Planilla incompleta");
  }
  Launcher::instance().openDocument(path);
  SysRefresh();
}

void columnWidths(TFileXLS& xls, std::initializer_list<double> widths) {
  int c = 1;
  // Columns are numbered from 1: {7, 45} sets column 1 to 7 and column 2 to 45.
  for (double w : widths) xls.col(c, c, w), ++c;
}

void underWaitWindow(const QString& text, Colour colour, const std::function<void()>& work) {
  WaitWindow wait(text, colour, OFONTESP);
  CursorWait();
  SysRefresh();
  work();
  CursorArrow();
}

QString amountText(double v) { return QString::fromStdString(str(v, 10, 2)); }

int SheetRows::next() {
  if (!started_) {
    started_ = true;
    if (head_) head_();
    // The first call runs the head and returns first_; later calls count on from there. With
    // first_ 7, calls return 7, 8, 9.
    return row_ = first_, row_++;
  }
  return row_++;
}

bool askDateRange(const char* templateName, Date& from, Date& to, int& choice, int choices) {
  bool accepted = false, cancelled = false;
  TDialog dlg(templateName, &OFONTBRW);
  dlg.get(101, bind(from), "99/99/9999");
  dlg.get(102, bind(to), "99/99/9999");
  // A count of 4 shows four options; any other count shows two.
  switch (choices) {
    case 4: dlg.radMenu({112, 113, 114, 115}, choice); break;
    default: dlg.radMenu({112, 113}, choice); break;
  }
  dlg.acceptButton(103, accepted);
  dlg.cancelButton(104, cancelled);
  dlg.activate();
  return accepted;
}

QString periodText(Date from, Date to, const QString& noFrom) {
  // noFrom replaces the start only when the start date is empty and noFrom has text.
  const QString start = from.isEmpty() && !noFrom.isEmpty() ? noFrom : QString::fromStdString(from.toText());
  return "PERIODO: " + start + " AL " + QString::fromStdString(to.toText());
}

void forEachMovement(WorkArea& m, Date from, Date to, const std::function<void()>& each) {
  const std::string first = from.dtos(), last = to.dtos();
  m.setOrder(1);
  m.goTop();
  // A soft seek to the first date lands on the earliest movement on or after it. dtos text
  // compares in date order, so the loop stops at the first date past `to`. This relies on order 1
  // keeping the movements in date order.
  m.seek(Value(first), true);
  const int date = m.fieldPos("fecha");
  for (; !m.eof(); m.skip(1)) {
    const std::string d = m.getDate(date).dtos();
    if (d < first || d > last) break;
    each();
  }
}

// Names are cached by the code's whole part. A code not found caches an empty name, so it is not
// sought again.
const std::string& ArticleNames::operator()(double code) {
  const long long key = static_cast<long long>(code);
  auto it = names_.find(key);
  if (it != names_.end()) return it->second;
  std::string name;
  articles_.setOrder(1);
  if (articles_.seek(Value(code))) name = articles_.get("nombre").text();
  return names_.emplace(key, std::move(name)).first->second;
}

void totalMovements(WorkArea& m, WorkArea& work, Date from, Date to, const char* qty, const char* amount,
                    ArticleNames& names) {
  // Summed in memory first, in whole cents (every value stored has two
  // decimals, and the table's fields keep two), in the order the articles are
  // met; then one seek and one write per article instead of one per movement.
  struct Total {
    double code = 0;
    long long quantity = 0, value = 0;
    bool added = false;  // a movement of quantity other than 0
  };
  std::vector<Total> totals;
  std::unordered_map<long long, size_t> where;
  const int code = m.fieldPos("articulo"), quantity = m.fieldPos("cantidad"), value = m.fieldPos("importe");
  forEachMovement(m, from, to, [&] {
    const double article = m.getNumber(code);
    // The first movement of an article appends its total, so the totals follow the order the
    // articles are met.
    auto [it, isNew] = where.try_emplace(static_cast<long long>(article), totals.size());
    if (isNew) totals.push_back({article});
    Total& t = totals[it->second];
    const double q = m.getNumber(quantity);
    // A zero-quantity movement still creates its article's row but adds nothing. A quantity of 2.5
    // adds 250.
    if (q != 0) {
      t.quantity += std::llround(q * 100);
      t.value += std::llround(m.getNumber(value) * 100);
      t.added = true;
    }
  });
  const int wCode = work.fieldPos("articulo"), wName = work.fieldPos("nom_art"), wQty = work.fieldPos(qty),
            wAmount = work.fieldPos(amount);
  work.setOrder(1);
  for (const Total& t : totals) {
    // An article already in the table is added onto, so several calls into the same table
    // accumulate. A new one is appended with its code and name.
    if (!work.seek(Value(t.code))) {
      work.appendBlank();
      work.put(wCode, Value(t.code));
      work.put(wName, Value(names(t.code)));
    }
    if (t.added) {
      work.put(wQty, Value(work.getNumber(wQty) + static_cast<double>(t.quantity) / 100));
      work.put(wAmount, Value(work.getNumber(wAmount) + static_cast<double>(t.value) / 100));
    }
  }
  // One commit for all the writes.
  work.commit();
}

WorkTable::WorkTable(const std::string& name, const Structure& structure, const std::vector<Tag>& tags)
    : path_(WPATH + name) {
  WorkAreas& wa = workAreas();
  wa.select(Area::WorkTable);
  wa.cur().close();
  wa.dropTable(path_);
  if (!wa.create(path_, structure)) return;
  wa.select(Area::WorkTable);
  if (!wa.use(path_)) return;
  // If any tag fails, ok_ stays false; the table exists but the run must not use it.
  for (const Tag& t : tags)
    if (!wa.cur().createTag(t.name, t.key)) return;
  if (!tags.empty()) wa.cur().setOrder(1);
  ok_ = true;
}

WorkTable::~WorkTable() {
  WorkAreas& wa = workAreas();
  wa.area(Area::WorkTable).close();
  wa.dropTable(path_);
}

WorkArea& WorkTable::area() { return workAreas().area(Area::WorkTable); }

QString codeAndName(double code, const std::string& name) {
  // The code is padded to six digits: 42 gives "000042 - " followed by the name turned to UTF-8.
  return QString::asprintf("%06lld - ", static_cast<long long>(code)) + QString::fromStdString(cp1252ToUtf8(name));
}

// ---- page grid ------------------------------------------------------------------

PageGrid::PageGrid(const QString& document, const QString& face, double points, int columns, Head head)
    : head_(std::move(head)) {
  job_ = PRINTBEGIN(document, false, true, {}, false);
  if (!ok()) return;
  font_ = job_->font(face, points);
  // A page holds 65 lines, and the width is split into `columns` units that every x is measured
  // in.
  line = job_->nVertRes() / 65.0;
  unit = job_->nHorzRes() / static_cast<double>(columns);
}

PageGrid::~PageGrid() {
  // A grid left unfinished (an error on the way) drops its job.
  if (job_ && currentPrintJob() == job_) job_->End();
}

bool PageGrid::ok() const { return job_ && job_->hasDevice(); }

void PageGrid::start() {
  job_->StartPage();
  drawHead();
}

void PageGrid::breakAfter(int lastLine) {
  // Compares printer pixels: with lastLine 62 a break happens only once the row is below 62 lines.
  if (row <= lastLine * line) return;
  job_->EndPage();
  job_->StartPage();
  drawHead();
}

void PageGrid::text(double x, const QString& t, bool right) {
  job_->Say(row, x * unit, t, &font_, 0, {}, 1, right ? 1 : 0);
}

void PageGrid::drawHead() {
  const auto at = [this](int ln, double x, const QString& t) { job_->Say(ln * line, x * unit, t, &font_, 0, {}, 1, 0); };
  // The sheet count shows as "Hoja" with three characters, so the first page gives "Hoja   1".
  ++sheet;
  at(1, 1, "");
  at(1, head_.codeX, head_.code);
  at(2, head_.titleX, head_.title);
  at(2, head_.codeX, QString::fromStdString(Date::today().toText()));
  at(3, 1, head_.period);
  at(3, head_.codeX, "Hoja " + QString::fromStdString(str(sheet, 3)));
  job_->Box(head_.boxTop * line, unit, head_.boxBottom * line, head_.boxRight * unit);
  for (const auto& [x, t] : head_.line5) at(5, x, t);
  for (const auto& [x, t] : head_.line6) at(6, x, t);
  // Body lines start below the head's box, at the head's first line.
  row = head_.firstLine * line;
}

void PageGrid::finish() {
  job_->EndPage();
  PRINTEND();
}

}  // namespace zol
