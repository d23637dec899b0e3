/*
 * TMetaFile shows one recorded page, loading its file at the first paint and drawing it with zoom
 * factors and an origin that choose which part of an enlarged page is visible. TPreview is the
 * window around one print job: it pages through the job's aMeta file list with one or two views,
 * zooms the first view with scroll bars, switches printers, prints page ranges and exports to PDF.
 * Navigation changes nPage, counted from 1, and calls showPage to hand files to the views; layout
 * changes end in PaintMeta, which sizes the views to the printer page's proportions. Closing the
 * window ends the job.
 */
#include "report/preview.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/launcher.h"
#include "report/pdf_export.h"
#include "report/printer.h"
#include "ui/dialog.h"
#include "ui/get.h"
#include "ui/msg.h"
#include "ui/resources.h"

namespace zol {

namespace {

const char* const kModule = "PREV32SP.DLL";
// The background behind the pages.
const QColor kGrey(192, 192, 192);

// Drops the '&' accelerator marker so it does not show in a tooltip.
QString noAmpersand(QString s) { return s.remove('&'); }

// The preview's resource module is current while one of these lives; the
// one that was current before comes back after.
class PreviewModule {
 public:
  // Lookups go through the current module, so the switch lasts the whole scope; copying is deleted
  // so the previous module is restored exactly once.
  PreviewModule() : previous_(Resources::current()) { Resources::setCurrent(kModule); }
  ~PreviewModule() { Resources::setCurrent(previous_); }
  PreviewModule(const PreviewModule&) = delete;
  PreviewModule& operator=(const PreviewModule&) = delete;

 private:
  std::string previous_;
};

// A button's bitmap, tooltip (string `tip`) and message (string `msg`).
void showButton(QToolButton* b, const char* bitmap, int tip, int msg) {
  // The bitmap and texts come from the preview's module whatever module the caller had current.
  const PreviewModule module;
  b->setIcon(QIcon(Resources::bitmap(bitmap)));
  b->setToolTip(noAmpersand(Resources::string(tip)));
  b->setStatusTip(Resources::string(msg));
}

// "999,999" without leading blanks.
QString thousands(int n) {
  QString s = QString::number(n);
  // Inserts from the right so earlier commas do not shift later positions: "1234567" gets commas
  // at 4 then 1, giving "1,234,567".
  for (int i = s.size() - 3; i > 0; i -= 3) s.insert(i, ',');
  return s;
}

}  // namespace

// ---- one page view ---------------------------------------------------------

TMetaFile::TMetaFile(QWidget* parent) : QWidget(parent) {
  // Strong focus lets the view receive keys, which it hands to onKey.
  setFocusPolicy(Qt::StrongFocus);
  const QPixmap glass = Resources::cursorImage("magnifier");
  // Without the magnifier image the default cursor stays.
  if (!glass.isNull()) setCursor(QCursor(glass, 10, 10));
}

void TMetaFile::setFile(const QString& file) {
  // The same file is kept only if it loaded; a file that failed is retried because missing_ is
  // reset below.
  if (file == cCaption && loaded_) return;
  cCaption = file;
  loaded_ = false;
  missing_ = false;
  // The page is read at the next paint, not here, so switching files costs nothing until the view
  // is drawn.
  page_ = PageRecording();
  update();
}

void TMetaFile::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The first non-empty size fixes the page's height-to-width ratio for later zooming; it is not
  // recomputed on later resizes.
  if (nVRatio == 0 && width() > 0) nVRatio = double(height()) / width();
}

QRectF TMetaFile::pageRect() const {
  // The 5-pixel shadow strip is taken off both width and height.
  const double w = std::max(1, width() - (lShadow ? 5 : 0));
  const double h = std::max(1, height() - (lShadow ? 5 : 0));
  const double ratio = nVRatio > 0 ? nVRatio : h / w;
  const double pageW = w * nXZoom;
  // With factors 2 and 4, a 400 x 560 view with ratio 1.4 gives an 800 x 1120 page, twice as large
  // each way.
  const double pageH = (nYZoom / 2.0) * ratio * w;
  // Origins run from 0 to 10: the far end shows the page's right or bottom edge.
  const double x = -nXorig * std::max(0.0, pageW - w) / 10;
  // Origin 5 on a page 1120 high in a 560 view moves it up 280, centring it; a page that fits is
  // not moved because of max(0, ...).
  const double y = -nYorig * std::max(0.0, pageH - h) / 10;
  return {x, y, pageW, pageH};
}

void TMetaFile::paintEvent(QPaintEvent*) {
  // An empty name means no page, as for a second view past the last page.
  if (cCaption.isEmpty()) return;
  if (!loaded_ && !missing_) {
    // missing_ stops a failed file from being reloaded on every repaint.
    loaded_ = page_.load(cCaption);
    if (!loaded_) {
      missing_ = true;
      // Told once per file; the view stays empty.
      QTimer::singleShot(0, this, [] {
        MsgAlert("Could not find the Metafile,\nplease check your TEMP environment variable");
      });
    }
  }
  if (!loaded_) return;
  QPainter p(this);
  const int w = width() - (lShadow ? 5 : 0), h = height() - (lShadow ? 5 : 0);
  if (lShadow) {
    p.fillRect(5, h, w, 5, Qt::black);
    p.fillRect(w, 5, 5, h, Qt::black);
  }
  // Clipped so an enlarged page never paints over the shadow.
  p.setClipRect(0, 0, w, h);
  const QRectF page = pageRect();
  // White paper under the replay, which draws only the page's marks.
  p.fillRect(page, Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  page_.play(p, page);
}

void TMetaFile::wheelEvent(QWheelEvent* e) {
  // The middle button state is passed on; the preview uses it to jump to the first or last page.
  if (onWheel) onWheel(e->angleDelta().y(), e->buttons() & Qt::MiddleButton);
  e->accept();
}

void TMetaFile::mouseDoubleClickEvent(QMouseEvent*) {
  if (onDoubleClick) onDoubleClick();
}

void TMetaFile::keyPressEvent(QKeyEvent* e) {
  if (onKey)
    onKey(e);
  else
    QWidget::keyPressEvent(e);
}

// ---- the preview window ----------------------------------------------------

void TPreview::open(std::shared_ptr<TPrinter> job) {
  // Resources::use switches to the preview's module; the previous module is restored once the
  // window is built, so the window's resources come from the preview module.
  const std::string previous = Resources::current();
  if (!Resources::use(kModule)) {
    MsgStop("Prev32sp.dll not found, imposible to continue");
    // Without the module the job ends at once, as if the preview had been closed.
    job->End();
    return;
  }
  const bool modal = job->lPrvModal;
  // QPointer becomes null if the window is deleted before the loop starts, which the check before
  // exec relies on.
  QPointer<TPreview> w = new TPreview(std::move(job), modal);
  Resources::setCurrent(previous);
  // Without a window manager "maximised" means nothing; fill the screen anyway.
  if (QScreen* screen = QGuiApplication::primaryScreen()) w->setGeometry(screen->availableGeometry());
  // A modal preview is the top of the modal stack: opened from a modal dialog
  // (a chart's print button) it would otherwise get no clicks at all.
  if (modal) w->setWindowModality(Qt::ApplicationModal);
  w->showMaximized();
  w->PaintMeta();
  if (!modal) return;
  // For a modal job open returns only when the window is destroyed; WA_DeleteOnClose makes closing
  // destroy it, which quits the loop.
  QEventLoop loop;
  connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
  if (w) loop.exec();
}

TPreview::TPreview(std::shared_ptr<TPrinter> job, bool withMenu) : oDevice_(std::move(job)) {
  // Closing deletes the window, whose destructor ends the job.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("preview");
  setWindowTitle(oDevice_->cDocument);
  setWindowIcon(qApp->windowIcon());
  QFont barFont = QApplication::font();
  barFont.setPixelSize(12);

  // Button bar.
  QToolBar* bar = addToolBar("preview");
  bar->setObjectName("previewBar");
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(24, 24));
  bar->toggleViewAction()->setEnabled(false);
  // Each button takes its bitmap and texts from the preview module through showButton and runs
  // `action` when clicked.
  auto button = [&](const char* bitmap, int tip, int msg, auto action) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString("btn_") + bitmap);
    b->setFixedSize(35, 35);
    showButton(b, bitmap, tip, msg);
    const QPixmap hand = Resources::cursorImage("hand");
    b->setCursor(hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, 8, 2));
    connect(b, &QToolButton::clicked, this, action);
    bar->addWidget(b);
    return b;
  };
  button("Top2", 7, 21, [this] { TopPage(); });
  button("Previous2", 8, 22, [this] { PrevPage(); });
  button("Next2", 9, 23, [this] { NextPage(); });
  button("Bottom2", 10, 24, [this] { BottomPage(); });
  bar->addSeparator();
  zoomButton_ = button("Zoom2", 11, 25, [this] { Zoom(); });
  twoButton_ = button("Two_Pages2", 13, 27, [this] { TwoPages(); });
  bar->addSeparator();
  button("Printer2", 15, 29, [this] { PrintPrv(); });
  // Created with an empty action that is then disconnected and replaced by one that pops the
  // export menu up under the button.
  QToolButton* save = button("Save", 0, 0, [] {});
  save->setToolTip("Exportar a...");
  save->setStatusTip("Exportar a...");
  auto* saveMenu = new QMenu(save);
  saveMenu->addAction(QIcon(Resources::bitmap("PDF")), "Exportar a PDF", this, [this] { SaveAs(); });
  disconnect(save, &QToolButton::clicked, nullptr, nullptr);
  connect(save, &QToolButton::clicked, this, [save, saveMenu] { saveMenu->popup(save->mapToGlobal(QPoint(0, save->height()))); });
  button("Exit2", 16, 30, [this] { close(); });

  auto label = [&](const QString& text) {
    auto* l = new QLabel(text, bar);
    l->setFont(barFont);
    l->setContentsMargins(10, 0, 4, 0);
    bar->addWidget(l);
    return l;
  };
  label("Factor de Zoom:");
  factor_ = new QComboBox(bar);
  factor_->setObjectName("factor");
  factor_->setFont(barFont);
  for (int i = 1; i <= 9; ++i) factor_->addItem(QString::number(i));
  bar->addWidget(factor_);
  // Item i holds factor i + 1.
  connect(factor_, &QComboBox::activated, this, [this](int i) { SetFactor(i + 1); });
  label("Impresoras:");
  printers_ = new QComboBox(bar);
  printers_->setObjectName("printers");
  printers_->setFont(barFont);
  printers_->setFixedWidth(250);
  printers_->addItems(AGETPRINTERS());
  cPrinter = oDevice_->GetModel();
  // When the job's model is not in the list, the selection stays where it was.
  printers_->setCurrentText(cPrinter);
  bar->addWidget(printers_);
  connect(printers_, &QComboBox::activated, this, [this](int i) { ChangePrinter(printers_->itemText(i)); });
  label("Ir a:");
  goto_ = new QLineEdit("0", bar);
  goto_->setObjectName("goto");
  goto_->setFont(barFont);
  goto_->setFixedSize(50, 20);
  goto_->setAlignment(Qt::AlignRight);
  // 0 is the field's reset value and means no jump, since GotoPage ignores it.
  goto_->setValidator(new QIntValidator(0, 999999, goto_));
  // The filter colours the field on focus and jumps to the typed page when focus leaves.
  goto_->installEventFilter(this);
  bar->addWidget(goto_);
  // Enter moves focus to the page view; the resulting focus-out is what performs the jump.
  connect(goto_, &QLineEdit::returnPressed, this, [this] { oMeta1_->setFocus(); });
  page_ = label({});
  page_->setObjectName("pageText");

  // Message bar: the module's text, the clock and the date.
  auto* status = new QStatusBar(this);
  setStatusBar(status);
  status->showMessage(Resources::string(3));
  auto* clock = new QLabel(status);
  auto* date = new QLabel(status);
  status->addPermanentWidget(date);
  status->addPermanentWidget(clock);
  auto tick = [clock, date] {
    clock->setText(QTime::currentTime().toString("HH:mm:ss"));
    date->setText(QDate::currentDate().toString("dd/MM/yyyy"));
  };
  tick();
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, tick);
  timer->start(1000);

  // The pages on light grey, with the scroll bars of the zoomed view.
  auto* central = new QWidget(this);
  central->setObjectName("previewArea");
  central->setAutoFillBackground(true);
  QPalette pal = central->palette();
  pal.setColor(QPalette::Window, kGrey);
  central->setPalette(pal);
  setCentralWidget(central);
  area_ = central;
  oMeta1_ = new TMetaFile(central);
  oMeta1_->setObjectName("page1");
  oMeta2_ = new TMetaFile(central);
  oMeta2_->setObjectName("page2");
  oMeta2_->hide();
  vScroll_ = new QScrollBar(Qt::Vertical, central);
  hScroll_ = new QScrollBar(Qt::Horizontal, central);
  for (QScrollBar* s : {vScroll_, hScroll_}) {
    s->setRange(0, 0);
    s->hide();
  }
  // The bar's position, from its start to its end, moves the view's origin
  // from the page's top (or left) edge to its bottom (or right) edge.
  auto originOf = [](QScrollBar* bar, int v) {
    const int span = bar->maximum() - bar->minimum();
    return span > 0 ? 10.0 * (v - bar->minimum()) / span : 0.0;
  };
  connect(vScroll_, &QScrollBar::valueChanged, this,
          [this, originOf](int v) { oMeta1_->setOrigin(oMeta1_->nXorig, originOf(vScroll_, v)); });
  connect(hScroll_, &QScrollBar::valueChanged, this,
          [this, originOf](int v) { oMeta1_->setOrigin(originOf(hScroll_, v), oMeta1_->nYorig); });
  oMeta1_->onDoubleClick = [this] { SetOrg1(); };
  oMeta2_->onDoubleClick = [this] { SetOrg2(); };
  // Only the first view takes keys; both views take the wheel and double-clicks.
  oMeta1_->onKey = [this](QKeyEvent* e) { CheckKey(e); };
  oMeta1_->onWheel = [this](int d, bool m) { CheckMouseWheel(d, m); };
  oMeta2_->onWheel = oMeta1_->onWheel;

  if (withMenu) {
    QMenu* file = menuBar()->addMenu(Resources::string(17));
    file->addAction(Resources::string(15), this, [this] { PrintPrv(); })->setStatusTip(Resources::string(29));
    file->addSeparator();
    file->addAction(Resources::string(16), this, [this] { close(); })->setStatusTip(Resources::string(30));
    QMenu* view = menuBar()->addMenu(Resources::string(18));
    // Each item's status text id is its string id plus 14, the same pairing as the buttons' tips
    // and messages.
    const std::pair<int, void (TPreview::*)()> moves[] = {
        {7, &TPreview::TopPage}, {8, &TPreview::PrevPage}, {9, &TPreview::NextPage}, {10, &TPreview::BottomPage}};
    for (const auto& [id, fn] : moves)
      view->addAction(Resources::string(id), this, [this, fn = fn] { (this->*fn)(); })
          ->setStatusTip(Resources::string(id + 14));
    view->addSeparator();
    // Zoom toggles, so each item calls it only when that moves to the state the item names.
    zoomItem_ = view->addAction(Resources::string(11), this, [this] { if (!lZoom) Zoom(); });
    zoomItem_->setStatusTip(Resources::string(25));
    unzoomItem_ = view->addAction(Resources::string(12), this, [this] { if (lZoom) Zoom(); });
    unzoomItem_->setStatusTip(Resources::string(26));
    unzoomItem_->setEnabled(false);
    factorMenu_ = view->addMenu("&Factor");
    factorMenu_->menuAction()->setStatusTip(Resources::string(32));
    for (int i = 1; i <= 9; ++i) {
      QAction* a = factorMenu_->addAction("&" + QString::number(i), this, [this, i] {
        // setCurrentIndex does not emit activated, so SetFactor runs once, not twice.
        factor_->setCurrentIndex(i - 1);
        SetFactor(i);
      });
      a->setCheckable(true);
      a->setChecked(i == 1);
      a->setStatusTip("Factor " + QString::number(i));
    }
    view->addSeparator();
    twoItem_ = view->addAction(Resources::string(13), this, [this] { if (!lTwoPages) TwoPages(); });
    twoItem_->setStatusTip(Resources::string(27));
    oneItem_ = view->addAction(Resources::string(14), this, [this] { if (lTwoPages) TwoPages(); });
    oneItem_->setStatusTip(Resources::string(28));
    oneItem_->setEnabled(false);
  }
  showPage();
}

TPreview::~TPreview() {
  if (oDevice_) oDevice_->End();
}

void TPreview::closeEvent(QCloseEvent* e) {
  // Ends the job now: the page files go and the orientation comes back.
  if (oDevice_) oDevice_->End();
  QMainWindow::closeEvent(e);
}

int TPreview::pageCount() const { return static_cast<int>(oDevice_->aMeta.size()); }

// Page 3 of 1200 reads "Página: 3/1,200".
QString TPreview::pageText() const { return "Página: " + thousands(nPage) + "/" + thousands(pageCount()); }

void TPreview::refreshBar() { page_->setText(pageText()); }

void TPreview::showPage() {
  const QStringList& pages = oDevice_->aMeta;
  // An nPage outside the list gives the first view an empty name, so it draws nothing.
  oMeta1_->setFile(nPage >= 1 && nPage <= pages.size() ? pages[nPage - 1] : QString());
  // The page after nPage is pages[nPage] because the list counts from 0; past the last page the
  // second view gets an empty name.
  if (lTwoPages) oMeta2_->setFile(nPage < pages.size() ? pages[nPage] : QString());
  refreshBar();
}

void TPreview::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  PaintMeta();
}

void TPreview::PaintMeta() {
  if (isMinimized() || !area_) return;
  // Space is kept for a bar only while it is visible.
  const int sv = vScroll_->isVisible() ? vScroll_->sizeHint().width() : 0;
  const int sh = hScroll_->isVisible() ? hScroll_->sizeHint().height() : 0;
  vScroll_->setGeometry(area_->width() - vScroll_->sizeHint().width(), 0, vScroll_->sizeHint().width(),
                        area_->height() - sh);
  hScroll_->setGeometry(0, area_->height() - hScroll_->sizeHint().height(), area_->width() - sv,
                        hScroll_->sizeHint().height());
  // 4 pixels above and 9 below the pages stay grey.
  const QRectF area(0, 4, area_->width() - sv, area_->height() - 4 - 9 - sh);
  if (area.width() <= 0 || area.height() <= 0) return;
  // Two pages get at most 40% of the width each, placed 5% either side of the centre; one page
  // gets up to 95%.
  const double maxW = area.width() * (lTwoPages ? 0.4 : 0.95);
  const double gap = area.width() * 0.05;
  // Width over height of the printer page, with 0.7 when the device reports no height.
  const double ratio = oDevice_->nVertSize() > 0 ? double(oDevice_->nHorzSize()) / oDevice_->nVertSize() : 0.7;
  // Zoomed, the view is as wide as allowed and as tall as the area; the enlarging itself happens
  // inside TMetaFile through its factors.
  double w = lZoom ? maxW : area.height() * ratio;
  double h = area.height();
  // A landscape ratio 1.41 in a 600 x 600 area gives w = 846 > 570, so the page becomes 570 x 404.
  if (w > maxW) {
    w = maxW;
    h = w / ratio;
  }
  if (!lTwoPages) {
    oMeta1_->setGeometry(QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h)
                             .toRect());
    oMeta2_->hide();
  } else {
    const double top = area.top() + (area.height() - h) / 2;
    const double centre = area.left() + area.width() / 2;
    oMeta1_->setGeometry(QRectF(centre - w - gap, top, w, h).toRect());
    oMeta2_->setGeometry(QRectF(centre + gap, top, w, h).toRect());
    oMeta2_->show();
  }
  oMeta1_->update();
  oMeta2_->update();
  // Focus returns to the first view so keys keep working after any layout change.
  oMeta1_->setFocus();
}

// ---- paging ----------------------------------------------------------------

void TPreview::NextPage() {
  // At either end a beep replaces the move.
  if (nPage >= pageCount()) return MsgBeep();
  ++nPage;
  showPage();
}

void TPreview::PrevPage() {
  if (nPage <= 1) return MsgBeep();
  --nPage;
  showPage();
}

void TPreview::TopPage() {
  if (nPage <= 1) return MsgBeep();
  nPage = 1;
  showPage();
}

void TPreview::BottomPage() {
  if (nPage >= pageCount()) return MsgBeep();
  nPage = pageCount();
  showPage();
  if (lTwoPages) oMeta2_->setFile({});
}

void TPreview::GotoPage(int page) {
  // 0 is what the field holds after focus-in, so leaving it untouched does nothing.
  if (page == 0) return;
  if (page > pageCount()) {
    MsgBeep();
    MsgInfo("El número de página no existe.");
    // Focus returns to the field so the number can be corrected.
    goto_->setFocus();
    return;
  }
  CursorWait();
  nPage = page;
  showPage();
  CursorArrow();
}

bool TPreview::eventFilter(QObject* o, QEvent* e) {
  if (o == goto_) {
    QPalette pal = goto_->palette();
    if (e->type() == QEvent::FocusIn) {
      pal.setColor(QPalette::Base, QColor(255, 205, 111));
      pal.setColor(QPalette::Text, Qt::black);
      goto_->setPalette(pal);
      goto_->setText("0");
      // Deferred until the focus change has been handled, so the selection stays.
      QTimer::singleShot(0, goto_, [this] { goto_->selectAll(); });
    } else if (e->type() == QEvent::FocusOut) {
      pal.setColor(QPalette::Base, Qt::white);
      pal.setColor(QPalette::Text, Qt::black);
      goto_->setPalette(pal);
      // Leaving the field, by Enter or a click elsewhere, jumps to the typed page.
      GotoPage(goto_->text().toInt());
    }
  }
  // The field still receives every event.
  return QMainWindow::eventFilter(o, e);
}

// ---- views -----------------------------------------------------------------

void TPreview::setZoomScroll() {
  if (lZoom) {
    // Factor 3 gives a vertical range 1 to 60 with page step 6; at factor 1 the page is only as
    // wide as the view, so the horizontal bar stays 0 to 0 and hidden.
    vScroll_->setRange(1, 20 * nZFactor);
    hScroll_->setRange(nZFactor > 1 ? 1 : 0, nZFactor > 1 ? 20 * nZFactor : 0);
  } else {
    vScroll_->setRange(0, 0);
    hScroll_->setRange(0, 0);
  }
  vScroll_->setPageStep(std::max(1, vScroll_->maximum() / 10));
  hScroll_->setPageStep(std::max(1, hScroll_->maximum() / 10));
  // A bar shows only with a range above 0, so unzoomed both are hidden.
  vScroll_->setVisible(vScroll_->maximum() > 0);
  hScroll_->setVisible(hScroll_->maximum() > 0);
}

void TPreview::TwoPages() {
  if (!lTwoPages) {
    // Refused with a beep for a single-page job or a page not taller than wide; turning two pages
    // on first leaves zoom.
    if (pageCount() <= 1 || oDevice_->nHorzSize() >= oDevice_->nVertSize()) return MsgBeep();
    if (lZoom) Zoom();
  }
  lTwoPages = !lTwoPages;
  showButton(twoButton_, lTwoPages ? "One_Page2" : "Two_Pages2", lTwoPages ? 14 : 13, lTwoPages ? 28 : 27);
  if (twoItem_) twoItem_->setEnabled(!lTwoPages);
  if (oneItem_) oneItem_->setEnabled(lTwoPages);
  if (!lTwoPages) oMeta2_->setFile({});
  showPage();
  PaintMeta();
}

void TPreview::Zoom() {
  // Zooming in leaves two-page mode first, since only the first view zooms.
  if (!lZoom && lTwoPages) TwoPages();
  lZoom = !lZoom;
  if (lZoom) {
    oMeta1_->setZoom(true);
    oMeta1_->setFactors(nZFactor, 2 * nZFactor);
  } else {
    oMeta1_->setZoom(false);
    oMeta1_->setFactors(1, 2);
    // Zooming out resets origin and factor, and the combo and menu follow.
    oMeta1_->setOrigin(0, 0);
    nZFactor = 1;
    factor_->setCurrentIndex(0);
    checkFactor();
  }
  {
    // Blocked so a value clamped by the new range does not move the origin through valueChanged.
    const QSignalBlocker b1(vScroll_), b2(hScroll_);
    setZoomScroll();
  }
  showButton(zoomButton_, lZoom ? "Unzoom2" : "Zoom2", lZoom ? 12 : 11, lZoom ? 26 : 25);
  if (zoomItem_) zoomItem_->setEnabled(!lZoom);
  if (unzoomItem_) unzoomItem_->setEnabled(lZoom);
  PaintMeta();
}

void TPreview::checkFactor() {
  if (!factorMenu_) return;
  const QList<QAction*> items = factorMenu_->actions();
  // Menu items are in order 1 to 9, so item i is factor i + 1.
  for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == nZFactor - 1);
}

void TPreview::SetFactor(int n) {
  nZFactor = std::clamp(n, 1, 9);
  oMeta1_->setFactors(nZFactor, 2 * nZFactor);
  checkFactor();
  // Scroll ranges depend on the factor only while zoomed.
  if (lZoom) {
    const QSignalBlocker b1(vScroll_), b2(hScroll_);
    setZoomScroll();
    PaintMeta();
  }
}

// direction 0 sets the bar to pos, 1 moves back, 2 forward; the step is pos when non-zero, else a
// tenth of the range for a page (6 on a 1 to 60 bar), else 1.
void TPreview::scroll(QScrollBar* bar, bool, int direction, bool page, int pos) {
  if (!lZoom || bar->maximum() == 0) return;
  if (direction == 0) {
    bar->setValue(pos);
    return;
  }
  // Already at that end: nothing moves.
  if (direction == 1 && bar->value() <= bar->minimum()) return;
  if (direction == 2 && bar->value() >= bar->maximum()) return;
  int move = pos ? pos : page ? std::max(1, bar->maximum() / 10) : 1;
  if (direction == 1) move = -move;
  // The clamp stops a large step at the bar's end; setValue then moves the origin through the
  // valueChanged connection.
  bar->setValue(std::clamp(bar->value() + move, bar->minimum(), bar->maximum()));
}

void TPreview::VScroll(int direction, bool page, int pos) { scroll(vScroll_, true, direction, page, pos); }
void TPreview::HScroll(int direction, bool page, int pos) { scroll(hScroll_, false, direction, page, pos); }

void TPreview::SetOrg1() { Zoom(); }

void TPreview::SetOrg2() {
  // An empty second view, past the last page, ignores the click.
  if (oMeta2_->file().isEmpty()) return;
  if (lZoom) return Zoom();
  // nPage moves on before Zoom, whose switch back to one page calls showPage and must find the
  // clicked page.
  ++nPage;
  oMeta1_->setFile(oMeta2_->file());
  refreshBar();
  Zoom();  // leaves two-page mode
  showPage();
}

void TPreview::CheckKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Home:
      if (!lZoom) return TopPage();
      vScroll_->setValue(vScroll_->minimum());
      hScroll_->setValue(hScroll_->minimum());
      // Set directly as well, since a bar already at its minimum or with an empty range emits
      // nothing.
      oMeta1_->setOrigin(0, 0);
      return;
    case Qt::Key_End:
      if (!lZoom) return BottomPage();
      // The bottom-right part of the page.
      vScroll_->setValue(vScroll_->maximum());
      hScroll_->setValue(hScroll_->maximum());
      // With no horizontal room (factor 1) the x origin stays 0.
      oMeta1_->setOrigin(hScroll_->maximum() ? 10 : 0, 10);
      return;
    case Qt::Key_PageUp: return lZoom ? VScroll(1, true) : PrevPage();
    case Qt::Key_PageDown: return lZoom ? VScroll(2, true) : NextPage();
    // Arrow keys only scroll while zoomed; unzoomed they do nothing.
    case Qt::Key_Up: return lZoom ? VScroll(1, false) : void();
    case Qt::Key_Down: return lZoom ? VScroll(2, false) : void();
    case Qt::Key_Left: return lZoom ? HScroll(1, false) : void();
    // Right is ignored when there is no horizontal room.
    case Qt::Key_Right: return lZoom && hScroll_->maximum() ? HScroll(2, false) : void();
    default: break;
  }
}

void TPreview::CheckMouseWheel(int delta, bool middle) {
  // Forward means a positive delta: back a page, or to the first page with the middle button;
  // zoomed, the wheel scrolls, a page at a time with the middle button.
  const bool forward = delta > 0;
  if (!lZoom) {
    if (forward)
      middle ? TopPage() : PrevPage();
    else
      middle ? BottomPage() : NextPage();
    return;
  }
  VScroll(forward ? 1 : 2, middle);
}

void TPreview::ChangePrinter(const QString& name) {
  PrinterBackend& b = printerBackend();
  // The pages were recorded in the orientation they have: the new printer
  // takes it, or a landscape page would print stretched over a portrait one.
  const int orientation = b.orientation();
  // An unknown printer leaves the job on the old one.
  if (!b.select(name)) return;
  b.setOrientation(orientation);
  oDevice_->setDevice(b.createDevice());
  cPrinter = name;
}

// ---- printing and export ----------------------------------------------------

bool TPreview::printPages(int from, int to) {
  PrintDevice* d = oDevice_->device();
  if (!d) return false;
  // The range is trimmed to existing pages; an empty one prints nothing and counts as failure.
  from = std::max(1, from);
  to = std::min(to, pageCount());
  if (from > to) return false;
  QPainter* p = d->beginDocument(oDevice_->cDocument.left(31));
  if (!p) return false;
  const DeviceMetrics m = d->metrics();
  for (int i = from; i <= to; ++i) {
    // A new page between pages, never before the first.
    if (i > from) d->newPage();
    // Each recording is stretched over the device's full resolution, filling the printable area.
    playPage(*p, oDevice_->aMeta[i - 1], QRectF(0, 0, m.horzRes, m.vertRes));
  }
  return d->endDocument();
}

void TPreview::PrintPrv() {
  const int count = pageCount();
  // A print that did not happen keeps the pages on screen: closing would
  // delete them as if they had been printed.
  auto printed = [this](bool ok) {
    CursorArrow();
    if (ok) return true;
    MsgAlert("No se pudo imprimir el documento en " + cPrinter + ".\nLas páginas siguen en pantalla.");
    return false;
  };
  // A one-page job prints without asking and closes on success.
  if (count == 1) {
    CursorWait();
    if (printed(printPages(1, 1))) close();
    return;
  }
  int option = 1;
  int from = 1, to = count;
  bool print = false;
  {
    // The preview module is current only while the dialog is built from its resources.
    TDialog dlg = [this]() -> TDialog {
      const PreviewModule module;
      return TDialog("PRINT", nullptr, this);
    }();
    // option 1 prints all pages, 2 the current page, 3 the range; changing it re-evaluates which
    // range fields are editable.
    dlg.radMenu({103, 104, 105}, option).onChange([&dlg] { dlg.evalWhen(); });
    dlg.get(106, bind(from), "@K 99999")
        .when([&] { return option == 3; })
        .valid([&] {
          // Accepts 1 <= from <= to; the next field accepts from <= to <= count.
          if (from >= 1 && from <= to) return true;
          MsgBeep();
          return false;
        });
    dlg.get(107, bind(to), "@K 99999")
        .when([&] { return option == 3; })
        .valid([&] {
          if (to >= from && to <= count) return true;
          MsgBeep();
          return false;
        });
    dlg.button(101, [&] {
      print = true;
      dlg.end();
    });
    dlg.button(102, [&] { dlg.end(); });
    dlg.onInit([&dlg] { dlg.evalWhen(); });
    dlg.activate();
  }
  // Cancelling still reaches close below; only a failed print keeps the preview open.
  if (print) {
    CursorWait();
    const bool ok = option == 1 ? printPages(1, count) : option == 2 ? printPages(nPage, nPage) : printPages(from, to);
    if (!printed(ok)) return;
  }
  close();
}

bool TPreview::exportPdf(const QString& file) {
  // The library is loaded for this export and unloaded when it ends.
  JpegEncoder jpeg;
  if (!jpeg.isLoaded()) return false;
  // Pages are rendered at half the printer's resolution: 4960 x 7016 printer pixels give 2480 x
  // 3508 images.
  const int w = std::max(1, oDevice_->nHorzRes() / 2), h = std::max(1, oDevice_->nVertRes() / 2);
  // Chooses the PDF page size only; the pictures keep the printer's proportions.
  const bool landscape = oDevice_->nHorzSize() > oDevice_->nVertSize();
  // writePdf calls the render callback page by page, which reads this list.
  const QStringList pages = oDevice_->aMeta;
  return writePdf(
      file, static_cast<int>(pages.size()), landscape,
      [&](int i) {
        // Each image starts white, since the recording draws only the page's marks.
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        playPage(p, pages[i], QRectF(0, 0, w, h));
        return img;
      },
      jpeg, QDateTime::currentDateTime());
}

void TPreview::SaveAs() {
  {
    // The probe only checks that the library loads before asking for a name; exportPdf loads its
    // own.
    JpegEncoder probe;
    if (!probe.isLoaded()) {
      MsgAlert("freeimage.dll not found");
      return;
    }
  }
  QString file = QFileDialog::getSaveFileName(this, "Select PDF File to Save", QDir::currentPath(),
                                              "PDF File (*.pdf)", nullptr, QFileDialog::DontUseNativeDialog);
  if (file.isEmpty()) return;
  // "report" becomes "report.pdf"; "report.PDF" is kept as typed.
  if (QFileInfo(file).suffix().compare("pdf", Qt::CaseInsensitive) != 0) {
    file += ".pdf";
    // The dialog asked about the name as typed, not about this one.
    if (QFileInfo::exists(file) && !MsgNoYes("El archivo " + file + " ya existe.\n¿Desea reemplazarlo?")) return;
  }
  CursorWait();
  const bool ok = exportPdf(file);
  CursorArrow();
  if (!ok) {
    MsgAlert("No se pudo escribir el archivo PDF:\n" + file);
    return;
  }
  // Opening is handed to the desktop and not waited for; its result is ignored.
  if (MsgYesNo("View " + file + " (Y/N)?")) Launcher::instance().openDocument(file.toStdString());
}

}  // namespace zol
