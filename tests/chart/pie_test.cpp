// Pies: slice colours and sizes read back at each slice's middle, the
// source of the values, percentages outside the slices, the 3D rim.
#include <cmath>

#include "chart_support.h"

namespace zol::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The pixel halfway out from the centre at `degrees` clockwise from the top.
QPoint inside(const TGraph::Frame& f, double degrees, double share = 0.5) {
  const double a = degrees * kPi / 180;
  return QPoint(static_cast<int>(f.pieCentre.x() + share * f.pieRx * std::sin(a)),
                static_cast<int>(f.pieCentre.y() - share * f.pieRy * std::cos(a)));
}

std::vector<QString> labels(int n) {
  std::vector<QString> out;
  for (int i = 1; i <= n; ++i) out.push_back(QString("C%1").arg(i));
  return out;
}

TEST(ChartPie, ThirteenSlicesReuseTheFirstPaletteColour) {
  TGraph g;
  bare(g);
  g.nType = 4;
  g.lLegends = true;
  g.aYVals = labels(13);
  g.AddSerie(std::vector<double>(13, 5.0), "a", kSerie1);
  const QSize size(600, 500);
  const TGraph::Frame f = g.frame(size);
  const QImage img = g.render(size);
  const auto& palette = TGraph::piePalette();
  EXPECT_EQ(palette[0], Colour(10181188));
  EXPECT_EQ(palette[11], Colour(2005880));
  for (int j = 0; j < 13; ++j) {
    const QPoint p = inside(f, (j + 0.5) * 360 / 13);
    EXPECT_EQ(colourAt(img, p.x(), p.y()), toQColor(palette[static_cast<size_t>(j % 12)])) << "slice " << j + 1;
    const QRect swatch(f.right + 10, f.top + 2 + 15 * j + 1, 7, 8);
    EXPECT_EQ(countOf(img, swatch, palette[static_cast<size_t>(j % 12)]), 56) << "legend " << j + 1;
  }
  EXPECT_EQ(countOf(img, img.rect(), kSerie1), 0) << "not the series colour";
}

// Which values a pie shows and how big each slice is.
TEST(ChartPie, SourceAndSliceAngles) {
  struct Case {
    const char* what;
    int values, pieX, start;
    bool withLabels;
    std::vector<std::pair<double, Colour>> expect;  // angle, colour found there
  };
  const Colour p0 = TGraph::piePalette()[0], p1 = TGraph::piePalette()[1], p2 = TGraph::piePalette()[2];
  // Series a {30, 10, 20}, b {10, 30, 0} over three categories.
  const Case cases[] = {
      // Series 1 over the categories: 30, 10, 20 of 60 -> 0..180, 180..240, 240..360.
      {"series 1 over categories", 1, 1, 0, true, {{90, p0}, {210, p1}, {300, p2}}},
      // Series 2: 10, 30, and a zero that gets no slice: 0..90, 90..360.
      {"series 2 over categories", 1, 2, 0, true, {{45, p0}, {200, p1}, {350, p1}}},
      {"start angle", 1, 1, 90, true, {{180, p0}, {300, p1}, {30, p2}}},
      // Category 1 over the series: 30, 10 -> 0..270 in a's colour, then b's.
      {"category over series", 2, 1, 0, true, {{135, kSerie1}, {315, kSerie2}}},
      {"category 2 over series", 2, 2, 0, true, {{45, kSerie1}, {180, kSerie2}}},
      {"no labels: over the series", 1, 1, 0, false, {{135, kSerie1}, {315, kSerie2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGraph g;
    bare(g);
    g.nType = 4;
    g.nValues = c.values;
    g.nPieX = c.pieX;
    g.nPieSt = c.start;
    if (c.withLabels) g.aYVals = labels(3);
    g.AddSerie({30, 10, 20}, "a", kSerie1);
    g.AddSerie({10, 30, 0}, "b", kSerie2);
    const QSize size(500, 400);
    const TGraph::Frame f = g.frame(size);
    const QImage img = g.render(size);
    for (const auto& [angle, colour] : c.expect) {
      const QPoint p = inside(f, angle);
      EXPECT_EQ(colourAt(img, p.x(), p.y()), toQColor(colour)) << "at " << angle << " degrees";
    }
  }
}

TEST(ChartPie, PercentagesOnlyBesideSlicesOverThreeDegrees) {
  for (double small : {2.0, 0.5}) {
    SCOPED_TRACE(small);
    TGraph g;
    bare(g);
    g.nType = 4;
    g.aYVals = labels(2);
    g.AddSerie({small, 100 - small}, "a", kSerie1);
    const QSize size(500, 400);
    const TGraph::Frame f = g.frame(size);
    const QImage img = g.render(size);
    // Above the pie's top, where the small slice's label goes.
    const QRect above(static_cast<int>(f.pieCentre.x()) - 20, static_cast<int>(f.pieCentre.y() - f.pieRy) - 24, 40, 22);
    EXPECT_EQ(inkBox(img, above, g.nClrPane).isEmpty(), small * 3.6 <= 3) << "7.2 degrees get a label, 1.8 do not";
    // The big slice's label sits below the pie.
    const QRect below(static_cast<int>(f.pieCentre.x()) - 30, static_cast<int>(f.pieCentre.y() + f.pieRy) + 2, 60, 22);
    EXPECT_FALSE(inkBox(img, below, g.nClrPane).isEmpty());
  }
  EXPECT_EQ(TGraph::format(33.3, "999%"), "33%");
  EXPECT_EQ(TGraph::format(99.5, "999%"), "100%");
}

TEST(ChartPie, ThreeDRimUnderTheFrontHalfInTheDarkenedSliceColour) {
  TGraph g;
  bare(g);
  g.nType = 4;
  g.l3D = true;
  g.aYVals = labels(3);
  g.AddSerie({1, 1, 1}, "a", kSerie1);  // 0..120, 120..240, 240..360
  const QSize size(500, 400);
  const TGraph::Frame f = g.frame(size);
  EXPECT_GT(f.pieRim, 0);
  EXPECT_LT(f.pieRy, f.pieRx) << "seen at a slant";
  const QImage img = g.render(size);
  const Colour front = TGraph::piePalette()[1];
  const int cx = static_cast<int>(f.pieCentre.x());
  EXPECT_TRUE(is(img, cx, static_cast<int>(f.pieCentre.y() + f.pieRy + f.pieRim / 2), TGraph::darken(front, 48)));
  EXPECT_TRUE(is(img, cx, static_cast<int>(f.pieCentre.y() - f.pieRy) - 3, g.nClrPane)) << "no rim at the back";
  // Flat: a circle, no rim.
  g.l3D = false;
  const TGraph::Frame flat = g.frame(size);
  EXPECT_EQ(flat.pieRim, 0);
  EXPECT_EQ(flat.pieRx, flat.pieRy);
}

}  // namespace
}  // namespace zol::test
