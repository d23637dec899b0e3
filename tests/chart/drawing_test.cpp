// Bars, lines, points, legend and titles, checked on the painted picture;
// the chart on a dialog template; showing one series or one category.
#include <QTest>

#include "chart_support.h"
#include "ui/dialog.h"

namespace zol::test {
namespace {

// The bars crossing the row just above the zero line, left to right.
std::vector<ColourRun> barsAt(const QImage& img, const TGraph::Frame& f, Colour c) {
  // Scans the row three pixels above the zero line, so the line itself is not read, from f.left -
  // f.depth to f.right; groups are expected centred depth pixels left of their category, so the
  // scan starts that far left too. A value of 0 gives no run here.
  return runsOf(img, static_cast<int>(f.scale.zero) - 3, c, f.left - f.depth, f.right);
}

// Height of the bar over run r: from the zero line up to its first row.
int barHeight(const QImage& img, const TGraph::Frame& f, const ColourRun& r, Colour c) {
  // Looks down the run's centre column from f.top - f.depth for the first pixel of c and measures
  // up from the zero line; e.g. zero at 350 and first row 230 give 120. If no pixel is found,
  // firstRowOf gives -1 and the result is zero + 1.
  return static_cast<int>(f.scale.zero) - firstRowOf(img, static_cast<int>(r.centre()), c, f.top - f.depth);
}

TEST(ChartBars, HeightsFollowTheValuesAndGroupsCentreOnTheirCategory) {
  TGraph g;
  bare(g);
  g.AddSerie({10, 40, 25}, "a", kSerie1);
  g.AddSerie({30, 5, 0}, "b", kSerie2);
  const QSize size(500, 400);
  const TGraph::Frame f = g.frame(size);
  const QImage img = g.render(size);
  const std::vector<ColourRun> a = barsAt(img, f, kSerie1), b = barsAt(img, f, kSerie2);
  // Series b's third value is 0, so only two of its bars cross the scan row.
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 2u) << "a value of 0 draws no bar";
  // k is pixels per unit of value, so a bar of 40 should stand 40 * k pixels tall, within 1.5
  // pixels for rounding.
  const double k = f.scale.k;
  const double va[] = {10, 40, 25}, vb[] = {30, 5};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(barHeight(img, f, a[i], kSerie1), va[i] * k, 1.5) << "a" << i;
  for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(barHeight(img, f, b[i], kSerie2), vb[i] * k, 1.5) << "b" << i;
  // 40 is the largest value of both series, so its bar is expected to reach almost the whole plot
  // height f.height.
  EXPECT_NEAR(barHeight(img, f, a[1], kSerie1), f.height, 1.5) << "the largest value nearly fills the plot";
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_LT(a[i].last, b[i].first) << "series in their order within a category";
    // The runs of a and b in the same group end and start two columns apart, which leaves one
    // background pixel between them.
    EXPECT_NEAR(b[i].first - a[i].last, 2, 1) << "one pixel between the bars of a group";
    // Categories are 1-based along the axis: category i + 1 sits at f.left + (i + 1) * catStep,
    // moved depth pixels left like the bars.
    const double column = f.left + (i + 1) * f.catStep - f.depth;
    EXPECT_NEAR((a[i].first + b[i].last) / 2.0, column, 2) << "group " << i << " centred on its category";
  }
  // Two series share a category step less nBarSep, so each bar is half of that, less one pixel for
  // the gap between them.
  EXPECT_NEAR(a[0].width(), (f.catStep - g.nBarSep) / 2 - 1, 1);
}

TEST(ChartBars, OneCategoryGetsBarsTwiceAsWide) {
  TGraph one, two;
  bare(one);
  bare(two);
  one.AddSerie({30}, "a", kSerie1);
  one.AddSerie({20}, "b", kSerie2);
  two.AddSerie({30, 30}, "a", kSerie1);
  two.AddSerie({20, 20}, "b", kSerie2);
  const QSize size(500, 400);
  const TGraph::Frame f = one.frame(size);
  const QImage img = one.render(size);
  const std::vector<ColourRun> a = barsAt(img, f, kSerie1), b = barsAt(img, f, kSerie2);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Twice the category step shared by the two bars and a third bar's room.
  EXPECT_NEAR(a[0].width(), 2 * f.catStep / 3 - one.nBarSep, 1.5);
  EXPECT_NEAR(b[0].width(), a[0].width(), 1);
  // The single category sits one catStep from the plot's left, shifted by depth like every group.
  EXPECT_NEAR((a[0].first + b[0].last) / 2.0, f.left + f.catStep - f.depth, 2) << "centred on the category";
  // Two categories in the same room: each bar less than half as wide.
  const TGraph::Frame f2 = two.frame(size);
  const QImage img2 = two.render(size);
  const std::vector<ColourRun> a2 = barsAt(img2, f2, kSerie1);
  ASSERT_EQ(a2.size(), 2u);
  EXPECT_NEAR(a2[0].width(), (f2.catStep - two.nBarSep) / 2 - 1, 1.5);
  // More than twice as wide, because one category gets the extra room noted above.
  EXPECT_GT(a[0].width(), 2 * a2[0].width());
}

TEST(ChartBars, ThreeDFacesAreDarkenedOnTheSideTwiceAndOnTopOnce) {
  TGraph g;
  bare(g);
  g.l3D = true;
  g.AddSerie({40, 20}, "a", kSerie1);
  const QSize size(500, 400);
  const TGraph::Frame f = g.frame(size);
  // In 3D the frame's depth is the bar depth nBarD.
  ASSERT_EQ(f.depth, g.nBarD);
  const QImage img = g.render(size);
  const std::vector<ColourRun> a = barsAt(img, f, kSerie1);
  ASSERT_EQ(a.size(), 2u);
  // The bar's front face top row, found from above the back wall's reach.
  const int top = firstRowOf(img, static_cast<int>(a[0].centre()), kSerie1, f.top - f.depth);
  EXPECT_NEAR(f.scale.zero - top, 40 * f.scale.k, 1.5);
  const Colour once = TGraph::darken(kSerie1), twice = TGraph::darken(once);
  EXPECT_NE(once, kSerie1);
  EXPECT_NE(twice, once);
  // Four pixels right of the front face and 20 rows below its top lies the side face, which is
  // darkened twice.
  EXPECT_TRUE(is(img, a[0].last + 4, top + 20, twice)) << "right side";
  // Four rows above the front face, at its centre, lies the top face, which is darkened once.
  EXPECT_TRUE(is(img, static_cast<int>(a[0].centre()), top - 4, once)) << "top";
  // The floor: silver between the back wall's foot and the front edge.
  EXPECT_TRUE(is(img, f.right - f.depth, f.bottom - f.depth / 2, RGB(192, 192, 192)));
  // Flat, the same chart has neither.
  g.l3D = false;
  const QImage flat = g.render(size);
  // With l3D off, neither darker shade appears anywhere, so no side or top faces are drawn.
  EXPECT_EQ(countOf(flat, flat.rect(), twice), 0);
  EXPECT_EQ(countOf(flat, flat.rect(), once), 0);
}

TEST(ChartBars, DarkenLowersTheLightnessBy15OnTheScaleTo240) {
  struct Case {
    Colour in;
    int amount;
  };
  // RGB(10, 10, 10) has a lightness of about 9.4 on the 0 to 240 scale, so taking away 48 gives 0,
  // not a negative value.
  for (const Case c : {Case{RGB(0, 128, 0), 15}, Case{RGB(128, 0, 0), 15}, Case{RGB(200, 200, 255), 48},
                       Case{RGB(10, 10, 10), 48}}) {
    const QColor a = toQColor(c.in), b = toQColor(TGraph::darken(c.in, c.amount));
    const double expected = std::max(0.0, a.lightnessF() * 240.0 - c.amount);
    EXPECT_NEAR(b.lightnessF() * 240, expected, 1.5) << c.in.value;
    // Hue is only compared when some lightness remains, because a colour near black has no usable
    // hue.
    if (expected > 5) {
      EXPECT_NEAR(b.hslHueF(), a.hslHueF(), 0.02) << "same hue";
    }
  }
}

TEST(ChartLines, PointsSitOnTheBackWallAndJoinByLineOrRibbon) {
  TGraph g;
  bare(g);
  // Type 2 draws each series as points joined in order.
  g.nType = 2;
  g.nPenWidth = 3;
  g.AddSerie({20, 60, 40}, "a", kSerie1);
  const QSize size(500, 400);
  for (bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D" : "flat");
    g.l3D = threeD;
    const TGraph::Frame f = g.frame(size);
    const QImage img = g.render(size);
    const double vals[] = {20, 60, 40};
    for (int i = 0; i < 3; ++i) {
      const int x = static_cast<int>(f.left + (i + 1) * f.catStep);
      // Each point is raised by the frame's depth above its value's row, which puts it on the back
      // wall in 3D.
      const int y = static_cast<int>(f.scale.zero - (vals[i] * f.scale.k + f.depth));
      // A 3 by 3 window allows for rounding of a 3-pixel pen.
      EXPECT_GT(countOf(img, QRect(x - 1, y - 1, 3, 3), kSerie1), 0) << "point " << i;
    }
    // Halfway between the first two points, d/2 down and left lies inside the
    // ribbon only in 3D.
    const double mx = f.left + 1.5 * f.catStep, my = f.scale.zero - (40 * f.scale.k + f.depth);
    // Moving nBarD / 2 left and down from the middle of the segment lands on the ribbon's face in
    // 3D but misses the flat line, so the expected answer is threeD itself.
    EXPECT_EQ(is(img, static_cast<int>(mx - g.nBarD / 2), static_cast<int>(my + g.nBarD / 2), kSerie1), threeD);
  }
}

TEST(ChartPoints, MarkersAndJoiningLinesInTheSeriesColour) {
  TGraph g;
  bare(g);
  g.nType = 3;
  g.l3D = true;  // never applied to points
  g.AddSerie({20, 60}, "a", kSerie1);
  const QSize size(500, 400);
  const TGraph::Frame f = g.frame(size);
  // Points ignore l3D, so the depth is 1 and every point sits one row above its value's row.
  EXPECT_EQ(f.depth, 1);
  for (int style = 1; style <= 3; ++style) {
    g.nPoint = style;
    const QImage img = g.render(size);
    const int x = static_cast<int>(f.left + f.catStep), y = static_cast<int>(f.scale.zero - (20 * f.scale.k + 1));
    // A 13 by 13 window around the first point must hold at least 10 pixels in the series colour
    // for each marker style from 1 to 3.
    const int n = countOf(img, QRect(x - 6, y - 6, 13, 13), kSerie1);
    EXPECT_GE(n, 10) << "marker " << style;
    EXPECT_EQ(countOf(img, img.rect(), RGB(192, 192, 192)), 0) << "no 3D floor for points";
  }
  g.nPoint = 2;
  const QImage img = g.render(size);
  const int x = static_cast<int>(f.left + f.catStep), y = static_cast<int>(f.scale.zero - (20 * f.scale.k + 1));
  EXPECT_EQ(countOf(img, QRect(x - 2, y - 2, 5, 5), kSerie1), 25) << "style 2: a filled 5 x 5 square";
  EXPECT_TRUE(is(img, x - 5, y, kSerie1) && is(img, x + 5, y, kSerie1)) << "and a cross of 11";
  const int midX = static_cast<int>(f.left + 1.5 * f.catStep);
  // A one-pixel column halfway between the two points, over the full plot height, has to cross the
  // line that joins them.
  EXPECT_GE(countOf(img, QRect(midX, f.top, 1, f.bottom - f.top), kSerie1), 1) << "joined to the next point";
}

TEST(ChartLegend, OneSwatchAndNamePerSeriesInABox) {
  TGraph g;
  bare(g);
  g.lLegends = true;
  g.nClrBLeg = RGB(255, 255, 200);
  g.AddSerie({1, 2}, "Cantidad Ingresada", kSerie1);
  g.AddSerie({2, 1}, "Cantidad Salida", kSerie2);
  const QSize size(500, 300);
  const TGraph::Frame f = g.frame(size);
  // The box is at least 80 pixels wide and ends at least 7 pixels inside the control's right edge.
  EXPECT_GE(f.legendW, 80);
  EXPECT_LE(f.right + f.legendW, size.width() - 7) << "the box fits the control";
  const QImage img = g.render(size);
  for (int j = 0; j < 2; ++j) {
    // Swatch j is 7 by 8, which is 56 pixels, at f.right + 10, and each series moves it 15 rows
    // down from f.top + 3.
    const QRect swatch(f.right + 10, f.top + 2 + 15 * j + 1, 7, 8);
    EXPECT_EQ(countOf(img, swatch, j == 0 ? kSerie1 : kSerie2), 56) << "swatch " << j;
  }
  // The names end inside the box.
  const QRect names(f.right + 18, f.top, f.legendW - 20, 30);
  const QRect ink = inkBox(img, names, g.nClrBLeg);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.right(), f.right + f.legendW - 4);
  // Three pixels inside the box's right edge, the box colour still shows, so the names stop before
  // the border.
  EXPECT_TRUE(is(img, f.right + f.legendW - 3, f.top + 10, g.nClrBLeg));
}

TEST(ChartTitles, TitleCentredOverThePlotWithItsShadow) {
  TGraph g;
  bare(g);
  g.lTitle = true;
  g.cTitle = "Ventas";
  g.nClrT = RGB(0, 0, 255);
  g.AddSerie({1, 2}, "a", kSerie1);
  const QSize size(500, 300);
  const TGraph::Frame f = g.frame(size);
  // With only the title on, the plot starts at row 51, which is 1 + 20 + 30.
  EXPECT_EQ(f.top, 1 + 20 + 30);
  // This band runs from the control's 2-pixel edge to 4 rows above the plot, so only the title is
  // drawn in it.
  const QRect band(2, 2, size.width() - 4, f.top - 4);
  QImage img = g.render(size);
  const QRect ink = inkBox(img, band, g.nClrPane);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(ink.center().x(), (f.left + f.right) / 2.0, 3);
  // The title's ink starts no higher than row 15, which is 36 rows above a plot top of 51.
  EXPECT_GE(ink.top(), f.top - 15 - 20 - 1);
  EXPECT_GT(countOf(img, band, RGB(192, 192, 192)), 0) << "silver shadow";
  EXPECT_GT(countOf(img, band, g.nClrT), 0);
  // Turning off aSTitle[0] removes the silver shadow behind the title.
  g.aSTitle[0] = false;
  img = g.render(size);
  EXPECT_EQ(countOf(img, band, RGB(192, 192, 192)), 0);
  // With lcTitle off, the title is no longer centred and starts at the plot's left edge.
  g.lcTitle = false;
  img = g.render(size);
  EXPECT_NEAR(inkBox(img, band, g.nClrPane).left(), f.left, 2) << "at the plot's left when not centred";
}

TEST(ChartData, SelectSeriesAndPeriodsAndSwapLabels) {
  TGraph g;
  bare(g);
  // AddSerie returns the series' number, counting from 1.
  EXPECT_EQ(g.AddSerie({10, 20, 30}, "a", kSerie1), 1);
  EXPECT_EQ(g.AddSerie({15, 25, 35}, "b", kSerie2), 2);
  const QSize size(500, 400);
  // After SelSerie(2), only series b is painted.
  g.SelSerie(2);
  QImage img = g.render(size);
  EXPECT_EQ(countOf(img, img.rect(), kSerie1), 0);
  EXPECT_EQ(barsAt(img, g.frame(size), kSerie2).size(), 3u);
  // SelSerie(true) brings series a back, as the bar checks below show.
  g.SelSerie(true);
  // SelPeriod(2) keeps only the second category, so the scale tops out at 25, the larger of 20 and
  // 25.
  g.SelPeriod(2);
  TGraph::Frame f = g.frame(size);
  EXPECT_EQ(f.categories, 1);
  EXPECT_DOUBLE_EQ(f.scale.top, 25) << "the scale of what is shown";
  img = g.render(size);
  ASSERT_EQ(barsAt(img, f, kSerie1).size(), 1u);
  EXPECT_NEAR(barHeight(img, f, barsAt(img, f, kSerie1)[0], kSerie1), 20 * f.scale.k, 1.5);
  // SelPeriod(0) shows every category again.
  g.SelPeriod(0);
  EXPECT_EQ(g.frame(size).categories, 3);
  g.SelSerie(9);
  EXPECT_EQ(g.frame(size).series, 2) << "no such series: all of them";

  g.aYVals = {"Art 1", "Art 2", "Art 3"};
  // SetYVals returns the labels it replaces.
  const std::vector<QString> old = g.SetYVals({"x", "y", "z"});
  EXPECT_EQ(old, (std::vector<QString>{"Art 1", "Art 2", "Art 3"}));
  EXPECT_EQ(g.aYVals, (std::vector<QString>{"x", "y", "z"}));
}

// Data the chart does not expect still paints, in every type and look, on a
// normal control and on one too small for its margins.
TEST(ChartData, EmptyRaggedOrOddDataPaintsInEveryType) {
  struct Case {
    const char* what;
    void (*fill)(TGraph&);
  };
  const Case cases[] = {
      {"no series", [](TGraph&) {}},
      {"a series without values", [](TGraph& g) { g.AddSerie({}, "a", kSerie1); }},
      {"a shorter second series", [](TGraph& g) {
         g.AddSerie({1, 2, 3, 4}, "a", kSerie1);
         g.AddSerie({5}, "b", kSerie2);
         g.aYVals = {"one"};
       }},
      {"odd settings", [](TGraph& g) {
         // A huge negative value, a tiny one and settings far from the usual ones in a single
         // chart.
         g.AddSerie({-1e12, 3e-9, 7}, "a", kSerie1, 7, true);
         g.nXRanges = 0;
         g.nPieX = 9;
         g.nValues = 5;
         g.nPoint = 0;
         g.nBarSep = 40;
         g.lViewVal = g.lLine = g.lDegrade = true;
       }},
  };
  for (const Case& c : cases) {
    for (int type = 1; type <= 4; ++type) {
      for (bool threeD : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << ", type " << type << (threeD ? ", 3D" : ""));
        TGraph g;
        c.fill(g);
        g.nType = type;
        g.l3D = threeD;
        g.lTitle = true;
        g.cTitle = g.cSubTit = g.cTitX = g.cTitY = "t";
        // 12 by 9 is smaller than the margins; only the image's size is checked, so a crash or an
        // endless loop is what fails the test.
        for (QSize size : {QSize(400, 300), QSize(12, 9)}) {
          const QImage img = g.render(size);
          EXPECT_EQ(img.size(), size);
        }
      }
    }
  }
}

TEST(ChartDialog, ReDefineTakesThePlaceholdersPlaceWithTheDefaults) {
  TDialog dlg("GRAFICA2");
  // Item 120 of the template is the placeholder that the chart will replace.
  QWidget* old = dlg.findItem(120);
  ASSERT_NE(old, nullptr);
  const QRect where = old->geometry();
  // ReDefine puts the chart in the placeholder's parent, geometry and minimum size, under the same
  // id.
  TGraph* g = TGraph::ReDefine(dlg, 120, "Título", false, false, false, false, false);
  EXPECT_EQ(dlg.findItem(120), g);
  EXPECT_EQ(g->parentWidget(), old->parentWidget());
  EXPECT_EQ(g->geometry(), where);
  EXPECT_EQ(g->minimumSize(), old->minimumSize());
  EXPECT_EQ(g->cTitle, "Título");
  EXPECT_FALSE(g->l3D || g->lxGrid || g->lyGrid || g->lxVal || g->lyVal || g->lPopUp);
  EXPECT_TRUE(g->lLegends);
  EXPECT_EQ(g->nType, 1);
  // Defaults of the data the arguments do not set.
  EXPECT_EQ(g->nXRanges, 4);
  EXPECT_EQ(g->nBarD, 15);
  EXPECT_EQ(g->cPicture, "999,999.99");
  EXPECT_EQ(g->nLanguage, 2);
  EXPECT_EQ(g->nClrPane, RGB(239, 239, 239));
  EXPECT_EQ(g->aFont[0].face(), "Arial");
  EXPECT_EQ(g->aFont[0].height(), 20);
  EXPECT_TRUE(g->aFont[0].bold());
  EXPECT_EQ(g->aFont[5].height(), 15);
  EXPECT_FALSE(g->aFont[7].bold());

  // A second call on the same id replaces the first chart; with 4 as its last argument the chart
  // comes back as type 4.
  TGraph* pie = TGraph::ReDefine(dlg, 120, {}, true, true, true, true, true, true, false, 4);
  EXPECT_EQ(dlg.findItem(120), pie);
  EXPECT_TRUE(pie->l3D && pie->lPopUp && pie->lxVal);
  EXPECT_FALSE(pie->lLegends);
  EXPECT_EQ(pie->nType, 4);
}

}  // namespace
}  // namespace zol::test
