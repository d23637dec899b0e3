#pragma once
// Where a job's drawing calls go: a painter (a page recording or a printer
// page), or a list of calls that tests read to see what was drawn where.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLine>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;

namespace zol {

// One drawing call, in device pixels of the job's printer.
struct DrawCall {
  enum class Kind { Text, Line, Box, Fill, Bitmap };
  Kind kind = Kind::Text;
  // Text: the layout rectangle (left alignment starts at its left edge, the
  // text's top at its top); with `clipped` the text is cut at its edges.
  // Box, Fill, Bitmap: the rectangle.
  QRect rect;
  QLine line;    // Line: from p1 to p2
  QString text;  // Text; Bitmap: the picture's name
  QFont font;
  int align = 0;  // 0 left, 1 right, 2 centre
  bool clipped = false;
  bool opaque = false;  // text drawn on its background colour
  QColor colour;        // text, line or outline colour; fill colour for Fill
  int penWidth = 0;
};

class PageSurface {
 public:
  virtual ~PageSurface() = default;
  // `pixmap` is the loaded picture of a Bitmap call.
  virtual void draw(const DrawCall& call, const QPixmap& pixmap = {}) = 0;
};

// Draws on a painter. A page recording keeps every state change it is
// given, so the painter's font, pen and background are set only when a call
// needs other ones, and a text is clipped only when it does not fit.
class PainterSurface : public PageSurface {
 public:
  explicit PainterSurface(QPainter& painter) : p_(painter) {}
  void draw(const DrawCall& call, const QPixmap& pixmap = {}) override;

 private:
  void use(const QFont& font);
  void use(const QColor& colour, int width);
  QPainter& p_;
  bool haveFont_ = false;
  QFont font_;
  qreal ascent_ = 0;
  std::unique_ptr<QFontMetricsF> metrics_;
  bool havePen_ = false;
  QColor penColour_;
  int penWidth_ = 0;
  int opaque_ = -1;
};

// Keeps the calls of one page.
class CallList : public PageSurface {
 public:
  void draw(const DrawCall& call, const QPixmap& = {}) override { calls.push_back(call); }
  std::vector<DrawCall> calls;

  // The texts in drawing order, handy for assertions.
  QStringList texts() const;
};

}  // namespace zol
