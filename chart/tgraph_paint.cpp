// Painting of TGraph: one pass over the data into any painter (the window's
// off-screen picture, a printer page, a bitmap), laid out in the chart's own
// pixels. Layout and scale come from TGraph::frame(), so tests and the
// painting agree on where everything goes.
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/tgraph.h"
#include "ui/colour_qt.h"

namespace zol {

namespace {

constexpr double kPi = 3.14159265358979323846;
const Colour kSilver = RGB(192, 192, 192);
const Colour kGrey = RGB(128, 128, 128);
const Colour kBlack = RGB(0, 0, 0);
// The pie's 3D base under the slices.
const Colour kPieBase = RGB(128, 128, 0);
// The pie's share of the plot height when seen in 3D.
constexpr double kPieTilt = 0.6;

// Pixel index of a coordinate: the pixel the point falls in (kept in int
// range whatever the data).
int px(double v) { return static_cast<int>(std::floor(std::clamp(v, -1e7, 1e7) + 1e-7)); }

// A light tint of c for gradients: every component raised by `amount`.
Colour tint(Colour c, int amount) {
  // Each component saturates at 255: RGB(0, 128, 0) with 175 becomes (175, 255, 175).
  return RGB(std::min(255, c.red() + amount), std::min(255, c.green() + amount), std::min(255, c.blue() + amount));
}

// Angles run clockwise from the top because screen y grows downward: 0 degrees is (c.x, c.y - ry),
// 90 is (c.x + rx, c.y), 180 the bottom.
QPointF onEllipse(QPointF c, double rx, double ry, double degrees) {
  const double a = degrees * kPi / 180.0;
  return {c.x() + rx * std::sin(a), c.y() - ry * std::cos(a)};
}

struct PieItem {
  QString label;
  Colour colour;
  double value = 0;
};

// What a pie shows: one series over the categories (palette colours), or one
// category over the series (series colours).
std::vector<PieItem> pieItems(const TGraph& g) {
  const std::vector<int> series = g.shownSeries();
  const std::vector<int> cats = g.shownCategories();
  std::vector<PieItem> out;
  // With no shown series or no shown category the pie is empty and pie() draws nothing.
  if (series.empty() || cats.empty()) return out;
  auto value = [&](int s, int c) {
    const auto& d = g.aData[static_cast<size_t>(s)];
    return static_cast<size_t>(c) < d.size() ? d[static_cast<size_t>(c)] : 0.0;
  };
  // pick clamps a 1-based choice into range and makes it 0-based: with 3 entries, 0 picks the
  // first and 99 the third.
  auto pick = [](int n, size_t count) { return static_cast<size_t>(std::clamp(n, 1, static_cast<int>(count)) - 1); };
  // Without category labels there is nothing to name the slices by but the series.
  const int values = g.aYVals.empty() ? 2 : g.nValues;
  // One series over the categories needs more than one shown category; a single one (after
  // SelPeriod, say) falls to the other branch and splits that category over the series.
  if (values == 1 && cats.size() > 1) {
    const int s = series[pick(g.nPieX, series.size())];
    for (size_t i = 0; i < cats.size(); ++i) {
      const size_t c = static_cast<size_t>(cats[i]);
      // The palette colour follows the slice's position among the shown categories, not the
      // category's own index, and wraps after 12; a missing label leaves the slice unnamed.
      out.push_back({c < g.aYVals.size() ? g.aYVals[c] : QString(), TGraph::piePalette()[i % 12], value(s, cats[i])});
    }
  } else {
    const int c = cats[pick(g.nPieX, cats.size())];
    for (int s : series) {
      const auto& serie = g.aSeries[static_cast<size_t>(s)];
      // A series too short for the chosen category contributes 0.
      out.push_back({serie.name, serie.colour, value(s, c)});
    }
  }
  return out;
}

// Every placement comes from the fonts' pixel heights and text widths, so screen and printer
// layouts differ only through the fonts passed in.
TGraph::Frame frameOf(const TGraph& g, QSize size, const std::array<QFont, 9>& fonts) {
  TGraph::Frame f;
  const std::vector<int> series = g.shownSeries();
  const std::vector<int> cats = g.shownCategories();
  f.categories = static_cast<int>(cats.size());
  f.series = static_cast<int>(series.size());
  const bool pie = g.nType == 4;
  auto height = [&](size_t font) { return std::abs(fonts[font].pixelSize()); };
  auto width = [&](size_t font, const QString& s) {
    return static_cast<int>(std::ceil(QFontMetricsF(fonts[font]).horizontalAdvance(s)));
  };

  // A missing text takes no room: each height is zero when its text or the label list is empty.
  f.titleH = g.cTitle.isEmpty() ? 0 : height(0);
  f.subTitH = g.cSubTit.isEmpty() ? 0 : height(4);
  f.titXH = g.cTitX.isEmpty() ? 0 : height(5);
  f.titYH = g.cTitY.isEmpty() ? 0 : height(6);
  f.labelH = g.aYVals.empty() ? 0 : height(3);
  if (pie) {
    f.legendW = 30;
    for (const PieItem& it : pieItems(g)) f.legendW = std::max(f.legendW, 30 + width(3, it.label));
  } else {
    // The names start 12 pixels into the box: room for them and a margin.
    f.legendW = 80;
    for (int s : series) f.legendW = std::max(f.legendW, 25 + width(3, g.aSeries[static_cast<size_t>(s)].name));
  }
  // The value margin is the width of the mask text itself in the value-label font, never below 30
  // pixels.
  f.valueW = std::max(30, width(1, g.cPicture));

  const int W = size.width(), H = size.height();
  // lFull gives the plot all but a thin edge; otherwise the margins make room for titles and
  // legend, and nBarD is added on the left even without the 3D look.
  if (g.lFull) {
    f.top = 5;
    f.left = 2;
    f.bottom = H - 5;
    f.right = W - 2;
  } else {
    // With lTitle, a 20-pixel title and no subtitle, top is 1 + 20 + 30 = 51; a 400-pixel-wide
    // chart with an 80-pixel legend ends the plot at 400 - 2 - 85 = 313.
    f.top = 1 + (g.lTitle ? f.subTitH + f.titleH + 30 : 15);
    f.left = 1 + (g.lTitle ? f.titXH + 15 : 15) + g.nBarD;
    f.bottom = H - 2 - (g.lTitle ? f.titYH + 15 : 15);
    f.right = W - 2 - (g.lLegends ? f.legendW + 5 : 15);
  }
  if (g.lxVal) f.left += f.valueW;
  if (g.lyVal) f.bottom -= f.labelH;

  // Point charts never get depth; a depth of 1 otherwise keeps the back-wall offsets (bottom - d)
  // one pixel.
  const bool threeD = g.l3D && g.nType != 3;
  f.depth = threeD ? g.nBarD : 1;
  f.height = f.bottom - f.top - f.depth;
  // Categories sit at left + i * catStep for i from 1 to n, a full step free at each end: a
  // 300-pixel plot with 2 categories puts them at 100 and 200.
  f.catStep = static_cast<double>(f.right - f.left) / (f.categories + 1);

  // The scale always reaches zero, nMaxVal and nMinVal; missing and non-finite values are left
  // out.
  double high = std::max(0.0, g.nMaxVal), low = std::min(0.0, g.nMinVal);
  for (int s : series)
    for (int c : cats) {
      const auto& d = g.aData[static_cast<size_t>(s)];
      if (static_cast<size_t>(c) >= d.size() || !std::isfinite(d[static_cast<size_t>(c)])) continue;
      high = std::max(high, d[static_cast<size_t>(c)]);
      low = std::min(low, d[static_cast<size_t>(c)]);
    }
  f.scale = ValueScale::make(high, low, g.nXRanges, f.top, f.bottom, f.depth);

  if (pie) {
    // Room around the pie for its percentages.
    const QFontMetricsF fm(fonts[7]);
    // The radius leaves room for a "100%" label plus 8 pixels on each side. In 3D the vertical
    // radius is 0.6 of the horizontal and the rim's height comes off the area, so the centre sits
    // in the middle of what is above the rim; the radius never drops below 4.
    const double mx = fm.horizontalAdvance("100%") + 8, my = fm.height() + 8;
    const double tilt = g.l3D ? kPieTilt : 1.0;
    f.pieRim = g.l3D ? g.nBarD : 0;
    const double areaH = f.bottom - f.top - f.pieRim;
    f.pieRx = std::max(4.0, std::min((f.right - f.left) / 2.0 - mx, (areaH / 2.0 - my) / tilt));
    f.pieRy = f.pieRx * tilt;
    f.pieCentre = QPointF((f.left + f.right) / 2.0, f.top + areaH / 2.0);
  }
  return f;
}

}  // namespace

// Paints one chart; a friend of TGraph for the background picture's cache.
class ChartPainter {
 public:
  ChartPainter(const TGraph& g, QPainter& p, const QRect& rect, bool printing, const std::array<QFont, 9>& fonts)
      : g_(g), p_(p), rect_(rect), printing_(printing), fonts_(fonts) {
    // Metrics are built once per font, and the frame, shown series and categories are fixed for
    // the whole pass, so every part agrees on one layout.
    for (size_t i = 0; i < fonts.size(); ++i) metrics_.emplace_back(fonts[i]);
    f_ = frameOf(g, rect.size(), fonts);
    series_ = g.shownSeries();
    cats_ = g.shownCategories();
  }

  void run() {
    // Everything below draws in coordinates local to rect_ and clipped to it; antialiasing stays
    // off so one-pixel lines land on whole pixels. The call order is the stacking order: box and
    // grids, bars, then lines and points over them, then zero line, legend and titles.
    p_.save();
    p_.setClipRect(rect_);
    p_.translate(rect_.topLeft());
    p_.setRenderHint(QPainter::Antialiasing, false);
    background();
    if (g_.nType == 4) {
      pie();
      if (g_.lTitle) titles(true);
    } else {
      plotBox();
      valueScale();
      categories();
      bars();
      lines();
      points();
      zeroLine();
      if (g_.lLegends) seriesLegend();
      if (g_.lTitle) titles(false);
    }
    p_.restore();
  }

 private:
  enum class Align { Left, Right, Centre };

  // The alignment codes as the device reads them.
  Align align(int code) const {
    // Screen codes are 2 right and 6 centred, printer codes 1 right and 2 centred, which is why
    // Print swaps the members; any other code reads as left.
    if (printing_) return code == 1 ? Align::Right : code == 2 ? Align::Centre : Align::Left;
    return code == 2 ? Align::Right : code == 6 ? Align::Centre : Align::Left;
  }

  // Text with its top at row y, placed at column x by the alignment code.
  void text(double x, double y, const QString& s, size_t font, Colour c, int code) {
    // Empty strings draw nothing, which is how absent titles drop out; y is the text's top, so the
    // ascent is added to reach the baseline drawText wants.
    if (s.isEmpty()) return;
    const QFontMetricsF& fm = metrics_[font];
    const Align a = align(code);
    if (a != Align::Left) {
      const double w = fm.horizontalAdvance(s);
      x -= a == Align::Right ? w : w / 2;
    }
    p_.setFont(fonts_[font]);
    p_.setPen(toQColor(c));
    p_.drawText(QPointF(x, y + fm.ascent()), s);
  }

  // A title with its silver shadow 1.5 pixels down and right.
  void title(double x, double y, const QString& s, size_t font, Colour c, int code, bool shadow) {
    if (shadow) text(x + 1.5, y + 1.5, s, font, kSilver, code);
    text(x, y, s, font, c, code);
  }

  // Both ends go through px, so 3.99999999 lands on pixel 4 and -0.5 on pixel -1.
  void line(double x1, double y1, double x2, double y2) { p_.drawLine(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2))); }

  void pen(Colour c, double width = 1, bool dotted = false) {
    QPen pen(toQColor(c), width);
    if (dotted) pen.setDashPattern({2, 1});  // 2 pixels drawn of every 3
    p_.setPen(pen);
  }

  // The brush is cleared after each polygon so later rectangles and ellipses are not filled by
  // accident.
  void fillPolygon(const QPolygonF& poly, Colour c, bool outline) {
    p_.setBrush(toQColor(c));
    if (outline)
      pen(kBlack);
    else
      p_.setPen(Qt::NoPen);
    p_.drawPolygon(poly);
    p_.setBrush(Qt::NoBrush);
  }

  // ---- the box ----

  void background() {
    // Printing skips the sunken edge and the white fill: the picture or pane colour covers the
    // whole rectangle.
    const QRect all(0, 0, rect_.width(), rect_.height());
    QRect inner = all;
    if (!printing_) {
      // Sunken edge: dark outside top-left, light outside bottom-right.
      p_.fillRect(all, Qt::white);
      const int r = all.width() - 1, b = all.height() - 1;
      pen(RGB(160, 160, 160));
      p_.drawLine(0, 0, r, 0);
      p_.drawLine(0, 0, 0, b);
      pen(RGB(255, 255, 255));
      p_.drawLine(0, b, r, b);
      p_.drawLine(r, 0, r, b);
      pen(RGB(105, 105, 105));
      p_.drawLine(1, 1, r - 1, 1);
      p_.drawLine(1, 1, 1, b - 1);
      pen(RGB(227, 227, 227));
      p_.drawLine(1, b - 1, r - 1, b - 1);
      p_.drawLine(r - 1, 1, r - 1, b - 1);
      inner = all.adjusted(2, 2, -2, -2);
    }
    // A loaded background picture replaces the pane colour entirely.
    if (const QImage* bmp = bitmap()) {
      p_.drawImage(inner, *bmp);
      return;
    }
    p_.fillRect(inner, toQColor(g_.nClrPane));
  }

  const QImage* bitmap() {
    // The picture loads only when cBitmap changes; a failed load leaves a null image that is not
    // retried until the path changes. Printing never uses it.
    if (printing_ || g_.cBitmap.isEmpty()) return nullptr;
    if (g_.bitmapPath_ != g_.cBitmap) {
      g_.bitmapPath_ = g_.cBitmap;
      g_.bitmap_ = QImage(g_.cBitmap);
    }
    return g_.bitmap_.isNull() ? nullptr : &g_.bitmap_;
  }

  void plotBox() {
    // b is the foot of the back wall, d rows above the floor's front edge.
    const int d = f_.depth, l = f_.left, t = f_.top, r = f_.right, b = f_.bottom - d;
    // The plot fill is skipped on paper and when a background picture should show through.
    if (!printing_ && !bitmap()) p_.fillRect(QRect(l, t, r - l, b - t), toQColor(g_.nClrBack));
    if (!threeD()) {
      pen(kGrey);
      p_.drawLine(l, t, r, t);
      p_.drawLine(l, t, l, b);
      pen(RGB(225, 225, 225));
      p_.drawLine(r, t, r, b);
      p_.drawLine(l, b, r, b);
      return;
    }
    // The floor: d rows of silver, each one pixel further left, from the
    // back wall's foot to the front edge.
    pen(kSilver);
    for (int i = 1; i <= d; ++i) p_.drawLine(l - i, b + i, r - i, b + i);
    pen(kGrey);
    p_.drawRect(QRect(l, t, r - l, b - t));
    pen(kBlack);
    p_.drawLine(l, t, l, b);
    p_.drawLine(l, b, r, b);
    p_.drawLine(l, b, l - d, b + d);
    p_.drawLine(l - d, b + d, r - d, b + d);
    pen(kGrey);
    p_.drawLine(r, b, r - d, b + d);
  }

  bool threeD() const { return g_.l3D && g_.nType != 3; }

  // ---- value axis ----

  void valueScale() {
    const ValueScale& s = f_.scale;
    const int d = f_.depth;
    // eps absorbs floating error when a step lands exactly on the scale's end.
    const double eps = s.range * 1e-9;
    const int n = std::max(1, g_.nXRanges);
    const double labelX = f_.left - d - 10;
    // Step i marks step * i above zero and, for i > 0, the same below; labels stop at the scale's
    // reach on each side (s.top above, s.bottom below, compared as values).
    for (int i = 0; i <= n; ++i) {
      const double v = s.step * i, dy = s.stepPx * i;
      if (g_.lxVal && v <= s.top + eps)
        text(labelX, s.zero - dy - 5, TGraph::format(v, g_.cPicture), 1, g_.nClrX, g_.nTRight);
      if (g_.lxVal && i > 0 && v <= s.bottom + eps)
        text(labelX, s.zero + dy - 5, TGraph::format(-v, g_.cPicture), 1, g_.nClrX, g_.nTRight);
      // No grid line at zero itself, and the strict comparisons leave none on a step that meets
      // the box edge.
      if (!g_.lxGrid || i == 0) continue;
      pen(g_.nClrGrid, 1, g_.lDotted);
      if (v < s.top - eps) gridLine(s.zero - d - dy);
      if (v < s.bottom - eps) gridLine(s.zero - d + dy);
    }
    // Without value labels a lone "0" still marks the zero row, in the values' font and colour.
    if (!g_.lxVal) text(f_.left - d - 3, s.zero - 5, "0", 7, g_.nClrV, g_.nTRight);
  }

  // A value grid line on the back wall and its slant down to the front edge.
  void gridLine(double row) {
    const int d = f_.depth;
    line(f_.left, row, f_.right, row);
    line(f_.left, row, f_.left - d, row + d);
  }

  // ---- category axis ----

  void categories() {
    const int d = f_.depth, n = f_.categories;
    const double w = f_.catStep;
    if (g_.lyGrid) {
      pen(g_.nClrGrid, 1, g_.lDotted);
      for (int i = 1; i <= n; ++i) {
        // Each category gets an upright line on the back wall and a slant down to the floor's
        // front edge.
        const double x = f_.left + i * w;
        line(x, f_.bottom - d, x, f_.top);
        line(x, f_.bottom - d, x - d, f_.bottom);
      }
    }
    if (g_.lyVal && !g_.aYVals.empty()) {
      for (int i = 1; i <= n; ++i) {
        // The i-th shown position maps back to its real category, so after SelPeriod the label is
        // that category's own.
        const size_t c = static_cast<size_t>(cats_[static_cast<size_t>(i - 1)]);
        // Labels are centred d pixels left of the category, under the front of a 3D bar group.
        if (c < g_.aYVals.size()) text(f_.left + i * w - d, f_.bottom + 5, g_.aYVals[c], 2, g_.nClrY, g_.nTCent);
      }
    }
  }

  // ---- series ----

  // The type a series is drawn as.
  int typeOf(int s) const {
    const int t = g_.aSeries[static_cast<size_t>(s)].type;
    // A series type outside 1..3 follows the chart type.
    return t >= 1 && t <= 3 ? t : g_.nType;
  }

  std::vector<int> seriesOfType(int type) const {
    std::vector<int> out;
    for (int s : series_)
      if (typeOf(s) == type) out.push_back(s);
    return out;
  }

  // The value of series s at the i-th shown category (nothing when the
  // series is shorter).
  std::optional<double> value(int s, size_t i) const {
    const auto& d = g_.aData[static_cast<size_t>(s)];
    const size_t c = static_cast<size_t>(cats_[i]);
    // Missing or non-finite values give nothing: bars leave a gap, and lines join the neighbours
    // on either side.
    if (c >= d.size() || !std::isfinite(d[c])) return std::nullopt;
    return d[c];
  }

  void bars() {
    const std::vector<int> bs = seriesOfType(1);
    if (bs.empty() || cats_.empty()) return;
    const double nb = static_cast<double>(bs.size()), sep = g_.nBarSep;
    const int d = f_.depth;
    const ValueScale& s = f_.scale;
    struct Top {
      double x, y;
    };
    std::vector<std::vector<Top>> tops(bs.size());
    auto bar = [&](size_t k, size_t i, double x, double b) {
      const std::optional<double> v = value(bs[k], i);
      if (!v) return;
      const Colour c = g_.aSeries[static_cast<size_t>(bs[k])].colour;
      const double hgt = s.height(*v);
      // xr is at least one pixel right of xl, so a bar never vanishes; yTop and yBot are ordered
      // so negative values hang down from the zero row.
      const int xl = px(x + 1), xr = std::max(xl + 1, px(x + b + 1));
      const int yTop = px(std::min(s.zero, s.zero - hgt)), yBot = px(std::max(s.zero, s.zero - hgt));
      const QRect face(xl, yTop, xr - xl, yBot - yTop);
      // Gradient bars never get outlines, even with lBorders.
      const bool outline = g_.lBorders && !g_.lDegrade;
      if (g_.lDegrade) {
        QLinearGradient grad(xl, 0, xr, 0);
        grad.setColorAt(0, toQColor(c));
        grad.setColorAt(0.5, toQColor(tint(c, 175)));
        grad.setColorAt(1, toQColor(c));
        p_.fillRect(face, grad);
      } else {
        p_.fillRect(face, toQColor(c));
      }
      if (threeD()) {
        // In 3D the right side face is darkened twice and the top face once, each a parallelogram
        // d pixels up and to the right.
        fillPolygon(
            QPolygonF({QPointF(xr, yTop), QPointF(xr + d, yTop - d), QPointF(xr + d, yBot - d), QPointF(xr, yBot)}),
            TGraph::darken(TGraph::darken(c)), outline);
        fillPolygon(
            QPolygonF({QPointF(xl, yTop), QPointF(xl + d, yTop - d), QPointF(xr + d, yTop - d), QPointF(xr, yTop)}),
            TGraph::darken(c), outline);
      }
      if (outline) {
        pen(kBlack);
        p_.drawRect(face);
      }
      // The top's centre is kept for the lLine overlay.
      tops[k].push_back({(xl + xr) / 2.0, s.zero - hgt});
      if (g_.lViewVal) {
        // Above what shows of the bar: in 3D its top face rises d higher.
        const double row = *v >= 0 ? s.zero - hgt - (threeD() ? d : 0) - 12 : s.zero - hgt + 2;
        text(xr, row, TGraph::format(*v, g_.cPicture), 7, g_.nClrV, g_.nTRight);
      }
    };
    const double w = f_.catStep;
    if (cats_.size() == 1) {
      // One category: the bars take twice the room.
      const double b = 2 * w / (nb + 1) - sep;
      double x = f_.left + sep - d + b / 2;
      for (size_t k = 0; k < bs.size(); ++k, x += b + sep) bar(k, 0, x, b);
    } else {
      // Each group is nb bars of b + 1 pixels plus sep, exactly one step wide, centred on its
      // category: with w = 100, sep = 1, two series and depth 1, b = 48.5 and the first group runs
      // from left + 50.5 to left + 149.5, centred on left + 100.
      const double b = (w - sep) / nb - 1;
      double x = f_.left + sep - d + (w - sep) / 2 + 1;
      for (size_t i = 0; i < cats_.size(); ++i) {
        for (size_t k = 0; k < bs.size(); ++k, x += b + 1) bar(k, i, x, b);
        x += sep;
      }
    }
    // The yellow line joins each series' bar tops in category order, skipping missing values, and
    // a 3-pixel dot in the series colour marks each top.
    if (g_.lLine) {
      for (size_t k = 0; k < bs.size(); ++k) {
        pen(RGB(255, 255, 0));
        for (size_t j = 1; j < tops[k].size(); ++j)
          line(tops[k][j - 1].x, tops[k][j - 1].y, tops[k][j].x, tops[k][j].y);
        p_.setBrush(toQColor(g_.aSeries[static_cast<size_t>(bs[k])].colour));
        for (const Top& t : tops[k]) p_.drawEllipse(QPointF(t.x, t.y), 3, 3);
        p_.setBrush(Qt::NoBrush);
      }
    }
  }

  // Where the value of series s at the i-th category sits for lines and points.
  QPointF pointAt(size_t i, double v) const {
    // Points sit at the category position and d pixels higher, level with the back wall rather
    // than the front.
    return {f_.left + (static_cast<double>(i) + 1) * f_.catStep, f_.scale.zero - (f_.scale.height(v) + f_.depth)};
  }

  std::vector<std::pair<QPointF, double>> pointsOf(int s) const {
    std::vector<std::pair<QPointF, double>> out;
    for (size_t i = 0; i < cats_.size(); ++i)
      if (const std::optional<double> v = value(s, i)) out.push_back({pointAt(i, *v), *v});
    return out;
  }

  void valuesAbove(const std::vector<std::pair<QPointF, double>>& pts) {
    if (!g_.lViewVal) return;
    for (const auto& [pt, v] : pts)
      text(pt.x() + 3, pt.y() - 12, TGraph::format(v, g_.cPicture), 7, g_.nClrV, g_.nTRight);
  }

  void lines() {
    for (int s : seriesOfType(2)) {
      const TGraph::Serie& serie = g_.aSeries[static_cast<size_t>(s)];
      const Colour c = serie.colour;
      const auto pts = pointsOf(s);
      // A series' own threeD overrides the chart's 3D flag for lines; the ribbon depth is nBarD
      // even when the chart itself is flat.
      const bool ribbon = serie.threeD.value_or(g_.l3D);
      const double depth = g_.nBarD;
      for (size_t j = 1; j < pts.size(); ++j) {
        const QPointF a = pts[j - 1].first, b = pts[j].first;
        // Gradient lines are three one-pixel strokes with the middle one tinted, and they take
        // precedence over the ribbon.
        if (g_.lDegrade) {
          pen(c);
          line(a.x(), a.y() - 1, b.x(), b.y() - 1);
          pen(tint(c, 175));
          line(a.x(), a.y(), b.x(), b.y());
          pen(c);
          line(a.x(), a.y() + 1, b.x(), b.y() + 1);
        } else if (ribbon) {
          const QPointF front(-depth, depth);
          // Each ribbon segment is a parallelogram from the line toward the front, depth pixels
          // left and down.
          fillPolygon(QPolygonF({a, b, b + front, a + front}), c, g_.lBorders);
        }
      }
      if (!g_.lDegrade && !ribbon && pts.size() > 1) {
        // Segment by segment with round ends: the same look as a polyline with
        // round joins, but a wide polyline that crosses itself (hundreds of
        // zigzags) is stroked as one outline and costs ten times as much.
        p_.setPen(QPen(toQColor(c), g_.nPenWidth, Qt::SolidLine, Qt::RoundCap));
        std::vector<QLineF> segments;
        for (size_t j = 1; j < pts.size(); ++j) segments.emplace_back(pts[j - 1].first, pts[j].first);
        p_.drawLines(segments.data(), static_cast<int>(segments.size()));
      }
      valuesAbove(pts);
    }
  }

  void points() {
    for (int s : seriesOfType(3)) {
      const Colour c = g_.aSeries[static_cast<size_t>(s)].colour;
      const auto pts = pointsOf(s);
      pen(c);
      // Point series join their points with thin lines in the series colour before the markers go
      // on top.
      for (size_t j = 1; j < pts.size(); ++j)
        line(pts[j - 1].first.x(), pts[j - 1].first.y(), pts[j].first.x(), pts[j].first.y());
      for (const auto& [pt, v] : pts) marker(px(pt.x()), px(pt.y()), c);
      valuesAbove(pts);
    }
  }

  void circle(int x, int y, int diameter) {
    // Integer halving: a diameter of 5 starts 2 pixels up and left of the centre.
    p_.drawEllipse(QRect(x - diameter / 2, y - diameter / 2, diameter, diameter));
  }

  void cross(int x, int y, int size) {
    const int h = size / 2;
    p_.drawLine(x - h, y, x + h, y);
    p_.drawLine(x, y - h, x, y + h);
  }

  void marker(int x, int y, Colour c) {
    pen(c);
    p_.setBrush(Qt::NoBrush);
    // Markers by nPoint: 2 is a cross with a small square, 3 a cross with three rings, any other
    // value three nested rings.
    switch (g_.nPoint) {
      case 2:
        cross(x, y, 11);
        p_.fillRect(QRect(x - 2, y - 2, 5, 5), toQColor(c));
        break;
      case 3:
        cross(x, y, 9);
        for (int dia : {8, 6, 4}) circle(x, y, dia);
        break;
      default:
        for (int dia : {6, 5, 4}) circle(x, y, dia);
        break;
    }
  }

  void zeroLine() {
    const ValueScale& s = f_.scale;
    const int d = f_.depth;
    // With 3D and values below zero, the zero line is grey on the back wall with its slant, never
    // red.
    if (threeD() && s.bottom > 0) {
      pen(kGrey);
      line(f_.left, s.zero - d, f_.right, s.zero - d);
      line(f_.left, s.zero - d, f_.left - d, s.zero);
      return;
    }
    // Red marks a scale that runs through zero.
    pen(s.bothSigns() ? RGB(255, 0, 0) : kBlack);
    // Drawn one row above the zero row, starting 2 pixels left of the box.
    line(f_.left - 2, s.zero - 1, f_.right, s.zero - 1);
  }

  // ---- legend ----

  void legend(const std::vector<std::pair<QString, Colour>>& entries) {
    const int n = static_cast<int>(entries.size());
    // The box spans from 8 pixels right of the plot to the legend width reserved in the frame, 15
    // pixels per entry plus 2.
    const int x0 = f_.right + 8, x1 = f_.right + f_.legendW, t = f_.top;
    if (g_.lBordLeg) {
      const QRect box(x0, t - 1, x1 - x0, 15 * n + 2);
      p_.fillRect(box, toQColor(g_.nClrBLeg));
      pen(kGrey);
      p_.drawLine(box.left(), box.top(), box.right(), box.top());
      p_.drawLine(box.left(), box.top(), box.left(), box.bottom());
      pen(kSilver);
      p_.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
      p_.drawLine(box.right(), box.top(), box.right(), box.bottom());
    }
    for (int j = 0; j < n; ++j) {
      const int row = t + 2 + 15 * j;
      // A 7 by 8 swatch, with the name 10 pixels further right.
      p_.fillRect(QRect(f_.right + 10, row + 1, 7, 8), toQColor(entries[static_cast<size_t>(j)].second));
      text(f_.right + 20, row, entries[static_cast<size_t>(j)].first, 3, g_.nClrL, g_.nTLeft);
    }
  }

  void seriesLegend() {
    std::vector<std::pair<QString, Colour>> entries;
    for (int s : series_)
      entries.push_back({g_.aSeries[static_cast<size_t>(s)].name, g_.aSeries[static_cast<size_t>(s)].colour});
    legend(entries);
  }

  // ---- titles ----

  void titles(bool pie) {
    const int d = f_.depth;
    const double top = f_.top, left = f_.left, right = f_.right, bottom = f_.bottom;
    // Rows count back from the plot's top: with a 20-pixel title, no subtitle and top at 51, the
    // title's top is at 16.
    const double titleRow = top - (15 + f_.subTitH + f_.titleH), subRow = top - (8 + f_.subTitH);
    if (pie) {
      // Centred over the plot and the label margin left of it.
      const double from = left - 15 - (g_.lxVal ? f_.valueW : 0), mid = (from + right) / 2;
      title(mid, titleRow, g_.cTitle, 0, g_.nClrT, g_.nTCent, g_.aSTitle[0]);
      title(mid, subRow, g_.cSubTit, 4, g_.nClrST, g_.nTCent, g_.aSTitle[1]);
      return;
    }
    if (g_.lcTitle)
      title((left + right) / 2, titleRow, g_.cTitle, 0, g_.nClrT, g_.nTCent, g_.aSTitle[0]);
    else
      title(left, titleRow, g_.cTitle, 0, g_.nClrT, g_.nTLeft, g_.aSTitle[0]);
    title(left, subRow, g_.cSubTit, 4, g_.nClrST, g_.nTLeft, g_.aSTitle[1]);
    if (!g_.cTitX.isEmpty()) {
      // Upright, reading upwards, the letters' tops to the left.
      const double x = left - (g_.lxVal ? 10 + f_.valueW : 0) - f_.titXH - d, y = bottom - (bottom - top) / 2;
      // Pass 0 draws the silver shadow, offset by 1.5, only when aSTitle[2] is set; pass 1 draws
      // the title in its colour.
      for (int pass = g_.aSTitle[2] ? 0 : 1; pass < 2; ++pass) {
        const double off = pass == 0 ? 1.5 : 0;
        p_.save();
        p_.translate(x + off, y + off);
        // Almost a quarter turn anticlockwise, so the text reads upwards.
        p_.rotate(-89.8);
        text(0, 0, g_.cTitX, 5, pass == 0 ? kSilver : g_.nClrXT, g_.nTCent);
        p_.restore();
      }
    }
    // The category title sits below the labels, centred d pixels left of the plot's middle.
    title(left + (right - left) / 2 - d, bottom + (g_.lyVal ? f_.labelH : 0) + f_.titYH - 2, g_.cTitY, 6, g_.nClrYT,
          g_.nTCent, g_.aSTitle[3]);
  }

  // ---- pie ----

  // Degrees clockwise from the top, `to` past `from`, maybe beyond 360.
  struct Slice {
    double from, to;
    const PieItem* item;
  };

  void pie() {
    const std::vector<PieItem> items = pieItems(g_);
    double total = 0;
    // Shares use absolute values, so a negative value takes the slice its size would; zero items
    // get no slice but keep their legend entry.
    for (const PieItem& it : items) total += std::fabs(it.value);
    std::vector<Slice> slices;
    if (total > 0) {
      // Slices follow one another clockwise from nPieSt: values 1, 1, 2 from 0 give 0-90, 90-180
      // and 180-360.
      double a = g_.nPieSt;
      for (const PieItem& it : items) {
        if (it.value == 0) continue;
        const double span = std::fabs(it.value) * 360.0 / total;
        // The slice points into items, which stays alive and unchanged until pie() returns.
        slices.push_back({a, a + span, &it});
        a += span;
      }
    }
    const QPointF c = f_.pieCentre;
    const double rx = f_.pieRx, ry = f_.pieRy;
    const int rim = f_.pieRim;
    // The rim goes first so the slices' faces cover its upper edge.
    if (rim > 0 && !slices.empty()) pieRim(slices, c, rx, ry, rim);
    const QRectF box(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
    for (const Slice& s : slices) {
      p_.setBrush(toQColor(s.item->colour));
      if (g_.lBorders)
        pen(kBlack);
      else
        p_.setPen(Qt::NoPen);
      // Qt counts angles from three o'clock, anticlockwise, in 1/16 degree;
      // rounding both ends alike leaves no seam between slices.
      const int start = static_cast<int>(std::lround((90 - s.from) * 16));
      // From 0 and to 90 give 1440 and 0, a span of -1440: a clockwise quarter from twelve to
      // three o'clock. A slice of the whole pie is drawn as the ellipse.
      const int end = static_cast<int>(std::lround((90 - s.to) * 16));
      if (s.to - s.from >= 360)
        p_.drawEllipse(box);
      else
        p_.drawPie(box, start, end - start);
    }
    p_.setBrush(Qt::NoBrush);
    for (const Slice& s : slices) {
      // Slices of 3 degrees or less get no percentage.
      if (s.to - s.from <= 3) continue;
      percentage((s.from + s.to) / 2, std::fabs(s.item->value) * 100 / total, c, rx, ry, rim);
    }
    if (g_.lLegends) {
      std::vector<std::pair<QString, Colour>> entries;
      for (const PieItem& it : items) entries.push_back({it.label, it.colour});
      legend(entries);
    }
  }

  // The 3D rim: the base under the whole front half, then each slice's part
  // of it in the slice's colour, darkened.
  void pieRim(const std::vector<Slice>& slices, QPointF c, double rx, double ry, int rim) {
    auto band = [&](double from, double to) {
      QPolygonF poly;
      // At most 2 degrees and at least 2 steps: the band follows the ellipse forward, then comes
      // back along the same arc shifted down by rim.
      const int steps = std::max(2, static_cast<int>(std::ceil((to - from) / 2)));
      for (int k = 0; k <= steps; ++k) poly << onEllipse(c, rx, ry, from + (to - from) * k / steps);
      for (int k = steps; k >= 0; --k) poly << onEllipse(c, rx, ry, from + (to - from) * k / steps) + QPointF(0, rim);
      return poly;
    };
    // The base covers the front half; its lower arc (Qt's 180 to 360 degrees) draws the rim's
    // bottom edge.
    fillPolygon(band(90, 270), kPieBase, false);
    pen(kPieBase);
    p_.drawArc(QRectF(c.x() - rx, c.y() - ry + rim, 2 * rx, 2 * ry), 180 * 16, 180 * 16);
    for (const auto& s : slices) {
      // The front half is 90..270 degrees from the top; a slice may wrap past 360.
      for (double base : {-360.0, 0.0, 360.0}) {
        // Each shifted copy catches the part of a slice that lies in the front half on another
        // turn: a slice from 200 to 480 gives 200-270 with base 0 and 450-480, that is 90-120,
        // with base 360.
        const double from = std::max(s.from, 90 + base), to = std::min(s.to, 270 + base);
        if (to - from <= 0) continue;
        const QPolygonF poly = band(from, to);
        // Rim parts are darkened by 48 on the 240 lightness scale.
        p_.setBrush(toQColor(TGraph::darken(s.item->colour, 48)));
        pen(kPieBase);
        p_.drawPolygon(poly);
        p_.setBrush(Qt::NoBrush);
      }
    }
  }

  // "999%" outside the slice, beside its middle angle `mid`.
  void percentage(double mid, double percent, QPointF c, double rx, double ry, int rim) {
    const QString s = TGraph::format(percent, "999%");
    const QFontMetricsF& fm = metrics_[7];
    const double a = mid * kPi / 180, sn = std::sin(a), cs = std::cos(a);
    // The anchor lies 6 pixels outside the ellipse; cs < 0 is the lower, front half, where the rim
    // pushes it down.
    QPointF at = onEllipse(c, rx + 6, ry + 6, mid);
    if (cs < 0) at.ry() += rim;  // below the rim on the front half
    const double w = fm.horizontalAdvance(s), h = fm.height();
    double x = at.x(), y = at.y();
    // Right of centre the text starts at the anchor, left of centre it ends there, near the
    // vertical axis it is centred; upright, the upper half puts it above, near the horizontal axis
    // centred, the lower half below. At 90 degrees it starts at the anchor, centred in height.
    if (sn > 0.1) {
    } else if (sn < -0.1) {
      x -= w;
    } else {
      x -= w / 2;
    }
    if (cs > 0.1)
      y -= h;
    else if (cs >= -0.1)
      y -= h / 2;
    text(x, y, s, 7, g_.nClrV, g_.nTLeft);
  }

  const TGraph& g_;
  QPainter& p_;
  QRect rect_;
  bool printing_;
  // The array is the caller's; paintWith builds and runs the painter in one expression, so a
  // temporary from screenFonts or printerFonts outlives it.
  const std::array<QFont, 9>& fonts_;
  // metrics_[i] matches fonts_[i].
  std::vector<QFontMetricsF> metrics_;
  TGraph::Frame f_;
  std::vector<int> series_, cats_;
};

TGraph::Frame TGraph::frame(QSize size, bool printing) const {
  // With printing, the layout uses the printer fonts, as Print's painting does.
  return frameOf(*this, size, printing ? printerFonts() : screenFonts());
}

void TGraph::paintWith(QPainter& painter, const QRect& rect, bool printing, const std::array<QFont, 9>& fonts) const {
  ChartPainter(*this, painter, rect, printing, fonts).run();
}

}  // namespace zol
