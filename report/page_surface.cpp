/*
 * Turns DrawCall records into QPainter calls, caching the last font, pen and background mode so
 * painter state changes only when a call needs different values; CallList::texts pulls the texts
 * out of recorded calls. The caches assume nothing else changes the painter's font or pen while
 * the surface draws.
 */
#include "report/page_surface.h"

#include <QPainter>
#include <QStringList>

namespace zol {

// Metrics and ascent are set only here, so text placement must call use(font) before reading them.
void PainterSurface::use(const QFont& font) {
  if (haveFont_ && font == font_) return;
  p_.setFont(font);
  font_ = font;
  haveFont_ = true;
  metrics_ = std::make_unique<QFontMetricsF>(font);
  ascent_ = metrics_->ascent();
}

void PainterSurface::use(const QColor& colour, int width) {
  const QColor c = colour.isValid() ? colour : QColor(Qt::black);
  if (havePen_ && c == penColour_ && width == penWidth_) return;
  p_.setPen(QPen(c, width));
  penColour_ = c;
  penWidth_ = width;
  havePen_ = true;
}

void PainterSurface::draw(const DrawCall& c, const QPixmap& pixmap) {
  QPainter& p = p_;
  switch (c.kind) {
    case DrawCall::Kind::Text: {
      use(c.font);
      use(c.colour, 0);
      // opaque_ starts at -1, so the first text always sets the mode.
      if (opaque_ != int(c.opaque)) {
        p.setBackgroundMode(c.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
        p.setBackground(Qt::white);
        opaque_ = c.opaque;
      }
      double x = c.rect.left();
      const double width = c.clipped || c.align ? metrics_->horizontalAdvance(c.text) : 0;
      if (c.align == 1) x = c.rect.left() + c.rect.width() - width;
      // A 100-wide rectangle with a 60-wide text starts it at left + 20.
      if (c.align == 2) x = c.rect.left() + (c.rect.width() - width) / 2;
      const QPointF baseline(x, c.rect.top() + ascent_);
      // Unclipped texts, and clipped ones that fit in both width and height, are drawn without
      // touching the clip.
      if (!c.clipped || (width <= c.rect.width() && metrics_->height() <= c.rect.height())) {
        p.drawText(baseline, c.text);
        break;
      }
      // Only a text that does not fit is cut, within whatever clip the page
      // is played under.
      p.save();
      p.setClipRect(c.rect, Qt::IntersectClip);
      p.drawText(baseline, c.text);
      p.restore();
      break;
    }
    case DrawCall::Kind::Line:
      use(c.colour, c.penWidth);
      p.drawLine(c.line);
      break;
    case DrawCall::Kind::Box:
      use(c.colour, c.penWidth);
      p.setBrush(Qt::white);  // a fresh page's brush: a box hides what is under it
      p.drawRect(c.rect);
      p.setBrush(Qt::NoBrush);
      break;
    case DrawCall::Kind::Fill:
      p.fillRect(c.rect, c.colour);
      break;
    case DrawCall::Kind::Bitmap:
      if (!pixmap.isNull()) p.drawPixmap(c.rect, pixmap);
      break;
  }
}

QStringList CallList::texts() const {
  QStringList out;
  for (const auto& c : calls)
    if (c.kind == DrawCall::Kind::Text) out << c.text;
  return out;
}

}  // namespace zol
