#pragma once
// A printer backend for tests: printers that exist only in memory. Each
// recorded page's drawing calls are kept (so a listing's test can ask what
// was drawn where), and each printed document keeps its pages as small
// pictures, so a test can tell which pages went to the printer.
#include <QImage>
#include <map>
#include <memory>

#include "report/page_surface.h"
#include "report/printer_backend.h"

namespace zol {

class RecordingBackend : public PrinterBackend {
 public:
  struct Printed {
    QString document;
    QString printer;
    std::vector<QImage> pages;  // an eighth of the printer's pixels
  };

  // Printers named by `names` (none: "no printer installed"), each A4 at
  // 600 dpi with a printable area 1/4 inch in from every edge.
  explicit RecordingBackend(QStringList names = {"Prueba"});

  DeviceMetrics metricsFor(int orientation) const;

  std::vector<PrinterInfo> printers() override;
  bool anyPrinter() override { return !names_.isEmpty(); }
  PrinterInfo selected() override;
  bool select(const QString& name) override;
  int orientation() override { return orientation_; }
  void setOrientation(int o) override { orientation_ = o == 2 ? 2 : 1; }
  std::unique_ptr<PrintDevice> createDevice() override;
  std::unique_ptr<PrintDevice> printDialog(bool selectionOnly, QWidget* parent) override;
  bool setupDialog(QWidget* parent) override;
  PageSurface* watchPage(const QString& document, int page) override;

  // The calls drawn on page `page` (from 1) of the last job named `document`.
  const CallList* page(const QString& document, int page) const;
  int pageCount(const QString& document) const;

  // What the dialogs answer: OK (true) or cancel.
  bool dialogAnswer = true;
  // Printers refuse every document (a queue that is down).
  bool refuseDocuments = false;
  int dialogs = 0;  // how many dialogs were shown
  std::vector<Printed> printed;

 private:
  QStringList names_;
  QString selected_;
  int orientation_ = 1;
  std::map<QString, std::vector<std::unique_ptr<CallList>>> pages_;
};

}  // namespace zol
