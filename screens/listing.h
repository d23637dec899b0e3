#pragma once
// What every listing shares: the questions (report or spreadsheet, a date
// range), the column report's header and page footer, the page grid the
// movement listings draw on, the walk over a date range of movements, the
// article names, and the spreadsheet written under a wait window and handed
// to the desktop's spreadsheet program.
#include <QFont>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/colour.h"
#include "core/date.h"
#include "report/report.h"
#include "store/dbf_types.h"

namespace zol {

class TFileXLS;
class TPrinter;
class WorkArea;

enum class ListingChoice { Cancel, Report, Sheet };

// The listing's dialog `templateName`: radio buttons 112 (report, chosen at
// first) and 113 (spreadsheet), 107 accepts, 108 or closing the window cancels.
ListingChoice askListingOutput(const char* templateName);

// The header block of a listing's report: an empty first line (so the block
// takes no room and prints nothing), the date and the time.
std::vector<RptLine> listingHeader();
// "Página:   1": the page number right-aligned in three characters.
RptLine pageFooter();

// Where a listing's sheet goes and how its wait window looks.
struct ListingSheet {
  QString file;         // in the current folder, replaced by every run
  Colour colour;        // of the wait window's text
};

// Writes the sheet: registers the amount format "#,##0.00", creates the file,
// shows "Generando Archivo <file>..." in the wait window while `write` fills
// it (given the amount format's number), ends the file and opens it with the
// desktop's spreadsheet program. Rows past the format's limit and a file that
// could not be written are told to the user; a file that was not written is
// not opened.
void writeListingSheet(const ListingSheet& sheet, const std::function<void(TFileXLS& xls, int amount)>& write);

// Widths in characters of the sheet's columns from column 1 on.
void columnWidths(TFileXLS& xls, std::initializer_list<double> widths);

// Runs `work` under the wait window showing `text` in `colour`, with the
// wait cursor, after letting the window paint.
void underWaitWindow(const QString& text, Colour colour, const std::function<void()>& work);

// An amount as the page-grid listings print it: 10 characters, 2 decimals,
// asterisks when it does not fit.
QString amountText(double v);

// Row numbers of a sheet's records: the head is written just before the
// first record, whose row is `firstRow`; with no record no head is written.
class SheetRows {
 public:
  SheetRows(int firstRow, std::function<void()> head) : first_(firstRow), head_(std::move(head)) {}
  // The row of the next record.
  int next();
  // The row after the last record (1 when there was none).
  int end() const { return row_; }

 private:
  int first_;
  std::function<void()> head_;
  int row_ = 1;
  bool started_ = false;
};

// The date-range dialog `templateName`: from date 101 and to date 102
// ("99/99/9999"), radio buttons from 112 for the `choices` outputs, 103
// accepts, 104 or closing the window cancels. False on cancel.
bool askDateRange(const char* templateName, Date& from, Date& to, int& choice, int choices = 2);

// "PERIODO: dd/mm/yyyy AL dd/mm/yyyy"; an empty from date shows `noFrom`
// (blanks and slashes when not given).
QString periodText(Date from, Date to, const QString& noFrom = {});

// Calls `each` for every visible movement of `movements` (in its date-then-
// code order 1) dated from `from` to `to`, both included, starting at the
// first one on or after `from` and stopping at the first one past `to`.
// An empty from date starts at the first movement.
void forEachMovement(WorkArea& movements, Date from, Date to, const std::function<void()>& each);

// Article names by code, each looked up once per run in the article master's
// code order: the 40-character name, or an empty text for a code the master
// lacks.
class ArticleNames {
 public:
  explicit ArticleNames(WorkArea& articles) : articles_(articles) {}
  const std::string& operator()(double code);

 private:
  WorkArea& articles_;
  std::unordered_map<long long, std::string> names_;
};

// A listing's work table in the data folder, open in work area 99: made
// empty at construction (an old table and its index file are replaced) with
// its tags built on the empty table, the first one in control; closed and
// deleted with its index file when the object goes, whatever happened.
class WorkTable {
 public:
  struct Tag {
    std::string name, key;
  };
  WorkTable(const std::string& name, const Structure& structure, const std::vector<Tag>& tags);
  ~WorkTable();
  WorkTable(const WorkTable&) = delete;
  WorkTable& operator=(const WorkTable&) = delete;

  // False when the table could not be made (the error was shown already).
  bool ok() const { return ok_; }
  WorkArea& area();

 private:
  std::string path_;
  bool ok_ = false;
};

// Adds the movements of the range to a work table keyed on the article
// (order 1 on "articulo", with "nom_art"): a record per article met, made
// with its name the first time; the movement's quantity added to field `qty`
// and its amount to `amount`, unless the quantity is 0 (the article is then
// listed with what it has). The changes are written when done.
void totalMovements(WorkArea& movements, WorkArea& work, Date from, Date to, const char* qty, const char* amount,
                    ArticleNames& names);

// "000012 - TORNILLO": the code with six digits and leading zeros, then the name.
QString codeAndName(double code, const std::string& name);

// A page laid out as a grid: `lines` lines high and `columns` units wide,
// drawn on a print job whose preview does not wait (the listing returns and
// the preview lives on). Rows are pixels; x positions are in units.
class PageGrid {
 public:
  // The page head, drawn at the top of every page: code, date and sheet
  // number at `codeX`; the title at `titleX` on line 2; the period on line 3;
  // a box from line `boxTop` to line `boxBottom`, from 1 to `boxRight` units,
  // drawn before the headings of lines 5 and 6 that it frames.
  struct Head {
    QString code;
    double codeX = 0;
    QString title;
    double titleX = 0;
    QString period;
    double boxRight = 0;
    double boxTop = 4.5, boxBottom = 7;
    std::vector<std::pair<double, QString>> line5, line6;
    int firstLine = 8;  // the row of the first detail line after the head
  };

  PageGrid(const QString& document, const QString& face, double points, int columns, Head head);
  ~PageGrid();
  PageGrid(const PageGrid&) = delete;
  PageGrid& operator=(const PageGrid&) = delete;

  // False when there is no printer (the job said so already).
  bool ok() const;
  // Starts the first page with its head.
  void start();
  // Starts a new page when the row is past line `lastLine`.
  void breakAfter(int lastLine);
  // Text at the current row; `right` ends it at x instead of starting there.
  void text(double x, const QString& text, bool right = false);
  void newLine(int lines = 1) { row += lines * line; }
  // Ends the last page and the job: the preview opens and lives on.
  void finish();

  double line = 0;  // pixels per line
  double unit = 0;  // pixels per column unit
  double row = 0;   // the current row, in pixels
  int sheet = 0;    // pages started

 private:
  void drawHead();
  std::shared_ptr<TPrinter> job_;
  QFont font_;
  Head head_;
};

}  // namespace zol
