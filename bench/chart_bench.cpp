// Paint cost of the chart: the totals listing's chart (two series, every
// option the listing turns on) over many categories, painted on an image in
// each type, flat and in 3D, offscreen.
//
//   chart_bench [categories (500)] [runs (21)] [width (1280)] [height (800)]
//
// Prints the median, best and worst time per paint, then the median with one
// option off at a time (bars, 3D) to show where the time goes.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chart/tgraph.h"

using namespace zol;
using Clock = std::chrono::steady_clock;

namespace {

// The totals listing's settings over `n` generated articles.
void listingChart(TGraph& g, int n) {
  g.cTitle = "Cantidad Entradas y Salidas del Stock (Unidades)";
  g.cSubTit = "PERIODO 01/01/2024 al 31/12/2024";
  g.cTitX = "Cantidad Articulos (Unidades)";
  g.cTitY = "Artículos";
  std::vector<double> in, out;
  std::vector<QString> labels;
  uint64_t seed = 12345;
  for (int i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    labels.push_back(QString("Art %1").arg(i + 1));
    in.push_back(static_cast<double>((seed >> 33) % 5000));
    out.push_back(static_cast<double>((seed >> 13) % 4000));
  }
  g.aYVals = labels;
  g.AddSerie(in, "Cantidad Ingresada", RGB(0, 128, 0));
  g.AddSerie(out, "Cantidad Salida", RGB(128, 0, 0));
  g.lLegends = g.lxVal = g.lyVal = g.lxGrid = g.lyGrid = g.lDotted = g.lTitle = g.lcTitle = true;
  g.lBorders = g.lBordLeg = g.lViewVal = g.lSelView = g.lSelBack = true;
  g.lDegrade = false;
  g.cPicture = "999,999,999";
  g.nXRanges = 25;
  g.nBarD = 15;
  g.nClrGrid = RGB(0, 0, 128);
  g.nClrPane = RGB(249, 255, 249);
  g.nPenWidth = 5;
}

struct Stats {
  double median = 0, best = 0, worst = 0;
};

Stats timePaints(TGraph& g, QImage& img, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    {
      QPainter p(&img);
      g.Paint(p, img.rect());
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 500;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  const int w = argc > 3 ? std::atoi(argv[3]) : 1280, h = argc > 4 ? std::atoi(argv[4]) : 800;
  QImage img(w, h, QImage::Format_RGB32);
  std::printf("chart of %d categories, 2 series, %dx%d, %d paints each (ms per paint)\n", n, w, h, runs);
  std::printf("%-8s %-5s %8s %8s %8s\n", "type", "3D", "median", "best", "worst");
  const char* names[] = {"", "bars", "lines", "points", "pie"};
  for (int type = 1; type <= 4; ++type)
    for (bool threeD : {false, true}) {
      TGraph g;
      listingChart(g, n);
      g.nType = type;
      g.l3D = threeD;
      timePaints(g, img, 2);  // fonts and glyph caches warm
      const Stats s = timePaints(g, img, runs);
      std::printf("%-8s %-5s %8.1f %8.1f %8.1f\n", names[type], threeD ? "yes" : "no", s.median, s.best, s.worst);
    }

  // Bars, flat, with one thing off at a time.
  struct Variant {
    const char* what;
    std::function<void(TGraph&)> change;
  };
  const Variant variants[] = {
      {"as the listing", [](TGraph&) {}},
      {"no values over bars", [](TGraph& g) { g.lViewVal = false; }},
      {"no category labels", [](TGraph& g) { g.lyVal = false; }},
      {"no category grid", [](TGraph& g) { g.lyGrid = false; }},
      {"no value grid", [](TGraph& g) { g.lxGrid = false; }},
      {"solid grids", [](TGraph& g) { g.lDotted = false; }},
      {"no bar borders", [](TGraph& g) { g.lBorders = false; }},
      {"gradient bars", [](TGraph& g) {
         g.lBorders = false;
         g.lDegrade = true;
       }},
      {"bars only", [](TGraph& g) {
         g.lViewVal = g.lyVal = g.lyGrid = g.lxGrid = g.lxVal = g.lTitle = g.lLegends = false;
       }},
  };
  std::printf("\nbars, flat, one change at a time (median ms)\n");
  for (const Variant& v : variants) {
    TGraph g;
    listingChart(g, n);
    v.change(g);
    timePaints(g, img, 2);
    std::printf("%-22s %8.1f\n", v.what, timePaints(g, img, runs).median);
  }
  return 0;
}
