/*
 * PageRecorder streams each drawing call as an opcode byte and its fields into memory after a
 * header of magic number and frame size, and save writes the buffer to a file; PageRecording reads
 * such a file back and replays it onto a painter scaled to any rectangle. A font is written once,
 * as a kFont record, the first time a text uses it, and the reader rebuilds the same font table in
 * the same order, so writer and reader must keep each opcode's fields identical.
 */
#include "report/page_recording.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QSaveFile>

namespace zol {

namespace {

// Written first and checked by load, so a file of another kind is rejected before any call is
// read.
constexpr quint32 kMagic = 0x5A504731;  // "ZPG1"
enum Op : quint8 { kFont = 1, kText, kLine, kBox, kFill, kBitmap, kEnd };

}  // namespace

PageRecorder::PageRecorder(const QSize& frame) : out_(&data_, QIODevice::WriteOnly) {
  data_.reserve(32 * 1024);
  out_.setVersion(QDataStream::Qt_6_0);
  out_ << kMagic << qint32(frame.width()) << qint32(frame.height());
}

// Linear search by equality: fonts A, B, A get ids 0, 1, 0 and only two kFont records. The record
// goes out before the text that needs it, so the reader has the font when it meets the id.
int PageRecorder::fontId(const QFont& font) {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == font) return static_cast<int>(i);
  fonts_.push_back(font);
  out_ << quint8(kFont) << font;
  return static_cast<int>(fonts_.size() - 1);
}

void PageRecorder::draw(const DrawCall& c, const QPixmap& pixmap) {
  switch (c.kind) {
    case DrawCall::Kind::Text: {
      const int id = fontId(c.font);
      // An invalid colour is recorded as opaque black, the colour PainterSurface draws for it.
      out_ << quint8(kText) << qint32(id) << c.rect << qint8(c.align) << quint8(c.clipped) << quint8(c.opaque)
           << quint32(c.colour.isValid() ? c.colour.rgba() : 0xFF000000u) << c.text;
      break;
    }
    case DrawCall::Kind::Line:
      out_ << quint8(kLine) << c.line << quint32(c.colour.isValid() ? c.colour.rgba() : 0xFF000000u)
           << qint32(c.penWidth);
      break;
    case DrawCall::Kind::Box:
      out_ << quint8(kBox) << c.rect << quint32(c.colour.isValid() ? c.colour.rgba() : 0xFF000000u)
           << qint32(c.penWidth);
      break;
    case DrawCall::Kind::Fill:
      out_ << quint8(kFill) << c.rect << quint32(c.colour.rgba());
      break;
    case DrawCall::Kind::Bitmap:
      if (!pixmap.isNull()) out_ << quint8(kBitmap) << c.rect << pixmap.toImage();
      break;
  }
}

bool PageRecorder::save(const QString& file) {
  out_ << quint8(kEnd);
  QFile f(file);
  // Page files are created empty when the page starts. Opening with truncate
  // (which a write-only open implies) would make the file system flush it on
  // close (it guards replaced files that way), a disk write per page, and its
  // removal later slow; a longer old content is cut instead.
  if (!f.open(QIODevice::ReadWrite)) return false;
  bool ok = f.write(data_) == data_.size();
  // A 10 KB old file overwritten with 6 KB would keep 4 KB of old tail; resize cuts it off.
  if (ok && f.size() > data_.size()) ok = f.resize(data_.size());
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}

// Cleared first, so a failed load leaves isNull() true and play draws nothing.
bool PageRecording::load(const QString& file) {
  frame_ = {};
  data_.clear();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray data = f.readAll();
  QDataStream in(data);
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0;
  qint32 w = 0, h = 0;
  in >> magic >> w >> h;
  if (in.status() != QDataStream::Ok || magic != kMagic || w <= 0 || h <= 0) return false;
  frame_ = QSize(w, h);
  data_ = std::move(data);
  return true;
}

void PageRecording::play(QPainter& painter, const QRectF& target) const {
  if (isNull()) return;
  QDataStream in(data_);
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic;
  qint32 w, h;
  in >> magic >> w >> h;
  painter.save();
  painter.translate(target.topLeft());
  // A 2400 x 3300 frame played into a 600 x 825 target scales by 0.25 each way, mapping recorded
  // printer pixels onto the target.
  painter.scale(target.width() / w, target.height() / h);
  PainterSurface surface(painter);
  std::vector<QFont> fonts;
  auto colourOf = [](quint32 rgba) { return QColor::fromRgba(rgba); };
  // A damaged file stops the replay where it stops making sense.
  while (in.status() == QDataStream::Ok && !in.atEnd()) {
    quint8 op = 0;
    in >> op;
    DrawCall c;
    quint32 rgba = 0;
    if (op == kFont) {
      QFont f;
      in >> f;
      fonts.push_back(f);
      continue;
    }
    if (op == kText) {
      qint32 id = -1;
      qint8 align = 0;
      quint8 clipped = 0, opaque = 0;
      in >> id >> c.rect >> align >> clipped >> opaque >> rgba >> c.text;
      // A text naming a font not yet read means the stream is damaged, so playback stops.
      if (id < 0 || id >= static_cast<qint32>(fonts.size())) break;
      c.kind = DrawCall::Kind::Text;
      c.font = fonts[static_cast<size_t>(id)];
      c.align = align;
      c.clipped = clipped;
      c.opaque = opaque;
      c.colour = colourOf(rgba);
    } else if (op == kLine) {
      qint32 width = 0;
      in >> c.line >> rgba >> width;
      c.kind = DrawCall::Kind::Line;
      c.colour = colourOf(rgba);
      c.penWidth = width;
    } else if (op == kBox) {
      qint32 width = 0;
      in >> c.rect >> rgba >> width;
      c.kind = DrawCall::Kind::Box;
      c.colour = colourOf(rgba);
      c.penWidth = width;
    } else if (op == kFill) {
      in >> c.rect >> rgba;
      c.kind = DrawCall::Kind::Fill;
      c.colour = colourOf(rgba);
    } else if (op == kBitmap) {
      QImage img;
      in >> c.rect >> img;
      c.kind = DrawCall::Kind::Bitmap;
      if (in.status() == QDataStream::Ok) surface.draw(c, QPixmap::fromImage(img));
      continue;
    } else {
      break;  // kEnd or garbage
    }
    // Checked after all fields are read, so a call cut short by the end of data is never drawn.
    if (in.status() != QDataStream::Ok) break;
    surface.draw(c);
  }
  painter.restore();
}

}  // namespace zol
