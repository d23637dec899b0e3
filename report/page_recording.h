#pragma once
// Page recordings: a page's drawing calls kept in a file, replayable at any
// scale on the screen, a printer or a picture. Our own small format (the
// calls as the job gave them, fonts once per page) records far faster than a
// painter recording, which lays out and shapes every text as it records.
#include <QByteArray>
#include <QDataStream>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <vector>

#include "report/page_surface.h"

class QPainter;

namespace zol {

// Collects one page's calls while the page is drawn.
class PageRecorder : public PageSurface {
 public:
  // `frame`: the page's printable area in printer pixels.
  explicit PageRecorder(const QSize& frame);
  void draw(const DrawCall& call, const QPixmap& pixmap = {}) override;
  // Writes the page to `file`; false when it could not be written whole.
  bool save(const QString& file);

 private:
  int fontId(const QFont& font);
  QByteArray data_;
  QDataStream out_;
  std::vector<QFont> fonts_;
};

// A recorded page read back.
class PageRecording {
 public:
  bool load(const QString& file);
  bool isNull() const { return frame_.isEmpty(); }
  QSize frame() const { return frame_; }
  // Plays the page stretched over `target`.
  void play(QPainter& painter, const QRectF& target) const;

 private:
  QSize frame_;
  QByteArray data_;
};

}  // namespace zol
