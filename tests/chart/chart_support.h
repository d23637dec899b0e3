#pragma once
// Charts for the tests and ways to read back from their pictures what was
// drawn where: colour runs along a row, the first row of a colour in a
// column, the box of "ink" (anything not the background) in a region.
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <vector>

#include "chart/tgraph.h"
#include "ui/colour_qt.h"

namespace zol::test {

// Series colours that nothing else in a chart uses.
const Colour kSerie1 = RGB(10, 120, 200);
const Colour kSerie2 = RGB(200, 90, 20);
const Colour kSerie3 = RGB(30, 160, 60);

// A bare chart: no titles, no legend, no labels, no grid, flat, white plot on
// a grey pane; each test turns on what it looks at.
inline void bare(TGraph& g) {
  g.lTitle = false;
  g.lLegends = false;
  g.lxVal = g.lyVal = false;
  g.lxGrid = g.lyGrid = false;
  g.nClrPane = RGB(220, 220, 220);
  g.nClrBack = RGB(255, 255, 255);
}

inline QColor colourAt(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
inline bool is(const QImage& img, int x, int y, Colour c) { return img.pixelColor(x, y) == toQColor(c); }

// Runs of colour c along row y: [first, last] columns.
struct ColourRun {
  int first, last;
  int width() const { return last - first + 1; }
  double centre() const { return (first + last) / 2.0; }
};
inline std::vector<ColourRun> runsOf(const QImage& img, int y, Colour c, int from = 0, int to = -1) {
  if (to < 0) to = img.width() - 1;
  std::vector<ColourRun> out;
  for (int x = from; x <= to; ++x) {
    if (!is(img, x, y, c)) continue;
    int e = x;
    while (e + 1 <= to && is(img, e + 1, y, c)) ++e;
    out.push_back({x, e});
    x = e;
  }
  return out;
}

// First row from `from` downwards where column x has colour c; -1 when none.
inline int firstRowOf(const QImage& img, int x, Colour c, int from = 0) {
  for (int y = from; y < img.height(); ++y)
    if (is(img, x, y, c)) return y;
  return -1;
}

// Pixels of colour c inside r.
inline int countOf(const QImage& img, QRect r, Colour c) {
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += is(img, x, y, c);
  return n;
}

// Bounding box of the pixels in r that are not `background` (empty when none).
inline QRect inkBox(const QImage& img, QRect r, Colour background) {
  r = r.intersected(img.rect());
  QRect box;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (!is(img, x, y, background)) box |= QRect(x, y, 1, 1);
  return box;
}

// The part of a picture of this size inside the control's edge, left of
// column x (inclusive): where the value labels go.
inline QRect leftOf(QSize size, int x) { return QRect(QPoint(2, 2), QPoint(x, size.height() - 3)); }

}  // namespace zol::test
