// The value scale: nice() rounding, the scale's ends and steps, where the
// labels land, the zero line and its colour, and the all-zero chart.
#include "chart_support.h"

namespace zol::test {
namespace {

TEST(ChartScale, NiceRoundsUpToTheNextQuarterOfTheLeadingPower) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {37, 37.5},       {120, 125},     {999, 1000},   {4000, 4000},  {0.37, 0.375},   {0, 0},
      {-37, 37.5},      {1, 1},         {1.01, 1.25},  {250, 250},    {251, 275},      {76, 77.5},
      {9.9, 10},        {0.3, 0.3},     {0.0042, 0.00425},
      // Above 10^9 the leading part keeps growing rather than the power.
      {12e9, 12e9},     {12.3e9, 12.5e9},
  };
  for (const Case& c : cases) EXPECT_NEAR(nice(c.in), c.out, std::fabs(c.out) * 1e-12) << c.in;
}

TEST(ChartScale, TenThirtySevenAndZeroInTwentyFiveSteps) {
  TGraph g;
  bare(g);
  g.lxVal = true;
  g.nXRanges = 25;
  g.AddSerie({10, 37, 0}, "s", kSerie1);
  const QSize size(500, 400);
  const TGraph::Frame f = g.frame(size);
  EXPECT_DOUBLE_EQ(f.scale.top, 37.5);
  EXPECT_DOUBLE_EQ(f.scale.bottom, 0);
  EXPECT_DOUBLE_EQ(f.scale.step, 1.5);
  EXPECT_DOUBLE_EQ(f.scale.zero, f.bottom) << "nothing below zero: the zero line is the plot's foot";
  EXPECT_NEAR(f.scale.stepPx * 25, f.height, 1e-9) << "the 25 steps fill the plot";
  EXPECT_EQ(TGraph::format(f.scale.step * 25, g.cPicture), "37.50");

  // The labels run from 0 at the zero line to 37.50 at the plot's top, and
  // not one step further.
  const QImage img = g.render(size);
  const int labelX = f.left - f.depth - 10;
  const QRect ink = inkBox(img, leftOf(size, labelX + 3), g.nClrPane);
  ASSERT_FALSE(ink.isEmpty());
  const double topLabel = f.scale.zero - 25 * f.scale.stepPx - 5;
  EXPECT_GE(ink.top(), topLabel - 1);
  EXPECT_LE(ink.top(), topLabel + 4);
  EXPECT_LE(ink.bottom(), f.scale.zero - 5 + 13);
  EXPECT_GE(ink.bottom(), f.scale.zero - 5 + 6);
  EXPECT_LE(ink.right(), labelX) << "labels end at their column";
  EXPECT_GE(ink.right(), labelX - 3);
}

TEST(ChartScale, LabelsSitAtEveryStepOnBothSidesOfZero) {
  TGraph g;
  bare(g);
  g.lxVal = true;
  g.nXRanges = 4;
  g.AddSerie({-50, 100}, "s", kSerie1);
  const QSize size(400, 360);
  const TGraph::Frame f = g.frame(size);
  ASSERT_DOUBLE_EQ(f.scale.top, 100);
  ASSERT_DOUBLE_EQ(f.scale.bottom, 50);
  ASSERT_DOUBLE_EQ(f.scale.step, 25);
  const QImage img = g.render(size);
  const int labelX = f.left - f.depth - 10;
  // Label rows: 100, 75, 50, 25, 0 above, -25, -50 below; -75 is past the scale.
  for (int i = -2; i <= 4; ++i) {
    const int row = static_cast<int>(f.scale.zero - i * f.scale.stepPx - 5);
    const QRect ink = inkBox(img, leftOf(size, labelX + 3) & QRect(0, row - 4, size.width(), 20), g.nClrPane);
    ASSERT_FALSE(ink.isEmpty()) << "label of step " << i;
    EXPECT_GE(ink.top(), row - 1) << i;
    EXPECT_LE(ink.bottom(), row + 13) << i;
    EXPECT_LE(ink.right(), labelX) << i;
    EXPECT_GE(ink.right(), labelX - 3) << i;
  }
  const int below = static_cast<int>(f.scale.zero + 3 * f.scale.stepPx - 5);
  EXPECT_TRUE(inkBox(img, leftOf(size, labelX + 3) & QRect(0, below - 4, size.width(), 20), g.nClrPane).isEmpty())
      << "no label at -75";
  EXPECT_TRUE(inkBox(img, leftOf(size, labelX + 3) & QRect(0, 0, size.width(), f.top - 8), g.nClrPane).isEmpty())
      << "nothing above 100";
}

// The zero line: red across a scale that runs through zero, black otherwise;
// in 3D with values below zero a grey line on the back wall.
TEST(ChartScale, ZeroLineColourAndPlace) {
  struct Case {
    std::vector<double> values;
    bool threeD;
    Colour colour;
    double fifthsAboveFoot;  // zero row as fifths of the plot height above its foot
  };
  const Case cases[] = {
      {{-20, 80}, false, RGB(255, 0, 0), 1},
      {{20, 80}, false, RGB(0, 0, 0), 0},
      {{-20, -80}, false, RGB(0, 0, 0), 5},
      {{-20, 80}, true, RGB(128, 128, 128), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values[0] << ", " << c.values[1] << (c.threeD ? " 3D" : ""));
    TGraph g;
    bare(g);
    g.l3D = c.threeD;
    g.AddSerie(c.values, "s", kSerie1);
    const QSize size(400, 300);
    const TGraph::Frame f = g.frame(size);
    // The foot of the scale is the plot's bottom; the plot's height is h.
    EXPECT_NEAR(f.scale.zero, f.bottom - c.fifthsAboveFoot / 5 * f.height, 1e-9);
    const QImage img = g.render(size);
    const int z = static_cast<int>(f.scale.zero);
    if (!c.threeD) {
      // Left of the plot, where no bar reaches, and across the plot's right part.
      EXPECT_TRUE(is(img, f.left - 1, z - 1, c.colour));
      EXPECT_TRUE(is(img, f.right - 2, z - 1, c.colour));
    } else {
      EXPECT_TRUE(is(img, f.right - 2, z - f.depth, c.colour)) << "back wall";
      EXPECT_EQ(countOf(img, img.rect(), RGB(255, 0, 0)), 0);
    }
  }
}

TEST(ChartScale, AllZeroValuesDrawNoBarsAndEveryLabelReadsZeroAtTheZeroLine) {
  TGraph g;
  bare(g);
  g.lxVal = true;
  g.nXRanges = 5;
  g.AddSerie({0, 0, 0}, "a", kSerie1);
  g.AddSerie({0, 0, 0}, "b", kSerie2);
  const QSize size(400, 300);
  const TGraph::Frame f = g.frame(size);
  EXPECT_EQ(f.scale.top, 0);
  EXPECT_EQ(f.scale.bottom, 0);
  EXPECT_EQ(f.scale.k, 1);
  EXPECT_EQ(f.scale.unitsPerPx, 0.01);
  EXPECT_DOUBLE_EQ(f.scale.zero, f.bottom);
  const QImage img = g.render(size);
  EXPECT_EQ(countOf(img, img.rect(), kSerie1), 0);
  EXPECT_EQ(countOf(img, img.rect(), kSerie2), 0);
  // One label, "0.00" written over itself, at the zero line.
  const int labelX = f.left - f.depth - 10;
  const QRect ink = inkBox(img, leftOf(size, labelX + 3), g.nClrPane);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.top(), f.scale.zero - 6);
  EXPECT_LE(ink.bottom(), f.scale.zero - 5 + 13);
  TGraph one;
  bare(one);
  one.lxVal = true;
  one.AddSerie({0}, "a", kSerie1);
  const QImage ref = one.render(size);
  EXPECT_EQ(inkBox(ref, leftOf(size, labelX + 3), one.nClrPane).width(), ink.width())
      << "the same single label as a chart of one zero";
}

TEST(ChartScale, WithoutValueLabelsASingleZeroMarksTheZeroLine) {
  TGraph g;
  bare(g);
  g.nClrV = RGB(0, 0, 255);
  g.AddSerie({5, 10}, "s", kSerie1);
  const QSize size(400, 300);
  const TGraph::Frame f = g.frame(size);
  const QImage img = g.render(size);
  // The zero line itself starts at left - 2.
  const QRect ink = inkBox(img, leftOf(size, f.left - 3), g.nClrPane);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.right(), f.left - f.depth - 3);
  EXPECT_GE(ink.top(), f.scale.zero - 6);
  EXPECT_LE(ink.bottom(), f.scale.zero + 8);
  EXPECT_LE(ink.width(), 8) << "one digit";
}

}  // namespace
}  // namespace zol::test
