/*
 * Simulates printers in memory for tests. RecordingBackend holds the printer names, the selected
 * one and its orientation. Each RecordingDevice it creates reports fixed A4 metrics and paints
 * real documents into reduced images, which it appends to the backend's printed list. Separately,
 * watchPage hands out a fresh CallList for each recorded page, grouped by document name, and page
 * and pageCount read them back. Devices hold a reference to their backend, so the backend must
 * outlive them.
 */
#include "report/recording_backend.h"

#include <QPainter>

namespace zol {

namespace {

constexpr int kDpi = 600;
constexpr int kScale = 8;

class RecordingDevice : public PrintDevice {
 public:
  RecordingDevice(RecordingBackend& owner, QString name, int orientation)
      : owner_(owner), name_(std::move(name)), orientation_(orientation) {}
  PrinterInfo info() const override { return {name_, "Prueba", "MEM:"}; }
  DeviceMetrics metrics() const override { return owner_.metricsFor(orientation_); }
  QPainter* beginDocument(const QString& document) override {
    // With refuseDocuments set, every start fails the way a stopped queue does. Otherwise a new
    // Printed entry is opened and its first page started, so the painter is active when returned.
    if (owner_.refuseDocuments) return nullptr;
    owner_.printed.push_back({document, name_, {}});
    startPage();
    return &painter_;
  }
  bool newPage() override {
    // Ending the painter finishes the current image before the next one is appended.
    painter_.end();
    startPage();
    return true;
  }
  bool endDocument() override {
    if (painter_.isActive()) painter_.end();
    return true;
  }

 private:
  // Each page image is an eighth of the device pixels: the portrait 4661 x 6716 area gives 582 x
  // 839. The painter is scaled by 1/8 so callers keep drawing in full device pixels.
  void startPage() {
    const DeviceMetrics m = metrics();
    auto& pages = owner_.printed.back().pages;
    pages.emplace_back(m.horzRes / kScale, m.vertRes / kScale, QImage::Format_RGB32);
    pages.back().fill(Qt::white);
    painter_.begin(&pages.back());
    painter_.scale(1.0 / kScale, 1.0 / kScale);
  }
  RecordingBackend& owner_;
  QString name_;
  int orientation_;
  QPainter painter_;
};

}  // namespace

RecordingBackend::RecordingBackend(QStringList names) : names_(std::move(names)) {
  if (!names_.isEmpty()) selected_ = names_.first();
}

DeviceMetrics RecordingBackend::metricsFor(int orientation) const {
  // A4 (210 x 297 mm) less a quarter inch (150 pixels) on every side.
  DeviceMetrics m;
  // A4 at 600 dpi in pixels. Subtracting 300 removes the 150-pixel margin from both sides.
  const int paperW = 4961, paperH = 7016;
  m.horzRes = paperW - 300;
  m.vertRes = paperH - 300;
  m.horzSize = 197;
  m.vertSize = 284;
  m.logPixelX = m.logPixelY = kDpi;
  m.xOffset = m.yOffset = 150;
  // Landscape swaps only the printable extents; the 150-pixel offsets stay the same.
  if (orientation == 2) {
    std::swap(m.horzRes, m.vertRes);
    std::swap(m.horzSize, m.vertSize);
  }
  return m;
}

std::vector<PrinterInfo> RecordingBackend::printers() {
  std::vector<PrinterInfo> out;
  for (const QString& n : names_) out.push_back({n, "Prueba", "MEM:"});
  return out;
}

PrinterInfo RecordingBackend::selected() { return {selected_, "Prueba", "MEM:"}; }

bool RecordingBackend::select(const QString& name) {
  if (!names_.contains(name)) return false;
  selected_ = name;
  // Selecting a printer resets the orientation to portrait, as a real printer's defaults would.
  orientation_ = 1;
  return true;
}

std::unique_ptr<PrintDevice> RecordingBackend::createDevice() {
  if (selected_.isEmpty()) return nullptr;
  return std::make_unique<RecordingDevice>(*this, selected_, orientation_);
}

std::unique_ptr<PrintDevice> RecordingBackend::printDialog(bool, QWidget*) {
  ++dialogs;
  return dialogAnswer ? createDevice() : nullptr;
}

bool RecordingBackend::setupDialog(QWidget*) {
  ++dialogs;
  return dialogAnswer;
}

PageSurface* RecordingBackend::watchPage(const QString& document, int page) {
  auto& pages = pages_[document];
  // Page 1 starts a new job under that name and discards the pages of the earlier one, so page()
  // and pageCount describe only the most recent job.
  if (page == 1) pages.clear();  // a new job of the same name
  pages.push_back(std::make_unique<CallList>());
  return pages.back().get();
}

const CallList* RecordingBackend::page(const QString& document, int page) const {
  auto it = pages_.find(document);
  if (it == pages_.end() || page < 1 || page > static_cast<int>(it->second.size())) return nullptr;
  return it->second[static_cast<size_t>(page - 1)].get();
}

int RecordingBackend::pageCount(const QString& document) const {
  auto it = pages_.find(document);
  return it == pages_.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace zol
