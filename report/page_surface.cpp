#include "report/page_surface.h"

#include <QPainter>
#include <QStringList>

namespace zol {

void PainterSurface::draw(const DrawCall& c, const QPixmap& pixmap) {
  QPainter& p = p_;
  switch (c.kind) {
    case DrawCall::Kind::Text: {
      p.save();
      p.setFont(c.font);
      p.setPen(c.colour.isValid() ? c.colour : QColor(Qt::black));
      p.setBackgroundMode(c.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
      p.setBackground(Qt::white);
      int flags = Qt::AlignTop | Qt::TextSingleLine;
      flags |= c.align == 1 ? Qt::AlignRight : c.align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
      if (c.clipped)
        p.setClipRect(c.rect, Qt::IntersectClip);  // within whatever clip the page is played under
      else
        flags |= Qt::TextDontClip;
      p.drawText(c.rect, flags, c.text);
      p.restore();
      break;
    }
    case DrawCall::Kind::Line:
      p.save();
      p.setPen(QPen(c.colour.isValid() ? c.colour : QColor(Qt::black), c.penWidth));
      p.drawLine(c.line);
      p.restore();
      break;
    case DrawCall::Kind::Box:
      p.save();
      p.setPen(QPen(c.colour.isValid() ? c.colour : QColor(Qt::black), c.penWidth));
      p.setBrush(Qt::white);  // a fresh page's brush: a box hides what is under it
      p.drawRect(c.rect);
      p.restore();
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
