#pragma once
// How print jobs reach printers: one small interface, so the jobs, the preview
// and the tests do not care whether pages go to a CUPS printer, to the
// built-in PDF printer or to a test's list of drawing calls.
//
// The printer selection is process-wide: the printer and its settings (paper,
// orientation) that every new job uses. It starts as the system's default
// printer the first time anything asks for it.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QWidget;

namespace zol {

class PageSurface;

struct PrinterInfo {
  QString name, driver, port;
  // "name,driver,port": how a job names its printer.
  QString model() const { return name + "," + driver + "," + port; }
};

// What a job measures its pages with, in device pixels of the printer.
struct DeviceMetrics {
  int horzRes = 0, vertRes = 0;      // printable width and height in pixels
  int horzSize = 0, vertSize = 0;    // printable width and height in millimetres
  int logPixelX = 0, logPixelY = 0;  // pixels per inch
  int xOffset = 0, yOffset = 0;      // printable area from the paper's left and top edges
};

// A device of one printer with fixed settings: measures pages and prints them.
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual PrinterInfo info() const = 0;
  virtual DeviceMetrics metrics() const = 0;
  // Starts a print document; the painter draws on its first page in device
  // pixels from the printable area's corner. Null when it cannot start (the
  // user cancelled the PDF file choice, the printer refused).
  virtual QPainter* beginDocument(const QString& name) = 0;
  virtual bool newPage() = 0;
  virtual bool endDocument() = 0;
};

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // Installed printers in the system's order. The Qt backend adds its
  // built-in PDF printer at the end.
  virtual std::vector<PrinterInfo> printers() = 0;
  // True when the system has any printer at all (the built-in one aside).
  virtual bool anyPrinter() = 0;

  // The selection's printer; the system's default the first time.
  virtual PrinterInfo selected() = 0;
  // Makes `name` the selection's printer, with that printer's default settings.
  virtual bool select(const QString& name) = 0;
  virtual int orientation() = 0;  // 1 portrait, 2 landscape
  virtual void setOrientation(int orientation) = 0;

  // A device for the selection as it is now; null when there is none.
  virtual std::unique_ptr<PrintDevice> createDevice() = 0;
  // The system's print dialog on the selection; on OK the selection holds
  // the choice and a device for it comes back, null when cancelled.
  virtual std::unique_ptr<PrintDevice> printDialog(bool selectionOnly, QWidget* parent) = 0;
  // The system's printer-setup dialog on the selection (printer, paper,
  // orientation). False when cancelled.
  virtual bool setupDialog(QWidget* parent) = 0;

  // A test backend sees each recorded page's drawing calls through this
  // surface (null: nobody watches). `page` counts from 1 within `document`.
  virtual PageSurface* watchPage(const QString& document, int page) {
    (void)document;
    (void)page;
    return nullptr;
  }
};

// The process's backend: the Qt one unless a test installed another.
PrinterBackend& printerBackend();
// Installs a backend (tests); null puts the Qt backend back.
void setPrinterBackend(std::unique_ptr<PrinterBackend> backend);

// Name of the built-in PDF printer in the printer lists.
extern const char* const kPdfPrinterName;
// The file the built-in PDF printer writes; empty (the default) asks the user
// when a document starts. Benchmarks and tests set it.
QString& pdfPrinterOutput();

}  // namespace zol
