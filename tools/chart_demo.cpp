// A look at the chart: the totals listing's two series over a few articles,
// saved as PNG pictures in every type, flat and in 3D, or shown in a window.
//
//   chart_demo <folder>           pictures <folder>/chart-<type>[-3d].png, a
//                                 printed page at 300 dpi and a small pie of 13
//   chart_demo show [categories]  a window with the option menu on right click
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "chart/tgraph.h"

using namespace zol;

namespace {

// Builds the same listing for every picture: titles, one label per article and two series from
// fixed formulas, so each run draws the same chart. Entries stay in 5..94; for i = 0 that is 11 %
// 90 + 5 = 16. Exits stay in 0..69 except the fourth article, where (3*53+7) % 70 - 95 = 26 - 95 =
// -69, so charts with four or more categories carry one negative value.
void fill(TGraph& g, int categories) {
  g.cTitle = "Cantidad Entradas y Salidas del Stock (Unidades)";
  g.cSubTit = "PERIODO 01/01/2024 al 31/12/2024";
  g.cTitX = "Cantidad Articulos (Unidades)";
  g.cTitY = "Artículos";
  std::vector<double> in, out;
  std::vector<QString> labels;
  for (int i = 0; i < categories; ++i) {
    labels.push_back(QString("Art %1").arg(i + 1));
    in.push_back((i * 37 + 11) % 90 + 5);
    out.push_back((i * 53 + 7) % 70 - (i == 3 ? 95 : 0));
  }
  g.aYVals = labels;
  g.AddSerie(in, "Cantidad Ingresada", RGB(0, 128, 0));
  g.AddSerie(out, "Cantidad Salida", RGB(128, 0, 0));
  g.lLegends = g.lxVal = g.lyVal = g.lxGrid = g.lyGrid = g.lDotted = g.lTitle = g.lcTitle = true;
  g.lBorders = g.lBordLeg = g.lViewVal = g.lSelView = g.lSelBack = g.lPopUp = true;
  g.cPicture = "999,999,999";
  g.nXRanges = 25;
  g.nClrGrid = RGB(0, 0, 128);
  g.nClrPane = RGB(249, 255, 249);
  g.nPenWidth = 5;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // With no argument the pictures go into the current folder.
  const std::string arg = argc > 1 ? argv[1] : ".";
  if (arg == "show") {
    TGraph g;
    fill(g, argc > 2 ? std::stoi(argv[2]) : 8);
    g.resize(900, 560);
    g.show();
    return app.exec();
  }
  QDir().mkpath(QString::fromStdString(arg));
  const QString dir = QString::fromStdString(arg) + "/";
  // Index 0 is blank so the type numbers 1..4 pick their names directly.
  const char* names[] = {"", "bars", "lines", "points", "pie"};
  for (int type = 1; type <= 4; ++type)
    for (bool threeD : {false, true}) {
      TGraph g;
      fill(g, 8);
      g.nType = type;
      g.l3D = threeD;
      // Type 2 in 3D, for example, gives <dir>/chart-lines-3d.png.
      const QString file = dir + "chart-" + names[type] + (threeD ? "-3d" : "") + ".png";
      g.render(QSize(900, 560)).save(file);
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
  {
    TGraph g;
    fill(g, 13);
    g.nType = 4;
    g.l3D = true;
    g.lDegrade = true;
    g.render(QSize(700, 480)).save(dir + "chart-pie13.png");
  }
  {
    TGraph g;
    fill(g, 8);
    g.lDegrade = true;
    g.lLine = true;
    g.render(QSize(900, 560)).save(dir + "chart-bars-degrade.png");
    // The same graph is rendered again with only the type changed, so the gradient and line
    // settings carry over to the lines and points pictures.
    g.nType = 2;
    g.render(QSize(900, 560)).save(dir + "chart-lines-degrade.png");
    g.nType = 3;
    g.nPoint = 3;
    g.render(QSize(900, 560)).save(dir + "chart-points-3.png");
  }
  // Two extremes of the category count: one article drawn in 3D and 500 drawn flat.
  for (int categories : {1, 500}) {
    TGraph g;
    fill(g, categories);
    g.l3D = categories == 1;
    g.render(QSize(1280, 800)).save(dir + QString("chart-bars-%1.png").arg(categories));
  }
  {
    TGraph g;
    fill(g, 8);
    g.l3D = true;
    // 2480 by 3508 pixels is an A4 sheet at 300 dpi.
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    g.Print(p, 300, 300, 50, 40, 640, 400);
    p.end();
    page.save(dir + "chart-print-300dpi.png");
  }
  return 0;
}
