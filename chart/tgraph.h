#pragma once
// TGraph: the chart control. One or more series of values over a list of
// categories, drawn as bars, lines, points or a pie, with titles, a legend,
// a value scale, grids and an optional 3D look; prints itself, saves its
// picture as a .bmp file, copies it to the clipboard and offers a right-click
// menu of display options.
//
// Placing a chart on a template's placeholder control and filling it:
//
//   TDialog dlg("GRAFICA2");
//   TGraph& g = *TGraph::ReDefine(dlg, 120, {}, false, false, false, false, false);
//   g.cTitle = "Cantidad Entradas y Salidas del Stock (Unidades)";
//   g.aYVals = {"Art 1", "Art 2"};
//   g.AddSerie({10, 37}, "Cantidad Ingresada", RGB(0, 128, 0));
//   g.AddSerie({4, 12}, "Cantidad Salida", RGB(128, 0, 0));
//   g.lxVal = g.lyVal = true;
//   dlg.activate();
//
// The variables keep the names the screens know and are assigned directly;
// the chart paints from them on every window paint (Refresh() asks for one).
//
// Axis names follow the control's own habit: "X" is the value axis (drawn
// upright), "Y" the category axis (drawn across): cTitX, lxVal and lxGrid are
// about values; cTitY, lyVal, lyGrid and aYVals about categories.
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "chart/value_scale.h"
#include "core/colour.h"
#include "ui/font.h"

class QMenu;

namespace zol {

class TDialog;

class TGraph : public QWidget {
  Q_OBJECT

 public:
  // One series: its legend name, colour, a chart type of its own (0 none, 1
  // bars, 2 lines, 3 points) and a 3D look of its own (lines only).
  struct Serie {
    QString name;
    Colour colour;
    int type = 0;
    std::optional<bool> threeD;
  };

  // Where the parts of a chart go in a picture of a given size, in the
  // chart's pixels: the plot box, its depth, the category step and the value
  // scale (and the pie's ellipse for pies).
  struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;  // plot area
    int depth = 1;        // d: nBarD with the 3D look, else 1
    double height = 0;    // h: bottom - top - d
    double catStep = 0;   // w: (right - left) / (categories + 1)
    int categories = 0;   // shown
    int series = 0;       // shown
    int titleH = 0, subTitH = 0, titXH = 0, titYH = 0, labelH = 0;
    int legendW = 0, valueW = 0;
    ValueScale scale;
    QPointF pieCentre;
    double pieRx = 0, pieRy = 0;
    int pieRim = 0;       // height of the 3D rim under the pie
  };

  explicit TGraph(QWidget* parent = nullptr);
  ~TGraph() override;

  // Puts a new chart on the placeholder control `id` of `dlg` (same place,
  // size, layout slot and tab order) and sets the defaults: `text` becomes
  // the title. The dialog owns the chart.
  static TGraph* ReDefine(TDialog& dlg, int id, const QString& text = {}, bool l3D = false, bool xGrid = true,
                          bool yGrid = true, bool xVal = true, bool yVal = true, bool popUp = false,
                          bool legends = true, int type = 1);

  // ---- data ----
  int nType = 1;  // 1 bars, 2 lines, 3 points, 4 pie
  bool l3D = false;  // never applied to point charts
  bool lxGrid = true, lyGrid = true;  // grid lines at the value steps / at the categories
  bool lxVal = true, lyVal = true;    // value labels left of the plot / category labels below (not for pies)
  bool lLegends = true;
  bool lPopUp = false;  // right click opens the option menu
  bool lTitle = true;
  QString cTitle, cSubTit, cTitX, cTitY;
  bool lcTitle = true;  // title centred over the plot
  std::array<bool, 4> aSTitle = {true, true, true, true};  // shadow copy of title, subtitle, cTitX, cTitY
  std::vector<Serie> aSeries;
  std::vector<std::vector<double>> aData;  // per series, one value per category
  std::vector<QString> aYVals;             // category labels
  double nMaxVal = 0, nMinVal = 0;         // always inside the scale
  int nXRanges = 4;   // value steps on the longer side of zero
  int nBarSep = 1;    // gap between bar groups
  int nBarD = 15;     // 3D depth
  int nPenWidth = 2;  // line charts
  QString cPicture = "999,999.99";  // mask of value labels and values
  int nValues = 1;  // pie: 1 one series over the categories, 2 one category over the series
  int nPieX = 1;    // pie: series (nValues 1) or category (nValues 2), from 1
  int nPieSt = 0;   // pie start angle, degrees clockwise from the top
  int nPoint = 1;   // point marker 1..3
  bool lDotted = true;
  bool lViewVal = false;  // each value written above its bar or point
  bool lBorders = false;  // black outlines on bars and 3D lines
  bool lLine = false;     // bar tops joined by a yellow line
  bool lDegrade = false;  // gradient bars, soft lines
  bool lBordLeg = true;
  bool lSelView = true, lSelBack = true;  // menu offers the view toggles / the print entry
  bool lFull = false;  // the whole control for the plot
  int nLanguage = 2;   // 1 English, 2 Spanish
  QString cBitmap;     // picture file painted as background (screen only)
  Colour nClrGrid = RGB(128, 128, 128);
  Colour nClrBack = RGB(255, 255, 255);  // plot
  Colour nClrPane = RGB(239, 239, 239);  // control
  Colour nClrBLeg = RGB(255, 255, 255);  // legend
  Colour nClrT, nClrST, nClrXT, nClrYT;  // title, subtitle, axis titles
  Colour nClrX, nClrY, nClrL, nClrV;     // value labels, category labels, legend, values
  // Text alignment codes for left, right and centred text: 0, 2, 6 on the
  // screen; Print uses 0, 1, 2 while it runs.
  int nTLeft = 0, nTRight = 2, nTCent = 6;
  // Fonts 1 to 9 ("Arial"): title, value labels, category labels, legend,
  // subtitle, value-axis title (upright), category-axis title, values and
  // the "0" label, spare.
  std::array<TFont, 9> aFont;

  // Called by the print entry of the menu after the picture is saved: the
  // screen prints it (the chart cannot reach the print jobs).
  std::function<void()> onPrint;

  // ---- operations ----
  // Appends a series; returns the number of series.
  int AddSerie(std::vector<double> values, const QString& name, Colour colour, int type = 0,
               std::optional<bool> threeD = std::nullopt);
  // Shows only series n (from 1); SelSerie(bool) shows everything again,
  // every series and every category.
  void SelSerie(int n);
  void SelSerie(bool all);
  // Shows only category n (from 1); 0 or a category that does not exist
  // shows them all again.
  void SelPeriod(int n);
  // Replaces the category labels; returns the old ones.
  std::vector<QString> SetYVals(std::vector<QString> labels);
  void Refresh();  // repaint
  // Paints the chart into `rect` of `painter`: the widget, a page, a bitmap.
  void Paint(QPainter& painter, const QRect& rect);
  // Paints on a printer page at `dpiX` x `dpiY`: fonts |h| + 3, the title
  // bold, the rectangle (in the chart's pixels) and everything in it scaled by
  // dpiX / 88 and dpiY / 90; no plot fill and no background picture.
  void Print(QPainter& painter, int dpiX, int dpiY, double top, double left, double width, double height);
  // Writes the control's picture as a .bmp file; true when the file exists.
  bool Save2Bmp(const QString& file = "TGraph.Bmp");
  // Puts the control's picture on the clipboard and says so.
  void Copy2ClipBoard();
  // The option menu at `globalPos` (right click with lPopUp).
  void PopMenu(const QPoint& globalPos);
  void End();  // releases the fonts and the control

  // ---- for the screen, the tests and the benchmark ----
  // The layout of a picture of this size; `printing` lays it out with the
  // printer's fonts.
  Frame frame(QSize size, bool printing = false) const;
  // The chart painted on a new image of this size (the widget's size when
  // empty), as the window shows it.
  QImage render(QSize size = {}) const;
  // The picture the last window paint drew.
  const QImage& image() const { return shown_; }
  // A value written with a picture mask, trimmed ("999,999.99": 1234.5 ->
  // "1,234.50"; too wide: asterisks).
  static QString format(double v, const QString& picture);
  // c with its lightness lowered by `amount` on the 0..239 scale.
  static Colour darken(Colour c, int amount = 15);
  // Slice colours of a pie over categories, in order; repeated after the twelfth.
  static const std::array<Colour, 12>& piePalette();
  // Which series and categories are shown (after SelSerie / SelPeriod).
  std::vector<int> shownSeries() const;
  std::vector<int> shownCategories() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  friend class ChartPainter;
  QString tr2(const char* english, const char* spanish) const;
  QMenu* buildMenu(QWidget* parent);
  void paintWith(QPainter& painter, const QRect& rect, bool printing, const std::array<QFont, 9>& fonts) const;
  std::array<QFont, 9> screenFonts() const;
  std::array<QFont, 9> printerFonts() const;

  std::optional<int> selSerie_;   // 0-based
  std::optional<int> selPeriod_;  // 0-based
  QImage shown_;
  mutable QString bitmapPath_;
  mutable QImage bitmap_;
};

}  // namespace zol
