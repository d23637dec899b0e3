/*
 * Implements the chart control's data side and its outlets. The constructor sets the nine fonts,
 * and ReDefine swaps a new chart into a dialog's placeholder. The selection setters keep 0-based
 * optional indices that shownSeries and shownCategories read. Every output (window paint, render,
 * Print, Save2Bmp, Copy2ClipBoard) ends in paintWith with either the screen or the printer fonts.
 * The window never paints directly: paintEvent renders a fresh image, keeps it in shown_ and
 * copies it to the widget. The right-click menu flips the public flags in place and asks for a
 * repaint.
 */
#include "chart/tgraph.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/dialog.h"
#include "ui/msg.h"
#include "ui/picture.h"

namespace zol {

namespace {

struct FontSpec {
  int height;
  bool bold;
};
// Fonts 1 to 9, all "Arial".
constexpr std::array<FontSpec, 9> kFonts = {{
    {20, true}, {10, false}, {10, false}, {10, false}, {14, true}, {15, true}, {15, true}, {10, false}, {11, true},
}};

}  // namespace

TGraph::TGraph(QWidget* parent) : QWidget(parent) {
  // aFont[i] holds font i+1 of the list above, so aFont[0] is the title font and aFont[8] the
  // spare.
  for (size_t i = 0; i < kFonts.size(); ++i) aFont[i] = TFont("Arial", kFonts[i].height, kFonts[i].bold);
  // Painted whole on every paint: nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TGraph::~TGraph() = default;

TGraph* TGraph::ReDefine(TDialog& dlg, int id, const QString& text, bool l3D, bool xGrid, bool yGrid, bool xVal,
                         bool yVal, bool popUp, bool legends, int type) {
  // The placeholder's size limits and size policy are copied before replaceItem swaps the chart
  // in; the arguments then overwrite the member defaults.
  QWidget* old = dlg.item(id);
  auto* g = new TGraph;
  g->setMinimumSize(old->minimumSize());
  g->setMaximumSize(old->maximumSize());
  g->setSizePolicy(old->sizePolicy());
  g->cTitle = text;
  g->l3D = l3D;
  g->lxGrid = xGrid;
  g->lyGrid = yGrid;
  g->lxVal = xVal;
  g->lyVal = yVal;
  g->lPopUp = popUp;
  g->lLegends = legends;
  g->nType = type;
  dlg.replaceItem(id, g);
  return g;
}

// ---- data ------------------------------------------------------------------------

int TGraph::AddSerie(std::vector<double> values, const QString& name, Colour colour, int type,
                     std::optional<bool> threeD) {
  aSeries.push_back(Serie{name, colour, type, threeD});
  aData.push_back(std::move(values));
  return static_cast<int>(aSeries.size());
}

void TGraph::SelSerie(int n) {
  // An out-of-range n, including 0, clears the selection so every series shows again; n counts
  // from 1 while selSerie_ stores n - 1.
  if (n >= 1 && n <= static_cast<int>(aSeries.size()))
    selSerie_ = n - 1;
  else
    selSerie_.reset();
}

// Clears both selections whatever the argument.
void TGraph::SelSerie(bool) {
  selSerie_.reset();
  selPeriod_.reset();
}

void TGraph::SelPeriod(int n) {
  // The category count is the longest data vector of all series, not only the shown ones: with
  // series of 3 and 5 values, SelPeriod(5) is kept and SelPeriod(6) shows everything.
  size_t cats = 0;
  for (const auto& d : aData) cats = std::max(cats, d.size());
  if (n >= 1 && static_cast<size_t>(n) <= cats)
    selPeriod_ = n - 1;
  else
    selPeriod_.reset();
}

std::vector<QString> TGraph::SetYVals(std::vector<QString> labels) {
  // The swap leaves the old labels in the by-value parameter, which is then returned.
  std::swap(labels, aYVals);
  return labels;
}

std::vector<int> TGraph::shownSeries() const {
  // Only series with both a Serie entry and a data vector count. A selection that no longer fits
  // (series 3 selected, then only 2 left) is ignored here rather than cleared, so all series show.
  const int n = static_cast<int>(std::min(aSeries.size(), aData.size()));
  if (selSerie_ && *selSerie_ < n) return {*selSerie_};
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

std::vector<int> TGraph::shownCategories() const {
  size_t cats = 0;
  // Categories are counted over the shown series only; a period selection beyond them falls back
  // to all, as in shownSeries.
  for (int s : shownSeries()) cats = std::max(cats, aData[static_cast<size_t>(s)].size());
  if (selPeriod_ && static_cast<size_t>(*selPeriod_) < cats) return {*selPeriod_};
  std::vector<int> out;
  for (size_t i = 0; i < cats; ++i) out.push_back(static_cast<int>(i));
  return out;
}

QString TGraph::format(double v, const QString& picture) {
  // The mask is parsed on every call; the displayed number comes padded to the mask width, hence
  // the trim.
  const std::string text = EditBuffer::display(Picture::parse(picture.toStdString()), EditKind::Number, Value(v));
  return QString::fromStdString(text).trimmed();
}

Colour TGraph::darken(Colour c, int amount) {
  // Lightness on the 0..239 scale of the window system's colour dialog.
  const QColor q(c.red(), c.green(), c.blue());
  // A hue below 0 is clamped to 0 before rebuilding. With amount 15, a lightness of 0.5 becomes
  // 120 - 15 = 105 on the 240 scale, so 0.4375; the clamp keeps the result between black and
  // white.
  float h, s, l;
  q.getHslF(&h, &s, &l);
  const float l240 = std::clamp(l * 240.0f - static_cast<float>(amount), 0.0f, 240.0f);
  const QColor d = QColor::fromHslF(h < 0 ? 0 : h, s, l240 / 240.0f);
  return RGB(d.red(), d.green(), d.blue());
}

const std::array<Colour, 12>& TGraph::piePalette() {
  static const std::array<Colour, 12> palette = {
      Colour(10181188), Colour(3948672), Colour(4948018), Colour(8532660), Colour(1881562), Colour(10644258),
      Colour(3298472),  Colour(5260966), Colour(3309578), Colour(1973958), Colour(6574180), Colour(2005880),
  };
  return palette;
}

// ---- painting --------------------------------------------------------------------

std::array<QFont, 9> TGraph::screenFonts() const {
  std::array<QFont, 9> f;
  for (size_t i = 0; i < f.size(); ++i) f[i] = aFont[i].font();
  return f;
}

std::array<QFont, 9> TGraph::printerFonts() const {
  // Paper wants a touch more: every height grows by 3 pixels.
  std::array<QFont, 9> f = screenFonts();
  // Heights are taken as absolute values before adding 3, so a 10-pixel font prints at 13; the
  // title font is bold on paper whatever its screen setting.
  for (QFont& font : f) font.setPixelSize(std::abs(font.pixelSize()) + 3);
  f[0].setBold(true);
  return f;
}

void TGraph::Refresh() { update(); }

void TGraph::Paint(QPainter& painter, const QRect& rect) { paintWith(painter, rect, false, screenFonts()); }

QImage TGraph::render(QSize size) const {
  // An empty size means the widget's own; expandedTo keeps a 0 x 0 request from giving a null
  // image, while the painted rectangle keeps the requested size.
  if (size.isEmpty()) size = this->size();
  QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&img);
  paintWith(p, QRect(QPoint(0, 0), size), false, screenFonts());
  return img;
}

void TGraph::paintEvent(QPaintEvent*) {
  // shown_ keeps the exact picture put on screen, which image() returns.
  shown_ = render(size());
  QPainter p(this);
  p.drawImage(0, 0, shown_);
}

void TGraph::Print(QPainter& painter, int dpiX, int dpiY, double top, double left, double width, double height) {
  // Chart pixels map to device pixels at 88 and 90 per inch: at 600 dpi that is about 6.82 across
  // and 6.67 down. The origin is translated with these factors before the painter is scaled, so
  // width and height stay in chart pixels.
  const double sx = dpiX / 88.0, sy = dpiY / 90.0;
  // The printer's text alignment codes while the page is drawn.
  const int keepLeft = nTLeft, keepRight = nTRight, keepCent = nTCent;
  // The painter reads alignment codes with the printer's meaning while printing is true, so the
  // members are switched for the call and put back afterwards.
  nTLeft = 0;
  nTRight = 1;
  nTCent = 2;
  painter.save();
  painter.translate(left * sx, top * sy);
  painter.scale(sx, sy);
  paintWith(painter, QRect(0, 0, static_cast<int>(width), static_cast<int>(height)), true, printerFonts());
  painter.restore();
  nTLeft = keepLeft;
  nTRight = keepRight;
  nTCent = keepCent;
}

bool TGraph::Save2Bmp(const QString& file) {
  render().save(file, "BMP");
  return QFileInfo::exists(file);
}

void TGraph::Copy2ClipBoard() {
  QGuiApplication::clipboard()->setPixmap(QPixmap::fromImage(render()));
  // The message follows nLanguage: 1 gives English, any other value Spanish.
  if (nLanguage == 1)
    MsgInfo("Graph image on clipboard.", "Info");
  else
    MsgInfo("La imagen ha sido enviada al portapapeles.", "Información");
}

void TGraph::End() {
  // Deletion waits for the event loop, so End can be called from a handler of this same widget.
  for (TFont& f : aFont) f = TFont();
  hide();
  deleteLater();
}

// ---- option menu -----------------------------------------------------------------

QString TGraph::tr2(const char* english, const char* spanish) const {
  // fromUtf8 because the Spanish strings carry accented letters; any nLanguage other than 1 picks
  // Spanish.
  return QString::fromUtf8(nLanguage == 1 ? english : spanish);
}

QMenu* TGraph::buildMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  // Each check entry is bound to a member flag by reference; the flag lives as long as the widget,
  // and `this` as connect context drops the connection if the widget goes first.
  auto toggle = [this](QMenu* m, const char* en, const char* es, bool& flag) {
    QAction* a = m->addAction(tr2(en, es));
    a->setCheckable(true);
    a->setChecked(flag);
    connect(a, &QAction::triggered, this, [this, &flag] {
      flag = !flag;
      Refresh();
    });
  };
  // Pies have no axes or grids, so those toggles are left out when nType is 4.
  const bool pie = nType == 4;
  if (lSelView) {
    QMenu* view = menu->addMenu(tr2("&View", "&Ver"));
    toggle(view, "&3D", "&3D", l3D);
    toggle(view, "&Titles", "&Títulos", lTitle);
    if (!pie) toggle(view, "&X Values", "Valores en &X", lxVal);
    if (!pie) toggle(view, "&Y Labels", "Etiquetas en &Y", lyVal);
    toggle(view, "&Legends", "&Leyendas", lLegends);
    toggle(view, "&Values", "&Valores", lViewVal);
    if (!pie) toggle(view, "X &Grid", "&Rejilla en X", lxGrid);
    if (!pie) toggle(view, "Y G&rid", "Re&jilla en Y", lyGrid);
    // Points have no outline to draw: no entry for them.
    if (nType != 3) toggle(view, "&Bar border", "&Bordes", lBorders);
    if (nType == 1 || nType == 2) toggle(view, "&Degrade", "&Degradado", lDegrade);
  }
  QMenu* types = menu->addMenu(tr2("Graph &Type", "Gráfica &tipo"));
  // Computed when the menu is built; PopMenu builds a new menu on every right click, so the
  // disabled entries follow the current selection.
  const bool oneCategory = shownCategories().size() == 1;
  const char* const names[4][2] = {{"&Bar", "&Barras"}, {"&Line", "&Líneas"}, {"&Point", "&Puntos"}, {"P&ie", "P&ie"}};
  for (int t = 1; t <= 4; ++t) {
    QAction* a = types->addAction(tr2(names[t - 1][0], names[t - 1][1]));
    a->setCheckable(true);
    a->setChecked(nType == t);
    // A single category makes no line and scatters no points.
    if (oneCategory && (t == 2 || t == 3)) a->setEnabled(false);
    // Choosing a type sets the chart's type; series with a type of their own keep it when painted.
    connect(a, &QAction::triggered, this, [this, t] {
      nType = t;
      Refresh();
    });
  }
  if (lSelBack) {
    QAction* a = menu->addAction(tr2("&Print", "Impresion"));
    connect(a, &QAction::triggered, this, [this] {
      MsgInfo("nOpt=1 Impresion");
      // The default file name TGraph.Bmp is written before onPrint runs, so the handler can print
      // that file; onPrint may be empty.
      Save2Bmp();
      if (onPrint) onPrint();
    });
  }
  QAction* copy = menu->addAction(tr2("&Copy to Clipboard", "&Copiar al Portapapeles"));
  connect(copy, &QAction::triggered, this, [this] {
    MsgInfo("nOpt=3 Clipboard");
    Copy2ClipBoard();
  });
  return menu;
}

void TGraph::PopMenu(const QPoint& globalPos) {
  // exec blocks until the menu closes; the unique_ptr then deletes the parentless menu and its
  // actions.
  std::unique_ptr<QMenu> menu(buildMenu(nullptr));
  menu->exec(globalPos);
}

void TGraph::mousePressEvent(QMouseEvent* e) {
  // Right clicks without lPopUp, and every other button, go on to the base class.
  if (e->button() == Qt::RightButton && lPopUp) {
    e->accept();
    PopMenu(e->globalPosition().toPoint());
    return;
  }
  QWidget::mousePressEvent(e);
}

}  // namespace zol
