/*
 * Connects print jobs to Qt printing. QtBackend keeps the process-wide selection as a printer name
 * plus a page layout; it fills them from the system default on first use, and each accepted dialog
 * writes the user's choice back into them. createDevice copies that selection into a QtDevice,
 * which owns its own QPrinter and hands out a QPainter between beginDocument and endDocument. The
 * built-in PDF printer is recognised by its name alone and gets a fixed A4, 600 dpi setup instead
 * of a system queue. printerBackend creates the Qt backend on its first call unless
 * setPrinterBackend installed another.
 */
#include "report/printer_backend.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace zol {

const char* const kPdfPrinterName = "Archivo PDF";

namespace {

// The built-in PDF printer: A4 at 600 dpi, vector output to a file the user
// picks when a document starts.
constexpr int kPdfDpi = 600;

bool isPdf(const QString& name) { return name == kPdfPrinterName; }

// The device and both dialogs start from this, so every QPrinter gets the same output format (and,
// for PDF, the same resolution and A4 paper) before the saved layout is laid over it.
void setUpPrinter(QPrinter& p, const QString& name) {
  if (isPdf(name)) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setResolution(kPdfDpi);
    p.setPageSize(QPageSize(QPageSize::A4));
  } else {
    p.setOutputFormat(QPrinter::NativeFormat);
    p.setPrinterName(name);
  }
}

// For a system printer the driver falls back to "CUPS" when Qt reports no make and model, so the
// middle field of the "name,driver,port" model string is never empty.
PrinterInfo infoOf(const QString& name) {
  if (isPdf(name)) return {name, "PDF", "FILE:"};
  const QPrinterInfo pi = QPrinterInfo::printerInfo(name);
  return {name, pi.makeAndModel().isEmpty() ? QString("CUPS") : pi.makeAndModel(), pi.location()};
}

class QtDevice : public PrintDevice {
 public:
  // The selection's layout is applied after the printer's defaults so its paper and orientation
  // win, and the PDF resolution is pinned to 600 dpi once more after the layout is set.
  QtDevice(const QString& name, const QPageLayout& layout, const QString& pdfFile) : name_(name), pdfFile_(pdfFile) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*printer_, name);
    printer_->setPageLayout(layout);
    if (isPdf(name)) printer_->setResolution(kPdfDpi);
  }
  PrinterInfo info() const override { return infoOf(name_); }
  // Measures the paint rectangle of the current layout at the printer's resolution. A 600 dpi
  // printer with an 8 inch wide paint rectangle gives horzRes 4800 and logPixelX 600. The offsets
  // are the rectangle's top-left corner in pixels, and the millimetre sizes are truncated to whole
  // millimetres.
  DeviceMetrics metrics() const override {
    DeviceMetrics m;
    const QPageLayout layout = printer_->pageLayout();
    const int dpi = printer_->resolution();
    const QRect paint = layout.paintRectPixels(dpi);
    const QRectF mm = layout.paintRect(QPageLayout::Millimeter);
    m.horzRes = paint.width();
    m.vertRes = paint.height();
    m.horzSize = static_cast<int>(mm.width());
    m.vertSize = static_cast<int>(mm.height());
    m.logPixelX = m.logPixelY = dpi;
    m.xOffset = paint.left();
    m.yOffset = paint.top();
    return m;
  }
  QPainter* beginDocument(const QString& name) override {
    // For the PDF printer the file is the pdfPrinterOutput value copied when the device was
    // created, or else the user's choice from a save dialog. An empty result returns null before
    // any painter exists, and a missing extension is added, so "report" becomes "report.pdf".
    if (isPdf(name_)) {
      QString file = pdfFile_;
      if (file.isEmpty())
        file = QFileDialog::getSaveFileName(nullptr, "Imprimir en un archivo PDF", QString(),
                                            "Archivos PDF (*.pdf)");
      if (file.isEmpty()) return nullptr;
      if (!file.endsWith(".pdf", Qt::CaseInsensitive)) file += ".pdf";
      printer_->setOutputFileName(file);
    }
    printer_->setDocName(name);
    painter_ = std::make_unique<QPainter>();
    // A painter that cannot begin is dropped, so a later endDocument returns false instead of
    // ending an inactive painter.
    if (!painter_->begin(printer_.get())) {
      painter_.reset();
      return nullptr;
    }
    return painter_.get();
  }
  bool newPage() override { return printer_->newPage(); }
  bool endDocument() override {
    // Returns false when no document was started. The painter is released in every case, so a
    // second call also returns false.
    if (!painter_) return false;
    const bool ok = painter_->end();
    painter_.reset();
    return ok;
  }

 private:
  QString name_;
  QString pdfFile_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
};

class QtBackend : public PrinterBackend {
 public:
  // System printers come first, in Qt's order, and the PDF printer is always appended last, so the
  // list has an entry even when no printer is installed.
  std::vector<PrinterInfo> printers() override {
    std::vector<PrinterInfo> out;
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
      out.push_back({p.printerName(), p.makeAndModel(), p.location()});
    out.push_back({kPdfPrinterName, "PDF", "FILE:"});
    return out;
  }
  // Looks only at Qt's installed printer names, which do not include the built-in PDF entry.
  bool anyPrinter() override { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

  PrinterInfo selected() override {
    ensureSelection();
    return infoOf(name_);
  }
  bool select(const QString& name) override {
    // A name that is neither the PDF printer nor installed is refused and the selection stays as
    // it was. On success the layout is reset to that printer's own defaults, so an orientation set
    // earlier is lost.
    if (!isPdf(name) && !QPrinterInfo::availablePrinterNames().contains(name)) return false;
    name_ = name;
    // That printer's own defaults.
    QPrinter p(QPrinter::HighResolution);
    setUpPrinter(p, name);
    layout_ = p.pageLayout();
    return true;
  }
  int orientation() override {
    ensureSelection();
    // Converts Qt's orientation to the job codes: 2 for landscape, 1 for portrait.
    return layout_.orientation() == QPageLayout::Landscape ? 2 : 1;
  }
  void setOrientation(int o) override {
    ensureSelection();
    // Any value other than 2 gives portrait.
    layout_.setOrientation(o == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  }
  std::unique_ptr<PrintDevice> createDevice() override {
    ensureSelection();
    return std::make_unique<QtDevice>(name_, layout_, pdfPrinterOutput());
  }
  std::unique_ptr<PrintDevice> printDialog(bool selectionOnly, QWidget* parent) override {
    ensureSelection();
    // The dialog edits a temporary QPrinter loaded with the selection. Only after OK does take
    // copy the result back, and the returned device is then built from the updated selection.
    QPrinter p(QPrinter::HighResolution);
    setUpPrinter(p, name_);
    p.setPageLayout(layout_);
    QPrintDialog dlg(&p, parent);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, selectionOnly);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dlg.exec() != QDialog::Accepted) return nullptr;
    take(p);
    return createDevice();
  }
  bool setupDialog(QWidget* parent) override {
    ensureSelection();
    // Works like printDialog but returns no device; the selection keeps the accepted choice for
    // later jobs.
    QPrinter p(QPrinter::HighResolution);
    setUpPrinter(p, name_);
    p.setPageLayout(layout_);
    QPrintDialog dlg(&p, parent);
    dlg.setWindowTitle("Configuración de la Impresora");
    // The choice is kept for later jobs; nothing prints now.
    for (auto* box : dlg.findChildren<QDialogButtonBox*>())
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText("&Aceptar");
    if (dlg.exec() != QDialog::Accepted) return false;
    take(p);
    return true;
  }

 private:
  // Runs its body only while no name is chosen. It picks the default printer if that printer is
  // installed, otherwise the first installed printer, otherwise the PDF printer. Every public
  // method that reads the selection calls this first, so name_ and layout_ are always set before
  // use.
  void ensureSelection() {
    if (!name_.isEmpty()) return;
    const QString def = QPrinterInfo::defaultPrinterName();
    const QStringList all = QPrinterInfo::availablePrinterNames();
    if (!def.isEmpty() && all.contains(def))
      select(def);
    else if (!all.isEmpty())
      select(all.first());
    else
      select(kPdfPrinterName);
  }
  // What the user chose in a dialog becomes the selection.
  void take(QPrinter& p) {
    // A dialog left on PDF output becomes the built-in PDF printer, whatever printer name the
    // QPrinter carries.
    if (p.outputFormat() == QPrinter::PdfFormat) {
      name_ = kPdfPrinterName;
    } else {
      name_ = p.printerName();
    }
    layout_ = p.pageLayout();
  }

  QString name_;
  QPageLayout layout_;
};

// A function-local static, so the slot exists on first use regardless of static initialisation
// order. It stays empty until printerBackend or setPrinterBackend fills it.
std::unique_ptr<PrinterBackend>& slot() {
  static std::unique_ptr<PrinterBackend> backend;
  return backend;
}

}  // namespace

// A shared, mutable file name. createDevice copies it into each QtDevice, so changing it affects
// only devices created afterwards.
QString& pdfPrinterOutput() {
  static QString file;
  return file;
}

PrinterBackend& printerBackend() {
  auto& b = slot();
  // A null left by setPrinterBackend is replaced here by a fresh Qt backend on the next call, and
  // that backend's selection starts empty again.
  if (!b) b = std::make_unique<QtBackend>();
  return *b;
}

void setPrinterBackend(std::unique_ptr<PrinterBackend> backend) { slot() = std::move(backend); }

}  // namespace zol
