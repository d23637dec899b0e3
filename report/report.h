#pragma once
// Column reports: one printed line per record of a work area, from its
// current record to its end in its active order, with a title and header at
// the top of every page, column titles between rules, a footer at the bottom
// and running totals under the totalled columns. A report is defined in three
// steps (RPTBEGIN, RPTADDCOLUMN per column, RPTEND), run with Activate, drawn
// into a recording print job and shown in the modal print preview.
//
// All distances are printer pixels. Definitions nest: RPTADDCOLUMN adds to the
// innermost report begun and not yet ended.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"

namespace zol {

class TPrinter;
class TReport;
class WorkArea;

// A line of a title, header or footer block: a fixed text or a text computed
// when the line is drawn (it may read the report, e.g. its page number).
class RptLine {
 public:
  RptLine() = default;
  RptLine(const char* text) : RptLine(QString::fromUtf8(text)) {}
  RptLine(QString text) : f_([t = std::move(text)](const TReport&) { return t; }) {}
  RptLine(std::function<QString()> f) : f_([f = std::move(f)](const TReport&) { return f(); }) {}
  RptLine(std::function<QString(const TReport&)> f) : f_(std::move(f)) {}
  QString operator()(const TReport& r) const { return f_ ? f_(r) : QString(); }

 private:
  std::function<QString(const TReport&)> f_;
};

// A cell value for the current record. `decimals` says how a number without
// a picture prints (the decimals of its field); -1 prints it as it needs.
struct RptData {
  std::function<Value()> value;
  int decimals = -1;
};

// A font as a listing names it, in points.
struct RptFont {
  QString face = "ARIAL";
  double points = 10;  // the sign is ignored: the size is the character cell's height
  double width = 0;    // average character width in points; 0: the face's own
  bool bold = false, italic = false, underline = false;
};

// A font made for the report's device.
struct RptDeviceFont {
  QFont font;
  int nHeight = 0;  // cell height in pixels
  int nWidth = 0;   // average character width in pixels (nominal)
};

struct RptPen {
  Qt::PenStyle style = Qt::SolidLine;
  double width = 1;  // points
  QColor colour = Qt::black;
};

struct RptDevicePen {
  Qt::PenStyle style = Qt::SolidLine;
  int width = 1;  // pixels
  QColor colour = Qt::black;
};

// One line block: the title, the header or the footer.
class TRLine {
 public:
  std::vector<RptLine> aLine;
  std::vector<int> aFont;  // font number per line (from 1)
  std::vector<int> aPad;   // 1 left, 2 right, 3 centre
  std::vector<double> aRow;
  std::vector<double> aWidth;
  double nCol = 0;
  double nHeight = 0;
  double nWidth = 0;

  // Measures the block; a block whose first line is empty takes no room.
  void Stabilize(TReport& report);
  // Places the lines from `top` down.
  void Place(TReport& report, double top);
  void Say(TReport& report);
};

class TRColumn {
 public:
  std::vector<RptLine> aTitle;
  std::vector<RptData> aData;
  std::vector<std::string> aPicture;
  std::string cTotalPict;
  double nCol = 0;  // fixed left x, 0: placed by the layout
  int nSize = 0;    // fixed width in characters, 0: measured
  int nPad = 1;     // 1 left, 2 right, 3 centre
  bool lTotal = false;
  double nTotal = 0;
  std::function<bool()> bTotalExpr;  // a record adds to the total when it holds
  int bDataFont = 1, bTitleFont = 1, bTotalFont = 1;
  double nWidth = 0;
  double nDataHeight = 0, nTitleHeight = 0;

  // The cell text of data line `line` (0-based) for the current record.
  QString dataText(size_t line) const;
  QString totalText() const;
};

// Callbacks of a run; each may be left empty.
struct RptEvents {
  std::function<bool()> filter;      // a record prints when it holds (default: all)
  std::function<bool()> whileCond;   // the run goes on while it holds (default: not at end)
  std::function<void()> onStart, onEnd, onPageStart, onPageEnd, onLineStart, onLineEnd, onChange;
  std::function<void()> afterEnd, afterPage;
};

class TReport {
 public:
  std::shared_ptr<TPrinter> oDevice;
  TRLine oTitle, oHeader, oFooter;
  std::vector<std::shared_ptr<TRColumn>> aColumns;
  std::vector<RptDeviceFont> aFont;
  std::vector<RptDevicePen> aPen;
  RptDevicePen oPenHorz;
  double nPenHorzWidth = 0;  // the horizontal pen's nominal width, not truncated
  std::vector<QColor> aClrText;
  std::vector<double> aCols;
  double nWidth = 0, nHeight = 0;
  double nLeftMargin = 0, nRightMargin = 0, nTopMargin = 0, nDnMargin = 0;
  double nMargin = 0;
  double nSeparator = 0;
  double nStdLineHeight = 0;
  double nRptWidth = 0;
  double nTitleRow = 0;
  double nBottomRow = 0;
  size_t nMaxTitle = 0, nMaxData = 0;
  std::vector<double> aDataHeight;
  double nRow = 0;
  int nPage = 0;
  long nCounter = 0;  // records read
  int nTitleUpLine = 2, nTitleDnLine = 2, nTotalLine = 2;
  QString cPageTotal, cGrandTotal;
  QString cCharPattern = "B";
  bool lTotal = false;
  bool lPageTotal = true;
  bool lAutoLand = true;
  bool lIsNarrow = false;
  bool lFirstRow = true;
  bool lBreak = false;
  bool lFinish = false;
  bool lStable = false;
  bool lCreated = false;
  bool lNoCancel = false;
  bool lSummary = false;
  QString cName;

  // Runs the report over `area` from its current record; ends with the
  // preview (or without output, see the class comment of each failure).
  void Activate(WorkArea& area, RptEvents events = {});
  // The layout; sets lStable (false also when the landscape turn is asked for
  // or the user declined a report too wide for the page).
  void Stabilize();
  // Records the pages (the progress window runs this).
  void Play();

  // Pixels of the rule height r (10 x the horizontal pen's nominal width).
  double ruleHeight() const { return 10 * nPenHorzWidth; }
  const QFont& font(int n) const;
  double fontHeight(int n) const;
  double textWidth(const QString& text, int font);

  // Called by the progress window when the page number changes.
  std::function<void(int page)> onPage;

 private:
  friend class TRLine;
  void StartPage();
  void EndPage();
  void ColTitle();
  void TotalLine(int kind);
  void PageTotal();
  void StartLine(double height);
  void EndLine(double height);
  void release();

  WorkArea* area_ = nullptr;
  RptEvents events_;
  bool wantLandscape_ = false;
  bool declined_ = false;
};

// RPTBEGIN's arguments, with their defaults.
struct RptBegin {
  std::vector<RptLine> title{RptLine()};
  std::vector<RptLine> header{RptLine()};
  std::vector<RptLine> footer{RptLine()};
  std::vector<RptFont> fonts{};  // empty: one "ARIAL" 10
  std::vector<RptPen> pens{};    // empty: one solid black pen of 1 point
  bool summary = false;
  QString file{};     // report-definition file (not used)
  QString resource{}; // resource name (not used)
  bool toPrinter = false;
  bool preview = false;
  QString textFile{}; // text-file output (not used)
  std::shared_ptr<TPrinter> device{};
  QString name{};     // empty: the device's document name, else "Printing report"
  QString titleAlign = "CENTER";
  QString headerAlign = "LEFT";
  QString footerAlign = "LEFT";
};

// RPTADDCOLUMN's arguments, with their defaults.
struct RptColumn {
  std::vector<RptLine> titles{RptLine()};
  double col = 0;
  std::vector<RptData> data{RptData{}};
  int size = 0;
  std::vector<std::string> pictures{std::string()};
  int dataFont = 1;
  bool total = false;
  std::function<bool()> totalFor{};
  QString align{};  // "LEFT", "RIGHT", "CENTER"; empty: by the first value's kind
  bool shadow = false, grid = false;
  int pen = 1;
};

std::shared_ptr<TReport> RPTBEGIN(RptBegin args = {});
TRColumn& RPTADDCOLUMN(RptColumn args = {});
std::shared_ptr<TReport> RPTEND();

// A value as a cell shows it: a number without picture in its plain form with
// `decimals` decimals (-1: as many as it needs), a date in the date format,
// text as it is; with a picture formatted by the mask, and a number too large
// for its mask in exponent form ("1.23457E6" for 1234567.89 under "999999.99").
QString CVALTOSTR(const Value& v, const std::string& picture = {}, int decimals = -1);

}  // namespace zol
