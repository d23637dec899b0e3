/*
 * Builds and runs columnar listings. RPTBEGIN pushes a TReport onto a stack of open definitions,
 * RPTADDCOLUMN adds columns to the innermost one, and RPTEND pops it; font sizes and pen widths
 * are converted to the print job's device pixels at definition time. Activate lays the report out
 * with Stabilize, retrying once in landscape when it is too wide. From a progress dialog, Play
 * then walks the work area's records, fires the caller's events, and draws headers, titles, rows,
 * totals and footers through StartPage, EndPage and the line helpers. The job's preview opens at
 * the end, and CVALTOSTR turns each cell value into its printed text.
 */
#include "report/report.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/codepage.h"
#include "core/numtext.h"
#include "report/printer.h"
#include "store/work_area.h"
#include "ui/dialog.h"
#include "ui/event_pace.h"
#include "ui/font.h"
#include "ui/msg.h"
#include "ui/picture.h"
#include "ui/resources.h"

namespace zol {

namespace {

// The report engine's resource module: the progress window and its texts.
constexpr const char* kModule = "prev32";

// Reports being defined, innermost last.
std::vector<std::shared_ptr<TReport>>& definitions() {
  // A function-local static stack, so nested definitions each get their own report and the
  // innermost is the last one.
  static std::vector<std::shared_ptr<TReport>> open;
  return open;
}

// Alignment words map to the report's pad codes: 1 left, 2 right, 3 centre; an empty or unknown
// word gives the fallback. These codes are one above TPrinter::Say's align codes, hence the nPad -
// 1 when drawing.
int blockPad(const QString& align, int fallback) {
  const QString a = align.trimmed().toUpper();
  if (a == "LEFT") return 1;
  if (a == "RIGHT") return 2;
  if (a == "CENTER" || a == "CENTERED") return 3;
  return fallback;
}

// The face's cell height (ascent + descent) per pixel of em size.
double cellRatio(const QFont& f) {
  // Measuring at 1000 pixels keeps rounding in the metrics negligible. A face that reports zero
  // height gives a ratio of 1.0.
  QFont probe(f);
  probe.setPixelSize(1000);
  const double h = QFontMetricsF(probe).height();
  return h > 0 ? h / 1000.0 : 1.0;
}

RptDeviceFont deviceFont(const RptFont& f, int dpiX, int dpiY) {
  // The height is the point size in device pixels: 10 points at 600 dpi gives 83. With no width
  // given, the width is 0.44 of the point size, so 4.4 points or 36 pixels. A negative point size
  // counts as positive.
  const double points = std::fabs(f.points);
  RptDeviceFont out;
  out.nHeight = static_cast<int>(points * dpiY / 72.0);
  out.nWidth = static_cast<int>((f.width > 0 ? f.width : 0.44 * points) * dpiX / 72.0);
  QFont q = TFont(f.face, 1000, f.bold, f.italic).font();
  q.setUnderline(f.underline);
  // The height is the character cell's, so the em is a little smaller.
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(out.nHeight / cellRatio(q)))));
  if (f.width > 0) {
    // An explicit width stretches the face to that average character width.
    const double natural = QFontMetricsF(q).averageCharWidth();
    // The stretch percentage is clamped to Qt's 1..4000 range. A natural average width of 40 with
    // 36 wanted gives 90.
    if (natural > 0) q.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * out.nWidth / natural)), 1, 4000));
  }
  out.font = q;
  return out;
}

// Only trailing spaces are removed, not other whitespace. A string without trailing spaces is
// returned as it is.
QString trimRight(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == ' ') --n;
  return n == s.size() ? s : s.left(n);
}

// Decimals a number needs to print exactly (up to 9).
int neededDecimals(double v) {
  // Returns the smallest d for which rounding to d places gives back v within a relative 1e-9: 3
  // gives 0, 2.5 gives 1 and 0.125 gives 3.
  for (int d = 0; d < 9; ++d)
    if (std::fabs(roundHalfAway(v, d) - v) <= 1e-9 * std::max(1.0, std::fabs(v))) return d;
  return 9;
}

// A round trip through 15 significant digits removes binary noise, turning 0.034999999999999996
// into 0.035. Infinities, NaN and zero pass through untouched.
double fifteenDigits(double v) {
  if (!std::isfinite(v) || v == 0) return v;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::strtod(buf, nullptr);
}

// A number that overflowed its mask, in the mask's width as mantissa and
// exponent: 1234567.89 in "*********" gives "1.23457E6".
QString exponentForm(double v, int width) {
  const bool negative = v < 0;
  const double a = std::fabs(v);
  int e = static_cast<int>(std::floor(std::log10(a)));
  // n is the number of mantissa decimals left after one leading digit, the point, "E" and one
  // exponent digit, less one for a sign and one for a two-digit exponent. Tracing 1234567.89 in
  // width 9 gives e 6, n 5 and mantissa 1.23456789.
  int n = width - 4 - (negative ? 1 : 0);
  if (e > 9) --n;
  n = std::max(n, 0);
  double m = a / std::pow(10.0, e);
  // A mantissa that rounds up to 10 moves to the next power.
  if (roundHalfAway(m, n) >= 10) {
    ++e;
    m /= 10;
  }
  return QString(negative ? "-" : "") + QString::fromStdString(str(m, n + 2, n)).trimmed() + "E" +
         QString::number(e);
}

}  // namespace

QString CVALTOSTR(const Value& v, const std::string& picture, int decimals) {
  // Nil prints empty and logicals print ".T." or ".F.". For a number with no picture, decimals >=
  // 0 fixes the places; otherwise the cleaned value gets as many places as it needs. A picture
  // always formats the 15-digit value. Text comes out converted from cp1252 to UTF-8.
  switch (v.kind()) {
    case ValueKind::Nil: return {};
    case ValueKind::Logical: return v.logical() ? ".T." : ".F.";
    case ValueKind::Number: {
      const double n = v.number();
      if (picture.empty() && decimals >= 0) return QString::fromStdString(plainDecimal(n, decimals));
      if (picture.empty()) {
        const double d = fifteenDigits(n);
        return QString::fromStdString(plainDecimal(d, neededDecimals(d)));
      }
      // Sums and products carry binary noise (0.05 x 0.70 is 0.034999...):
      // a number is shown from its 15-digit decimal form, as spreadsheets do,
      // so a half cent rounds up whichever way the noise went.
      const double shown = fifteenDigits(n);
      const std::string s = EditBuffer::display(Picture::parse(picture), EditKind::Number, Value(shown));
      // A display that starts with '*' means the mask overflowed. Nonzero finite numbers then
      // switch to exponent form in the same width, while zero keeps the stars.
      if (s.size() > 2 && s[0] == '*' && n != 0 && std::isfinite(n)) return exponentForm(shown, static_cast<int>(s.size()));
      return QString::fromStdString(s);
    }
    case ValueKind::Date:
      if (picture.empty()) return QString::fromStdString(v.date().toText());
      return QString::fromStdString(EditBuffer::display(Picture::parse(picture), EditKind::Date, v));
    case ValueKind::Text:
      if (picture.empty()) return QString::fromStdString(cp1252ToUtf8(v.text()));
      // The text's own length is passed as the display width.
      return QString::fromStdString(
          cp1252ToUtf8(EditBuffer::display(Picture::parse(picture), EditKind::Text, v, static_cast<int>(v.text().size()))));
  }
  return {};
}

// ---- definition --------------------------------------------------------------

std::shared_ptr<TReport> RPTBEGIN(RptBegin a) {
  // The report goes onto the definition stack before its device exists, so later columns land in
  // it even when the device fails and lCreated is false. Empty title, header, footer, font and pen
  // lists each get one default entry, so later code can always index their first element.
  auto r = std::make_shared<TReport>();
  definitions().push_back(r);
  if (a.title.empty()) a.title = {RptLine()};
  if (a.header.empty()) a.header = {RptLine()};
  if (a.footer.empty()) a.footer = {RptLine()};
  if (a.fonts.empty()) a.fonts = {RptFont{}};
  if (a.pens.empty()) a.pens = {RptPen{}};
  r->lSummary = a.summary;
  r->cName = a.name;
  if (r->cName.isEmpty()) r->cName = a.device ? a.device->cDocument : QString("Printing report");

  // An explicit device wins. Otherwise toPrinter and the final fallback both create a job that
  // does not record, and only preview creates a recording job with a modal preview.
  if (a.device)
    r->oDevice = a.device;
  else if (a.toPrinter)
    r->oDevice = TPrinter::New(r->cName, false, false);
  else if (a.preview)
    r->oDevice = TPrinter::New(r->cName, false, true, {}, true);
  else
    r->oDevice = TPrinter::New(r->cName, false, false);
  // Without a measuring device the report comes back unmeasured, and Activate then only ends the
  // job.
  if (!r->oDevice || !r->oDevice->hasDevice()) {
    r->lCreated = false;
    return r;
  }
  TPrinter& dev = *r->oDevice;
  dev.cDocument = r->cName;
  r->nWidth = dev.nHorzRes();
  r->nHeight = dev.nVertRes();
  const int dpiX = std::max(1, dev.nLogPixelX());
  const int dpiY = std::max(1, dev.nLogPixelY());
  for (const RptFont& f : a.fonts) r->aFont.push_back(deviceFont(f, dpiX, dpiY));
  r->aClrText.assign(r->aFont.size(), QColor(Qt::black));
  for (const RptPen& p : a.pens)
    r->aPen.push_back({p.style, static_cast<int>(p.width * dpiX / 72.0), p.colour});
  r->nPenHorzWidth = a.pens.front().width * dpiX / 72.0;
  r->oPenHorz = {a.pens.front().style, std::max(1, static_cast<int>(r->nPenHorzWidth)), a.pens.front().colour};
  // Each margin is 0.2 inch, which is 120 pixels at 600 dpi.
  r->nLeftMargin = r->nRightMargin = static_cast<int>(0.2 * dpiX);
  r->nTopMargin = r->nDnMargin = static_cast<int>(0.2 * dpiY);

  // Every line of a block starts on font 1 with the block's pad.
  auto block = [](TRLine& b, std::vector<RptLine> lines, int pad) {
    b.aLine = std::move(lines);
    b.aFont.assign(b.aLine.size(), 1);
    b.aPad.assign(b.aLine.size(), pad);
  };
  // By default the title is centred and the header and footer are left-aligned.
  block(r->oTitle, std::move(a.title), blockPad(a.titleAlign, 3));
  block(r->oHeader, std::move(a.header), blockPad(a.headerAlign, 1));
  block(r->oFooter, std::move(a.footer), blockPad(a.footerAlign, 1));
  r->lCreated = true;
  return r;
}

TRColumn& RPTADDCOLUMN(RptColumn a) {
  auto c = std::make_shared<TRColumn>();
  // An empty title or data list gets one empty entry. The first picture is also the total picture
  // and fills in missing pictures, so {"999"} with three data lines becomes three "999".
  c->aTitle = a.titles.empty() ? std::vector<RptLine>{RptLine()} : std::move(a.titles);
  c->aData = a.data.empty() ? std::vector<RptData>{RptData{}} : std::move(a.data);
  c->aPicture = std::move(a.pictures);
  c->cTotalPict = c->aPicture.empty() ? std::string() : c->aPicture.front();
  c->aPicture.resize(std::max(c->aPicture.size(), c->aData.size()), c->cTotalPict);
  c->nCol = a.col;
  c->nSize = a.size;
  c->bDataFont = std::max(1, a.dataFont);
  c->lTotal = a.total;
  c->bTotalExpr = std::move(a.totalFor);
  // Without an explicit alignment, a column is right-aligned when its first data value is a number
  // at definition time, and left-aligned otherwise.
  if (a.align.isEmpty()) {
    const RptData& first = c->aData.front();
    c->nPad = first.value && first.value().isNumber() ? 2 : 1;
  } else {
    c->nPad = blockPad(a.align, 1);
  }
  // With no open definition, the column is moved into one static object that each such call
  // overwrites, and the returned reference points at it.
  if (definitions().empty()) {
    // A column outside any definition belongs to nothing.
    static TRColumn orphan;
    orphan = std::move(*c);
    return orphan;
  }
  // The reference is taken before the shared pointer moves into the report, and the report keeps
  // the object alive, so the reference stays valid as long as the report does.
  TRColumn& added = *c;
  definitions().back()->aColumns.push_back(std::move(c));
  return added;
}

std::shared_ptr<TReport> RPTEND() {
  if (definitions().empty()) return nullptr;
  std::shared_ptr<TReport> r = std::move(definitions().back());
  definitions().pop_back();
  // lTotal is set when any column keeps a total. A report with no columns is marked as not
  // created.
  r->lTotal = std::any_of(r->aColumns.begin(), r->aColumns.end(), [](const auto& c) { return c->lTotal; });
  if (r->aColumns.empty()) r->lCreated = false;
  return r;
}

// ---- cells -------------------------------------------------------------------

QString TRColumn::dataText(size_t line) const {
  // Lines beyond the column's data, and cells with no value expression, print empty.
  if (line >= aData.size() || !aData[line].value) return {};
  return CVALTOSTR(aData[line].value(), line < aPicture.size() ? aPicture[line] : std::string(), aData[line].decimals);
}

QString TRColumn::totalText() const {
  // The total uses the total picture and the first data line's decimals.
  return CVALTOSTR(Value(nTotal), cTotalPict, aData.empty() ? -1 : aData.front().decimals);
}

// ---- measuring ---------------------------------------------------------------

const QFont& TReport::font(int n) const {
  // Font numbers count from 1 and are clamped into range, so 0 gives the first font and too large
  // a number gives the last.
  static const QFont none;
  if (aFont.empty()) return none;
  return aFont[static_cast<size_t>(std::clamp(n, 1, static_cast<int>(aFont.size())) - 1)].font;
}

double TReport::fontHeight(int n) const {
  if (aFont.empty()) return 0;
  return aFont[static_cast<size_t>(std::clamp(n, 1, static_cast<int>(aFont.size())) - 1)].nHeight;
}

double TReport::textWidth(const QString& text, int n) {
  if (text.isEmpty() || !oDevice) return 0;
  return oDevice->GetTextWidth(text, font(n));
}

namespace {
QColor colourOf(const std::vector<QColor>& colours, int n) {
  // Unlike fonts, a colour number out of range is not clamped; it falls back to black.
  if (n >= 1 && static_cast<size_t>(n) <= colours.size()) return colours[static_cast<size_t>(n) - 1];
  return QColor(Qt::black);
}
}  // namespace

void TRLine::Stabilize(TReport& report) {
  const size_t n = aLine.size();
  aFont.resize(n, 1);
  aPad.resize(n, 1);
  aRow.assign(n, 0);
  aWidth.assign(n, 0);
  nHeight = nWidth = 0;
  // The first line's text decides: when it is empty the whole block has zero height, and Say then
  // draws nothing. Otherwise the heights add up and the width is that of the widest line.
  if (n == 0 || aLine.front()(report).isEmpty()) return;  // takes no room, prints nothing
  for (size_t i = 0; i < n; ++i) {
    nHeight += report.fontHeight(aFont[i]);
    aWidth[i] = report.textWidth(aLine[i](report), aFont[i]);
    nWidth = std::max(nWidth, aWidth[i]);
  }
}

// Lines stack down from top, each advanced by its own font height. These rows are what Say draws
// at.
void TRLine::Place(TReport& report, double top) {
  double y = top;
  for (size_t i = 0; i < aLine.size(); ++i) {
    aRow[i] = y;
    y += report.fontHeight(aFont[i]);
  }
}

void TRLine::Say(TReport& report) {
  if (nHeight <= 0) return;
  for (size_t i = 0; i < aLine.size(); ++i) {
    const QString text = aLine[i](report);
    if (text.isEmpty()) continue;
    const double w = report.textWidth(text, aFont[i]);
    double x = report.nMargin;
    // Pad 2 ends the text at nMargin + nRptWidth, and pad 3 centres it with both halves floored:
    // report width 4000 and text 1001 give nMargin + 2000 - 500. Any other pad starts at nMargin.
    if (aPad[i] == 2)
      x = report.nMargin + report.nRptWidth - w;
    else if (aPad[i] == 3)
      x = report.nMargin + std::floor(report.nRptWidth / 2) - std::floor(w / 2);
    report.oDevice->Say(aRow[i], x, text, &report.font(aFont[i]), 0, colourOf(report.aClrText, aFont[i]), 1, 0);
  }
}

// ---- layout ------------------------------------------------------------------

void TReport::Stabilize() {
  // The flags are cleared on every pass, so the landscape re-run starts clean.
  lStable = false;
  wantLandscape_ = false;
  if (aColumns.empty() || !oDevice || !oDevice->hasDevice()) {
    lCreated = false;
    return;
  }
  // The separator is measured only once, from cCharPattern in font 1, and is kept for the
  // landscape pass.
  if (nSeparator == 0) nSeparator = textWidth(cCharPattern, 1);
  nStdLineHeight = fontHeight(1);

  nMaxTitle = nMaxData = 0;
  for (const auto& c : aColumns) {
    nMaxTitle = std::max(nMaxTitle, c->aTitle.size());
    nMaxData = std::max(nMaxData, c->aData.size());
  }
  // Every column is padded to the same number of title and data lines, with pictures padded by the
  // total picture, so later loops can index any line of any column.
  for (const auto& c : aColumns) {
    c->aTitle.resize(nMaxTitle);
    c->aData.resize(nMaxData);
    c->aPicture.resize(nMaxData, c->cTotalPict);
  }

  oTitle.Stabilize(*this);
  oHeader.Stabilize(*this);
  oFooter.Stabilize(*this);

  for (const auto& c : aColumns) {
    TRColumn& col = *c;
    col.nDataHeight = fontHeight(col.bDataFont);
    col.nTitleHeight = fontHeight(col.bTitleFont);
    double w = 0;
    // A fixed size measures that many "B" in the data font. Otherwise the pattern character is
    // repeated to the length of each data and title text; data text is evaluated on the current
    // record.
    if (col.nSize > 0) {
      w = textWidth(QString(col.nSize, 'B'), col.bDataFont);
    } else {
      // As many "B" as the first record's cell text has characters.
      const QChar pattern = cCharPattern.isEmpty() ? QChar('B') : cCharPattern.at(0);
      auto widthOf = [&](qsizetype chars, int font) { return chars > 0 ? textWidth(QString(chars, pattern), font) : 0.0; };
      for (size_t i = 0; i < nMaxData; ++i) w = std::max(w, widthOf(col.dataText(i).size(), col.bDataFont));
      for (size_t i = 0; i < nMaxTitle; ++i) w = std::max(w, widthOf(col.aTitle[i](*this).size(), col.bTitleFont));
    }
    // A width already set on the column is kept if it is larger; the width never shrinks.
    col.nWidth = std::max(col.nWidth, w);
  }

  nRptWidth = 0;
  for (const auto& c : aColumns) nRptWidth += c->nWidth;
  // Separators fall only between columns, so n columns get n-1. The earlier check guarantees at
  // least one column.
  nRptWidth += static_cast<double>(aColumns.size() - 1) * nSeparator;
  nRptWidth = std::max({nRptWidth, oTitle.nWidth, oHeader.nWidth, oFooter.nWidth});

  // On the first too-wide pass, with lAutoLand set and the job not yet landscape, Activate is
  // asked to switch to landscape and re-run, and lIsNarrow limits this to one try. Otherwise the
  // user is asked. Declining leaves lStable false; accepting clips the report to the page width.
  if (nRptWidth > nWidth) {
    if (lAutoLand && !lIsNarrow && oDevice->GetOrientation() != 2) {
      lIsNarrow = true;
      wantLandscape_ = true;
      return;
    }
    if (!MsgYesNo(Resources::string(5), Resources::string(6))) {
      declined_ = true;
      return;
    }
    nRptWidth = nWidth;
  }

  // The report is centred between the margins. Page 4661, margins 120 and report 4000 give
  // floor(421 / 2) + 120 = 330. Negative free space clamps to 0, so the report then starts at the
  // left margin.
  nMargin = std::max(std::floor((nWidth - nLeftMargin - nRightMargin - nRptWidth) / 2), 0.0) + nLeftMargin;

  aCols.assign(aColumns.size(), 0);
  for (size_t i = 0; i < aColumns.size(); ++i) {
    const TRColumn& c = *aColumns[i];
    // An explicit nCol places a column absolutely, and the columns after it without one follow on
    // from it.
    if (c.nCol > 0)
      aCols[i] = c.nCol;
    else if (i == 0)
      aCols[i] = nMargin;
    else
      aCols[i] = aCols[i - 1] + aColumns[i - 1]->nWidth + nSeparator;
  }

  // The header starts at the top margin with the title below it. The footer is anchored so it ends
  // at the bottom margin, and the column titles start under the title.
  oHeader.Place(*this, nTopMargin);
  oTitle.Place(*this, nTopMargin + oHeader.nHeight);
  oFooter.Place(*this, nHeight - nDnMargin - oFooter.nHeight);
  nTitleRow = nTopMargin + oHeader.nHeight + oTitle.nHeight;

  aDataHeight.assign(nMaxData, 0);
  double tallest = 0;
  for (const auto& c : aColumns) tallest = std::max(tallest, c->nDataHeight);
  // Every data line gets the tallest data font height among the columns; fonts do not vary by
  // line, so all entries are equal.
  for (size_t i = 0; i < nMaxData; ++i)
    for (const auto& c : aColumns) aDataHeight[i] = std::max(aDataHeight[i], c->nDataHeight);
  // The bottom row leaves room for the footer and, when totals print, one standard line plus one
  // tallest data line.
  nBottomRow = nHeight - oFooter.nHeight - nDnMargin - (lTotal ? nStdLineHeight + tallest : 0);
  lStable = true;
}

// ---- running -----------------------------------------------------------------

void TReport::release() {
  // Ends the job directly, without a preview.
  if (oDevice) oDevice->End();
}

void TReport::Activate(WorkArea& area, RptEvents events) {
  area_ = &area;
  events_ = std::move(events);
  // The engine's resource module is switched in for the dialog, and restore puts the previous
  // module back on every exit once the switch has succeeded. release ends the print job on each
  // failure path.
  const std::string previous = Resources::current();
  if (!Resources::use(kModule)) {
    MsgAlert("prev32.dll not found", "Error");
    release();
    return;
  }
  auto restore = [&previous] {
    if (!previous.empty()) Resources::setCurrent(previous);
  };
  if (!lCreated) {
    restore();
    release();
    return;
  }
  Stabilize();
  // The landscape pass reads the new page size from the device and re-runs Stabilize; lIsNarrow
  // keeps it from asking to switch again.
  if (wantLandscape_) {
    oDevice->SetLandscape();
    nWidth = oDevice->nHorzRes();
    nHeight = oDevice->nVertRes();
    Stabilize();
  }
  if (!lStable) {
    restore();
    release();
    return;
  }

  {
    TDialog dlg("PREVIEW_PROC", nullptr, QApplication::activeWindow());
    dlg.setWindowTitle(cName);
    bool running = true;
    // Item 2 is the cancel button. It sets lBreak, which Play checks for each record, and it is
    // disabled when lNoCancel is set.
    dlg.button(2, [this] { lBreak = true; });
    if (QWidget* cancel = dlg.findItem(2)) cancel->setEnabled(!lNoCancel);
    auto* pageLabel = qobject_cast<QLabel*>(dlg.findItem(101));
    onPage = [pageLabel](int page) {
      if (pageLabel) pageLabel->setText(QString::number(page));
    };
    // While Play runs, closing the window is refused; it only sets lBreak, so Play stops at its
    // next record and ends the dialog itself.
    dlg.canClose([&] {
      if (!running) return true;
      if (!lNoCancel) lBreak = true;  // closing the window cancels
      return false;
    });
    // Play runs from the dialog's init, so the progress window is showing while the pages are
    // drawn. Clearing running lets dlg.end close it.
    dlg.onInit([&] {
      Play();
      running = false;
      dlg.end();
    });
    dlg.activate();
    // onPage captures the dialog's label, which is destroyed with the dialog, so it is cleared
    // here.
    onPage = nullptr;
  }
  restore();
  if (events_.afterEnd) events_.afterEnd();
  // The preview shows the pages and ends the job when it closes.
  oDevice->Preview();
  // area_ points at the caller's work area and is valid only during Activate.
  area_ = nullptr;
}

void TReport::Play() {
  // Needs area_ set by Activate.
  WorkArea& area = *area_;
  lFinish = false;
  StartPage();
  if (events_.onStart) events_.onStart();
  EventPace pace;
  pace.now();
  // The loop stops on lBreak, on whileCond returning false, or, when there is no whileCond, at end
  // of file. Records the filter rejects still advance the area and the counter.
  while (!lBreak && (events_.whileCond ? events_.whileCond() : !area.eof())) {
    pace.step();
    // lBreak is checked again after pace.step, so a cancel made in the meantime stops before the
    // record is drawn.
    if (lBreak) break;
    if (!events_.filter || events_.filter()) {
      if (events_.onLineStart) events_.onLineStart();
      for (size_t line = 0; line < nMaxData; ++line) {
        const double h = aDataHeight[line];
        // StartLine may end the page first, so nRow is already on the new page when the cells are
        // drawn.
        StartLine(h);
        for (size_t i = 0; i < aColumns.size(); ++i) {
          const TRColumn& c = *aColumns[i];
          // Trailing spaces are trimmed and blank cells skipped. The text is cut to the column
          // width, with the report pad converted to Say's align code.
          const QString text = trimRight(c.dataText(line));
          if (!text.isEmpty())
            oDevice->Say(nRow, aCols[i], text, &font(c.bDataFont), c.nWidth, colourOf(aClrText, c.bDataFont), 1,
                         c.nPad - 1);
        }
        // Totals are added after the line is drawn. Only numeric values count, a column whose
        // bTotalExpr returns false is skipped, and the value expression is evaluated again here.
        for (const auto& c : aColumns) {
          if (!c->lTotal || !c->aData[line].value) continue;
          if (c->bTotalExpr && !c->bTotalExpr()) continue;
          const Value v = c->aData[line].value();
          if (v.isNumber()) c->nTotal += v.number();
        }
        EndLine(h);
      }
      if (events_.onLineEnd) events_.onLineEnd();
    }
    area.skip(1);
    ++nCounter;
    if (events_.onChange) events_.onChange();
  }
  // Setting lFinish before the last EndPage makes it print the grand-total label and stops it from
  // opening another page. onEnd is skipped after a cancel.
  lFinish = true;
  if (!lBreak && events_.onEnd) events_.onEnd();
  EndPage();
}

void TReport::StartPage() {
  oDevice->StartPage();
  // The page counter feeds the dialog's label. Header, title and column titles then draw at the
  // rows Stabilize placed.
  ++nPage;
  if (onPage) onPage(nPage);
  if (events_.onPageStart) events_.onPageStart();
  oHeader.Say(*this);
  oTitle.Say(*this);
  ColTitle();
  lFirstRow = true;
}

void TReport::ColTitle() {
  nRow = nTitleRow;
  // nTitleUpLine and nTitleDnLine choose the rules: 1 single, 2 double, anything else none.
  TotalLine(nTitleUpLine);
  for (size_t t = 0; t < nMaxTitle; ++t) {
    double tallest = 0;
    for (size_t i = 0; i < aColumns.size(); ++i) {
      const TRColumn& c = *aColumns[i];
      tallest = std::max(tallest, c.nTitleHeight);
      const QString text = c.aTitle[t](*this);
      if (!text.isEmpty())
        oDevice->Say(nRow, aCols[i], text, &font(c.bTitleFont), c.nWidth, colourOf(aClrText, c.bTitleFont), 1,
                     c.nPad - 1);
    }
    // Each title line moves down by the tallest title font among the columns.
    nRow += tallest;
  }
  TotalLine(nTitleDnLine);
}

void TReport::TotalLine(int kind) {
  if (kind != 1 && kind != 2) return;
  const double r = ruleHeight();
  auto rule = [this](double y) {
    for (size_t i = 0; i < aColumns.size(); ++i)
      oDevice->Line(y, aCols[i], y, aCols[i] + aColumns[i]->nWidth, oPenHorz.width, oPenHorz.colour);
  };
  // A single rule sits in the middle of the floored rule height; a double rule sits at 40% and
  // 60%. With r 50, single goes at +25 and double at +20 and +30, both advancing 50.
  if (kind == 1) {
    rule(nRow + std::floor(std::floor(r) * 0.5));
    nRow += std::floor(r);
  } else {
    rule(nRow + std::floor(r * 0.4));
    rule(nRow + std::floor(r * 0.6));
    nRow += r;
  }
}

void TReport::PageTotal() {
  TotalLine(nTotalLine);
  // The finishing page prints cGrandTotal and other pages cPageTotal, drawn opaque at the first
  // column with no width limit.
  const QString label = lFinish ? cGrandTotal : cPageTotal;
  if (!label.isEmpty() && !aCols.empty())
    oDevice->Say(nRow, aCols[0], label, &font(1), 0, colourOf(aClrText, 1), 2, 0);
  for (size_t i = 0; i < aColumns.size(); ++i) {
    const TRColumn& c = *aColumns[i];
    if (!c.lTotal) continue;
    // nTotal only grows during Play, so each page's total is the running sum up to that page.
    oDevice->Say(nRow, aCols[i], c.totalText(), &font(c.bTotalFont), c.nWidth, colourOf(aClrText, c.bTotalFont), 1,
                 c.nPad - 1);
  }
  nRow += nStdLineHeight;
}

void TReport::EndPage() {
  // Totals print on every page only when lPageTotal is set; otherwise they print on the last page
  // only.
  if (lTotal && (lPageTotal || lFinish)) PageTotal();
  oFooter.Say(*this);
  if (events_.onPageEnd) events_.onPageEnd();
  oDevice->EndPage();
  if (events_.afterPage) events_.afterPage();
  // EndPage opens the next page itself, so a break from StartLine lands on a page that already has
  // its header and titles. After the last page no empty page is opened.
  if (!lFinish) StartPage();
}

// The page breaks when the line would reach nBottomRow.
void TReport::StartLine(double height) {
  // A line that cannot fit even on an empty page prints there anyway rather
  // than leaving an empty page before it.
  if (nRow + height >= nBottomRow && !lFirstRow) EndPage();
}

void TReport::EndLine(double height) {
  nRow += height;
  lFirstRow = false;
}

}  // namespace zol
