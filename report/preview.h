#pragma once
// The print preview: the recorded pages of a job, one or two at a time, with
// paging, zoom, the printer list, printing and the PDF export. It owns the
// job from the moment it opens; closing it ends the job (page files go).
#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <memory>

#include "report/page_recording.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;
class QAction;
class QMenu;

namespace zol {

class TPrinter;

// One page view.
class TMetaFile : public QWidget {
  Q_OBJECT
 public:
  explicit TMetaFile(QWidget* parent);
  // The page file shown (empty shows nothing); loaded when first painted.
  void setFile(const QString& file);
  const QString& file() const { return cCaption; }
  void setZoom(bool on) { lZoom = on; update(); }
  void setFactors(int x, int y) { nXZoom = x; nYZoom = y; update(); }
  void setOrigin(double x, double y) { nXorig = x; nYorig = y; update(); }
  // The page's rectangle in the view as drawn now.
  QRectF pageRect() const;

  QString cCaption;
  bool lZoom = false;
  int nXZoom = 1, nYZoom = 2;
  double nXorig = 0, nYorig = 0;
  double nVRatio = 0;  // height / width of the first size the view got
  bool lShadow = true;
  std::function<void(int delta, bool middle)> onWheel;
  std::function<void()> onDoubleClick;
  std::function<void(QKeyEvent*)> onKey;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  PageRecording page_;
  bool loaded_ = false;
  bool missing_ = false;
};

class TPreview : public QMainWindow {
  Q_OBJECT
 public:
  // Opens the preview on the job's pages; a modal preview returns when it
  // closes, another at once (the window then lives by itself).
  static void open(std::shared_ptr<TPrinter> job);

  TPreview(std::shared_ptr<TPrinter> job, bool withMenu);
  ~TPreview() override;

  int nPage = 1;
  bool lTwoPages = false;
  bool lZoom = false;
  int nZFactor = 1;
  QString cPrinter;

  int pageCount() const;
  TPrinter& job() const { return *oDevice_; }
  TMetaFile* view1() const { return oMeta1_; }
  TMetaFile* view2() const { return oMeta2_; }
  QScrollBar* vScroll() const { return vScroll_; }
  QScrollBar* hScroll() const { return hScroll_; }
  QString pageText() const;

  void TopPage();
  void PrevPage();
  void NextPage();
  void BottomPage();
  void GotoPage(int page);
  void Zoom();
  void TwoPages();
  void SetFactor(int n);
  // direction 1 up/left, 2 down/right, 0 thumb at `pos`.
  void VScroll(int direction, bool page, int pos = 0);
  void HScroll(int direction, bool page, int pos = 0);
  void SetOrg1();
  void SetOrg2();
  void CheckKey(QKeyEvent* e);
  void CheckMouseWheel(int delta, bool middle);
  void ChangePrinter(const QString& name);
  void PrintPrv();
  void SaveAs();
  void PaintMeta();

  // Prints pages from..to (from 1) of the job on its printer; false when the
  // printer could not start the document.
  bool printPages(int from, int to);
  // Writes the PDF of every page to `file`; false when it could not.
  bool exportPdf(const QString& file);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void showPage();
  void refreshBar();
  void setZoomScroll();
  void checkFactor();  // the factor submenu checks the current factor
  void scroll(QScrollBar* bar, bool vertical, int direction, bool page, int pos);

  std::shared_ptr<TPrinter> oDevice_;
  TMetaFile* oMeta1_ = nullptr;
  TMetaFile* oMeta2_ = nullptr;
  QWidget* area_ = nullptr;
  QScrollBar* vScroll_ = nullptr;
  QScrollBar* hScroll_ = nullptr;
  QComboBox* factor_ = nullptr;
  QComboBox* printers_ = nullptr;
  QLineEdit* goto_ = nullptr;
  QLabel* page_ = nullptr;
  QToolButton* zoomButton_ = nullptr;
  QToolButton* twoButton_ = nullptr;
  QAction* zoomItem_ = nullptr;
  QAction* unzoomItem_ = nullptr;
  QAction* twoItem_ = nullptr;
  QAction* oneItem_ = nullptr;
  QMenu* factorMenu_ = nullptr;
};

}  // namespace zol
