/*
 * Implements the print job behind the job functions. PRINTBEGIN builds a TPrinter through New and
 * keeps it as the current job in a process-wide shared pointer, and PAGEBEGIN/PAGEEND forward to
 * StartPage/EndPage. Say, Line, Box, FillRect and SayBitmap build DrawCall values and pass them to
 * draw, which sends each to a page recorder in preview mode (lMeta) or to a painter on the printer
 * document otherwise, plus any page watcher. In preview mode every page is saved to its own file
 * in the temp folder. PRINTEND hands such a job to TPreview, and any other job goes to End, which
 * removes the page files and releases the device.
 */
#include "report/printer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "report/preview.h"
#include "ui/font.h"
#include "ui/msg.h"
#include "ui/resources.h"

namespace zol {

namespace {

// Never destroyed: a job still current at exit must not end after it.
std::shared_ptr<TPrinter>& current() {
  // The shared pointer is reached through a reference, so PRINTBEGIN assigns the job here and End
  // or PRINTEND reset it in the same place.
  static auto* job = new std::shared_ptr<TPrinter>();
  return *job;
}

// The folder of the page files: TEMP, else TMP, else the system's.
QString pageFolder() {
  QString dir = qEnvironmentVariable("TEMP");
  if (dir.isEmpty()) dir = qEnvironmentVariable("TMP");
  // A trailing separator is dropped because nextPageFile adds "/" itself, so "C:\Temp\" becomes
  // "C:\Temp".
  if (dir.endsWith('/') || dir.endsWith('\\')) dir.chop(1);
  // A variable that names a folder which does not exist falls back to the system folder as well.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  return dir;
}

}  // namespace

std::shared_ptr<TPrinter> TPrinter::New(const QString& document, bool userChoice, bool meta, const QString& model,
                                        bool modalPreview, bool selectionOnly) {
  std::shared_ptr<TPrinter> job(new TPrinter);
  PrinterBackend& backend = printerBackend();
  if (userChoice) {
    job->hDC_ = backend.printDialog(selectionOnly, QApplication::activeWindow());
  } else if (model.isEmpty()) {
    job->hDC_ = backend.createDevice();
  } else {
    // That printer with its defaults becomes the selection, for later jobs too.
    if (backend.select(model.section(',', 0, 0))) job->hDC_ = backend.createDevice();
  }
  // The offsets feed toPix, and nOrient is kept so End can put the orientation back.
  if (job->hDC_) {
    const DeviceMetrics m = job->hDC_->metrics();
    job->nXOffset = m.xOffset;
    job->nYOffset = m.yOffset;
    job->nOrient = backend.orientation();
    job->cModel = job->hDC_->info().model();
  } else if (!backend.anyPrinter() && backend.printers().empty()) {
    MsgStop("There are no printers installed!\nPlease exit this application and install a printer.");
  } else {
    job->nOrient = 1;  // the user cancelled the dialog
  }
  job->cDocument = document;
  job->lMeta = meta;
  job->lPrvModal = modalPreview;
  // cDir is set only in preview mode, the only mode in which nextPageFile is called.
  if (meta) job->cDir = pageFolder();
  return job;
}

TPrinter::~TPrinter() {
  // A job dropped without End still leaves no page files behind.
  if (hDC_ || !aMeta.isEmpty()) End();
}

void TPrinter::setDevice(std::unique_ptr<PrintDevice> device) {
  hDC_ = std::move(device);
  if (hDC_) cModel = hDC_->info().model();
}

QString TPrinter::nextPageFile() {
  // The millisecond clock, or the number after the last one handed out when
  // pages come faster than one a millisecond.
  static qint64 last = 0;
  // The static is shared by every job, so names keep rising across jobs. With the clock at 1000
  // and last at 1000, n starts at 1001.
  qint64 n = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
  QString name;
  for (;; ++n) {
    name = cDir + "/" + QString::number(n) + ".emf";
    // Created here and now, only when new: the name is this job's from the
    // start, whoever else uses the folder.
    QFile f(name);
    // NewOnly fails when the name exists, so the loop moves on to n+1. The empty file is filled
    // later by EndPage.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    // A folder we cannot write in: the page cannot be saved whatever its name.
    if (!f.exists()) break;
  }
  last = n;
  return name;
}

void TPrinter::StartPage() {
  if (!hDC_) return;
  // nPage counts started pages, and Preview requires at least one.
  ++nPage;
  watcher_ = printerBackend().watchPage(cDocument, nPage);
  if (lMeta) {
    // A recorder left by a page that was never ended is dropped unsaved.
    closeRecording();
    aMeta << nextPageFile();
    const DeviceMetrics m = hDC_->metrics();
    // The recorder takes the device resolution, clamped to at least 1×1.
    recording_ = std::make_unique<PageRecorder>(QSize(std::max(1, m.horzRes), std::max(1, m.vertRes)));
  } else {
    // The spooler takes at most 31 characters of the name.
    if (!lStarted) {
      // If beginDocument fails, lStarted stays false and the next StartPage tries again. Once it
      // succeeds, later pages use newPage instead.
      printerPainter_ = hDC_->beginDocument(cDocument.left(31));
      lStarted = printerPainter_ != nullptr;
      if (printerPainter_) printing_ = std::make_unique<PainterSurface>(*printerPainter_);
    } else if (printerPainter_) {
      hDC_->newPage();
    }
  }
  // Drawing is accepted only while this flag is set.
  pageOpen_ = true;
}

void TPrinter::EndPage() {
  if (!hDC_) return;
  pageOpen_ = false;
  watcher_ = nullptr;
  if (!lMeta) return;
  if (!recording_) {
    MsgAlert("The temporal metafile could not be created", "Printer object Error");
    return;
  }
  // This is the name StartPage reserved for the page.
  const QString file = aMeta.last();
  const bool saved = recording_->save(file);
  recording_.reset();
  // The file's existence is checked as well as the save result.
  if (!saved || !QFileInfo::exists(file))
    MsgAlert("Could not create temporary file: " + file +
                 "\n\nPlease check your free space on your hard drive \nand the amount of files handles available.",
             "Print preview error");
}

void TPrinter::closeRecording() { recording_.reset(); }

void TPrinter::End() {
  if (hDC_) {
    if (lStarted && printerPainter_) hDC_->endDocument();
    printing_.reset();
    printerPainter_ = nullptr;
    lStarted = false;
    closeRecording();
    // 1 restores portrait, any other nonzero value landscape, and 0 leaves the orientation alone.
    if (nOrient) printerBackend().setOrientation(nOrient == 1 ? 1 : 2);
    hDC_.reset();
  }
  // Page files are removed even when there is no device.
  for (const QString& f : aMeta) QFile::remove(f);
  aMeta.clear();
  hasFont_ = false;
  oFont_ = QFont();
  // The current pointer is cleared only if it still refers to this job.
  if (current().get() == this) current().reset();
}

void TPrinter::Preview() {
  // The job is taken off current so the preview becomes its owner. Without pages or a device the
  // job simply ends.
  if (lMeta && nPage > 0 && hDC_) {
    if (current().get() == this) current().reset();
    // shared_from_this needs the job to be held by a shared_ptr, which New ensures.
    TPreview::open(shared_from_this());
    return;
  }
  End();
}

// ---- drawing ---------------------------------------------------------------

void TPrinter::draw(const DrawCall& call, const QPixmap& pixmap) {
  if (!hDC_ || !pageOpen_) return;  // between pages drawing is lost
  // Exactly one of the two paths applies, by lMeta. The watcher gets every call in either mode.
  if (lMeta && recording_) recording_->draw(call, pixmap);
  if (!lMeta && printing_) printing_->draw(call, pixmap);
  if (watcher_) watcher_->draw(call, pixmap);
}

const QFont& TPrinter::SetFont(const QFont* f) {
  if (f) {
    oFont_ = *f;
    hasFont_ = true;
  } else if (!hasFont_) {
    // With no font set yet, the default is Courier 12. A later call with null returns the last
    // font set.
    oFont_ = font("COURIER", 12);
    hasFont_ = true;
  }
  return oFont_;
}

QFont TPrinter::font(const QString& face, double points, bool bold, bool italic, bool underline) {
  const int dpi = std::max(1, nLogPixelY());
  // Points become device pixels, so 12 pt at 600 dpi is 100 px. A negative size is taken as
  // positive.
  const int px = std::max(1, static_cast<int>(std::lround(std::fabs(points) * dpi / 72.0)));
  QFont f = TFont(face, px, bold, italic).font();
  f.setUnderline(underline);
  return f;
}

double TPrinter::GetTextWidth(const QString& text, const QFont& f) {
  SetFont(&f);
  return QFontMetricsF(f).horizontalAdvance(text);
}

double TPrinter::GetTextHeight(const QString&, const QFont& f) {
  SetFont(&f);
  // The set pixel size is used when there is one, otherwise the font's line height.
  return std::abs(f.pixelSize() > 0 ? f.pixelSize() : QFontMetricsF(f).height());
}

void TPrinter::Say(double row, double col, const QString& text, const QFont* f, double width, const QColor& colour,
                   int bkMode, int align) {
  if (!hDC_) return;
  const QFont use = f ? *f : SetFont();
  // A negative align takes the job's nPad.
  if (align < 0) align = nPad;
  DrawCall c;
  c.kind = DrawCall::Kind::Text;
  c.text = text;
  c.font = use;
  c.colour = colour;
  c.opaque = bkMode == 2;
  const int y = static_cast<int>(row);
  if (width <= 0) {
    double x = col;
    if (align == 1 || align == 2) {
      const double w = GetTextWidth(text, use);
      // 1 ends the text at col and 2 centres it on col. For text 100 wide at col 300 that gives x
      // 300−100=200 for 1 and 300−50=250 for 2, clamped at 0.
      x = std::max(0.0, align == 1 ? col - w : col - w / 2);
    }
    // Left-aligned from x, never cut: a wide rectangle.
    c.rect = QRect(static_cast<int>(x), y, 1 << 20, 1 << 20);
    c.align = 0;
  } else {
    const double h = GetTextHeight(text, use);
    // The box is 1.5 text heights tall and clips the text to width.
    c.rect = QRect(static_cast<int>(col), y, static_cast<int>(width), static_cast<int>(1.5 * h));
    c.align = align;
    c.clipped = true;
  }
  draw(c);
}

void TPrinter::Line(double top, double left, double bottom, double right, int penWidth, const QColor& colour) {
  DrawCall c;
  c.kind = DrawCall::Kind::Line;
  // The arguments come top-first but QLine takes x first, so (left, top) to (right, bottom).
  c.line = QLine(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
  c.penWidth = penWidth;
  c.colour = colour;
  draw(c);
}

void TPrinter::Box(double top, double left, double bottom, double right, int penWidth, const QColor& colour) {
  DrawCall c;
  c.kind = DrawCall::Kind::Box;
  c.rect = QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                 QPoint(static_cast<int>(right), static_cast<int>(bottom)));
  c.penWidth = penWidth;
  c.colour = colour;
  draw(c);
}

void TPrinter::FillRect(double top, double left, double bottom, double right, const QColor& colour) {
  DrawCall c;
  c.kind = DrawCall::Kind::Fill;
  c.rect = QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                 QPoint(static_cast<int>(right), static_cast<int>(bottom)));
  c.colour = colour;
  draw(c);
}

void TPrinter::SayBitmap(double row, double col, const QString& picture, double width, double height) {
  if (!hDC_) return;
  QPixmap pix;
  // An existing file is loaded from disk, anything else is looked up as a resource name, and a
  // null pixmap draws nothing.
  if (QFileInfo(picture).isFile())
    pix.load(picture);
  else
    pix = Resources::bitmap(picture.toStdString());
  if (pix.isNull()) return;
  DrawCall c;
  c.kind = DrawCall::Kind::Bitmap;
  c.rect = QRect(static_cast<int>(col), static_cast<int>(row), static_cast<int>(width), static_cast<int>(height));
  c.text = picture;
  draw(c, pix);
}

// ---- units -----------------------------------------------------------------

TPrinter::Pos TPrinter::toPix(double row, double col, double perUnitRow, double perUnitCol) const {
  // Units times pixels per unit, minus the printable offset, clamped at 0, in the order {row,
  // col}. With vertRes 2000 and vertSize 200 mm (10 px/mm), 15 mm less a 50 offset gives 100.
  return {std::max(0.0, row * perUnitRow - nYOffset), std::max(0.0, col * perUnitCol - nXOffset)};
}

TPrinter::Pos TPrinter::Mmtr2Pix(double row, double col) const {
  const DeviceMetrics m = metrics();
  // A device reporting no physical size gives a default Pos.
  if (m.horzSize <= 0 || m.vertSize <= 0) return {};
  return toPix(row, col, double(m.vertRes) / m.vertSize, double(m.horzRes) / m.horzSize);
}

TPrinter::Pos TPrinter::Cmtr2Pix(double row, double col) const { return Mmtr2Pix(row * 10, col * 10); }

TPrinter::Pos TPrinter::Inch2Pix(double row, double col) const { return Mmtr2Pix(row * 25.4, col * 25.4); }

TPrinter::Pos TPrinter::Pix2Mmtr(double x, double y) const {
  const DeviceMetrics m = metrics();
  if (m.logPixelX <= 0 || m.logPixelY <= 0) return {};
  // Divides by logical pixels per inch and adds no offset back, so 300 px at 600 dpi is 12.7 mm.
  return {x * 25.4 / m.logPixelX, y * 25.4 / m.logPixelY};
}

TPrinter::Pos TPrinter::Pix2Inch(double x, double y) const {
  const DeviceMetrics m = metrics();
  if (m.logPixelX <= 0 || m.logPixelY <= 0) return {};
  return {x / m.logPixelX, y / m.logPixelY};
}

// ---- orientation and device ------------------------------------------------

int TPrinter::GetOrientation() const { return printerBackend().orientation(); }

void TPrinter::SetLandscape() {
  // The backend's orientation changes for later jobs too, and Rebuild picks it up.
  printerBackend().setOrientation(2);
  Rebuild();
}

void TPrinter::SetPortrait() {
  printerBackend().setOrientation(1);
  Rebuild();
}

void TPrinter::Rebuild() {
  // An open document is ended and the recording dropped. With lStarted cleared, the next StartPage
  // begins a fresh document on the new device.
  if (lStarted && hDC_ && printerPainter_) hDC_->endDocument();
  printing_.reset();
  printerPainter_ = nullptr;
  if (lMeta) closeRecording();
  hDC_ = printerBackend().createDevice();
  lStarted = false;
  lModified = true;
}

QString TPrinter::GetModel() const { return hDC_ ? hDC_->info().name : QString(); }
QString TPrinter::GetDriver() const { return hDC_ ? hDC_->info().driver : QString(); }
QString TPrinter::GetPort() const { return hDC_ ? hDC_->info().port : QString(); }

// ---- the job functions -----------------------------------------------------

std::shared_ptr<TPrinter> PRINTBEGIN(const QString& document, bool userChoice, bool preview, const QVariant& printer,
                                     bool modalPreview, bool selectionOnly) {
  QString model;
  // A string matches a name case-insensitively, exact names first and then substrings. A number is
  // a 1-based index, so 2 in [A, B, C] picks B.
  if (printer.isValid() && !printer.isNull()) {
    const std::vector<PrinterInfo> list = printerBackend().printers();
    const PrinterInfo* match = nullptr;
    if (printer.typeId() == QMetaType::QString) {
      const QString want = printer.toString();
      for (const auto& p : list)
        if (!match && p.name.compare(want, Qt::CaseInsensitive) == 0) match = &p;
      for (const auto& p : list)
        if (!match && p.name.contains(want, Qt::CaseInsensitive)) match = &p;
    } else {
      const qlonglong n = printer.toLongLong();
      if (n >= 1 && n <= static_cast<qlonglong>(list.size())) match = &list[static_cast<size_t>(n - 1)];
    }
    if (match) {
      model = match->model();
    } else {
      // An unmatched printer beeps and falls back to the printer dialog.
      MsgBeep();
      userChoice = true;
    }
  }
  // The previous current job is released, and if nothing else holds it, its destructor ends it.
  current() = TPrinter::New(document, userChoice, preview, model, modalPreview, selectionOnly);
  return current();
}

void PAGEBEGIN() {
  // The local copy keeps the job alive for the length of the call.
  if (auto job = current()) job->StartPage();
}

void PAGEEND() {
  if (auto job = current()) job->EndPage();
}

void PRINTEND() {
  std::shared_ptr<TPrinter> job = current();
  // Current is cleared before Preview or End, so a later PRINTBEGIN starts clean.
  current().reset();
  if (!job) return;
  if (job->lMeta)
    job->Preview();
  else
    job->End();
}

std::shared_ptr<TPrinter> currentPrintJob() { return current(); }

void PRINTERSETUP() { printerBackend().setupDialog(QApplication::activeWindow()); }

QStringList AGETPRINTERS() {
  QStringList names;
  for (const auto& p : printerBackend().printers()) names << p.name;
  return names;
}

// ---- replay ----------------------------------------------------------------

bool playPage(QPainter& painter, const QString& file, const QRectF& target) {
  PageRecording page;
  // The painter is not touched when the file cannot be loaded.
  if (!page.load(file)) return false;
  page.play(painter, target);
  return true;
}

}  // namespace zol
