#pragma once
// Print jobs. A job draws pages in device pixels of the selected printer,
// either straight to the printer (direct mode) or into page recordings, one
// file per page in the temporary folder, that the print preview shows and
// prints (recording mode, what every listing uses).
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>

#include "report/page_recording.h"
#include "report/page_surface.h"
#include "report/printer_backend.h"

class QPainter;

namespace zol {

class TPrinter : public std::enable_shared_from_this<TPrinter> {
 public:
  // A (row, column) pair in pixels or in a unit.
  struct Pos {
    double row = 0, col = 0;
  };

  // Creates a job: with `userChoice` through the print dialog, else on the
  // printer named by `model` ("name,driver,port"), else on the selection.
  static std::shared_ptr<TPrinter> New(const QString& document = "Zolmar", bool userChoice = false,
                                       bool meta = false, const QString& model = {}, bool modalPreview = false,
                                       bool selectionOnly = false);
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  void StartPage();
  void EndPage();
  // Ends the job: the page files go, the selection's orientation comes back.
  void End();
  // Opens the preview on the recorded pages, or ends the job when there is
  // nothing to show.
  void Preview();

  // Text at (row, col): `font` defaults to the job's font, `align` to nPad
  // (0 left, 1 right, 2 centre); with a width the text is laid out and cut in
  // the column [col, col + width]. bkMode 1 is transparent, 2 opaque.
  void Say(double row, double col, const QString& text, const QFont* font = nullptr, double width = 0,
           const QColor& colour = {}, int bkMode = 1, int align = -1);
  void Line(double top, double left, double bottom, double right, int penWidth = 1, const QColor& colour = {});
  // A rectangle filled white with the pen's outline: drawn before its texts.
  void Box(double top, double left, double bottom, double right, int penWidth = 1, const QColor& colour = {});
  // A picture file, or a picture of the resource module, stretched to width x height.
  void SayBitmap(double row, double col, const QString& picture, double width, double height);
  void FillRect(double top, double left, double bottom, double right, const QColor& colour);

  const QFont& SetFont(const QFont* font = nullptr);
  double GetTextWidth(const QString& text, const QFont& font);
  double GetTextHeight(const QString& text, const QFont& font);
  // A font for this job: `points` high on the printer (height x nLogPixelY / 72).
  QFont font(const QString& face, double points, bool bold = false, bool italic = false, bool underline = false);

  Pos Cmtr2Pix(double row, double col) const;
  Pos Mmtr2Pix(double row, double col) const;
  Pos Inch2Pix(double row, double col) const;
  Pos Pix2Mmtr(double x, double y) const;
  Pos Pix2Inch(double x, double y) const;

  int GetOrientation() const;
  void SetLandscape();
  void SetPortrait();
  void Rebuild();
  QString GetModel() const;
  QString GetDriver() const;
  QString GetPort() const;

  // Device metrics, read from the measuring device on every call.
  int nHorzRes() const { return metrics().horzRes; }
  int nVertRes() const { return metrics().vertRes; }
  int nHorzSize() const { return metrics().horzSize; }
  int nVertSize() const { return metrics().vertSize; }
  int nLogPixelX() const { return metrics().logPixelX; }
  int nLogPixelY() const { return metrics().logPixelY; }

  bool hasDevice() const { return hDC_ != nullptr; }
  PrintDevice* device() const { return hDC_.get(); }
  // Gives the job a new measuring device (the preview's printer list).
  void setDevice(std::unique_ptr<PrintDevice> device);

  QStringList aMeta;  // recording mode: the page files, in page order
  QString cDir;       // recording mode: the folder of the page files
  QString cDocument;
  QString cModel;
  int nPage = 0;
  int nXOffset = 0, nYOffset = 0;
  int nPad = 0;
  int nOrient = 0;  // 1 portrait, 2 landscape, 0 not set
  bool lMeta = false;
  bool lStarted = false;
  bool lModified = false;
  bool lPrvModal = false;

 private:
  TPrinter() = default;
  DeviceMetrics metrics() const { return hDC_ ? hDC_->metrics() : DeviceMetrics{}; }
  Pos toPix(double row, double col, double perUnitRow, double perUnitCol) const;
  void draw(const DrawCall& call, const QPixmap& pixmap = {});
  void closeRecording();
  QString nextPageFile();

  std::unique_ptr<PrintDevice> hDC_;
  bool hasFont_ = false;
  QFont oFont_;
  // The page being recorded.
  std::unique_ptr<PageRecorder> recording_;
  QPainter* printerPainter_ = nullptr;  // direct mode, between start and end of document
  std::unique_ptr<PainterSurface> printing_;
  PageSurface* watcher_ = nullptr;
  bool pageOpen_ = false;
};

// The job functions of the listings, on the current print job.
std::shared_ptr<TPrinter> PRINTBEGIN(const QString& document, bool userChoice = false, bool preview = true,
                                     const QVariant& printer = {}, bool modalPreview = false,
                                     bool selectionOnly = false);
void PAGEBEGIN();
void PAGEEND();
void PRINTEND();
// The current print job, or null.
std::shared_ptr<TPrinter> currentPrintJob();

// The system's printer-setup dialog on the printer selection.
void PRINTERSETUP();
QStringList AGETPRINTERS();

// Draws a recorded page file stretched over `target` (the page's full
// printable area). False when the file cannot be loaded.
bool playPage(QPainter& painter, const QString& file, const QRectF& target);

}  // namespace zol
