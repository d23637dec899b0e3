#include "report/pdf_export.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zol {

// The few entry points of the image library that the encoder uses. Handles
// to its bitmaps and memory streams are opaque.
struct JpegEncoder::Api {
  using Bool = int32_t;
  using ConvertFromRawBits = void* (*)(uint8_t* bits, int width, int height, int pitch, unsigned bpp,
                                       unsigned redMask, unsigned greenMask, unsigned blueMask, Bool topDown);
  using OpenMemory = void* (*)(uint8_t* data, uint32_t size);
  using SaveToMemory = Bool (*)(int format, void* bitmap, void* stream, int flags);
  using AcquireMemory = Bool (*)(void* stream, uint8_t** data, uint32_t* size);
  using CloseMemory = void (*)(void* stream);
  using Unload = void (*)(void* bitmap);

  static constexpr int kFormatJpeg = 2;
  static constexpr int kJpegDefault = 0;

  ConvertFromRawBits convertFromRawBits = nullptr;
  OpenMemory openMemory = nullptr;
  SaveToMemory saveToMemory = nullptr;
  AcquireMemory acquireMemory = nullptr;
  CloseMemory closeMemory = nullptr;
  Unload unload = nullptr;
};

std::string& jpegLibraryName() {
  static std::string name = "libfreeimage.so.3";
  return name;
}

namespace {

template <typename F>
bool resolve(void* handle, const char* symbol, F* out) {
  *out = reinterpret_cast<F>(dlsym(handle, symbol));
  return *out != nullptr;
}

// The page as 24-bit BGR rows, the layout the image library takes for 24 bpp
// on little-endian machines. Opaque images go through Qt's converter, which
// shares the data when it is already in that format; see-through pixels are
// laid on white paper, as a printer would show them.
QImage toBgr888(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_BGR888);
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_BGR888);
  if (out.isNull()) return out;
  const int w = src.width();
  for (int y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* o = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Premultiplied over white: c + (255 - a).
      const QRgb p = in[x];
      const int paper = 255 - qAlpha(p);
      o[3 * x] = static_cast<uchar>(qBlue(p) + paper);
      o[3 * x + 1] = static_cast<uchar>(qGreen(p) + paper);
      o[3 * x + 2] = static_cast<uchar>(qRed(p) + paper);
    }
  }
  return out;
}

}  // namespace

JpegEncoder::JpegEncoder() {
  handle_ = dlopen(jpegLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return;
  auto* api = new Api;
  const bool ok = resolve(handle_, "FreeImage_ConvertFromRawBits", &api->convertFromRawBits) &&
                  resolve(handle_, "FreeImage_OpenMemory", &api->openMemory) &&
                  resolve(handle_, "FreeImage_SaveToMemory", &api->saveToMemory) &&
                  resolve(handle_, "FreeImage_AcquireMemory", &api->acquireMemory) &&
                  resolve(handle_, "FreeImage_CloseMemory", &api->closeMemory) &&
                  resolve(handle_, "FreeImage_Unload", &api->unload);
  if (ok) {
    api_ = api;
  } else {
    delete api;
    dlclose(handle_);
    handle_ = nullptr;
  }
}

JpegEncoder::~JpegEncoder() {
  delete api_;
  if (handle_) dlclose(handle_);
}

bool JpegEncoder::isLoaded() const { return api_ != nullptr; }

QByteArray JpegEncoder::encode(const QImage& image) const {
  if (!api_ || image.isNull()) return {};
  const QImage bgr = toBgr888(image);
  if (bgr.isNull()) return {};
  // The library copies the rows and only reads ours.
  void* bitmap = api_->convertFromRawBits(const_cast<uchar*>(bgr.constBits()), bgr.width(), bgr.height(),
                                          static_cast<int>(bgr.bytesPerLine()), 24, 0x00FF0000u, 0x0000FF00u,
                                          0x000000FFu, 1);
  if (!bitmap) return {};
  QByteArray jpeg;
  if (void* stream = api_->openMemory(nullptr, 0)) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (api_->saveToMemory(Api::kFormatJpeg, bitmap, stream, Api::kJpegDefault) &&
        api_->acquireMemory(stream, &data, &size) && data && size > 0) {
      jpeg = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    api_->closeMemory(stream);
  }
  api_->unload(bitmap);
  return jpeg;
}

namespace {

// Sequential writer of the file that keeps the byte offset of each object for
// the cross-reference table. The first failure sticks and is reported once.
class PdfWriter {
 public:
  explicit PdfWriter(QFile& file) : file_(file) {}

  bool ok() const { return ok_; }
  qint64 offset() const { return offset_; }

  void put(const char* data, qint64 size) {
    if (!ok_) return;
    if (file_.write(data, size) != size) {
      ok_ = false;
      return;
    }
    offset_ += size;
  }
  void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }

  // Starts object `number`, which must come in order from 1.
  void beginObject(int number) {
    if (static_cast<int>(offsets_.size()) < number) offsets_.resize(number, 0);
    offsets_[number - 1] = offset_;
    put(QByteArray::number(number) + " 0 obj\n");
  }
  void endObject() { put("endobj\n"); }

  // A whole object holding a dictionary.
  void object(int number, const QByteArray& dictionary) {
    beginObject(number);
    put(dictionary + "\n");
    endObject();
  }

  // A whole object holding a stream with the given dictionary entries.
  void streamObject(int number, const QByteArray& entries, const QByteArray& data) {
    beginObject(number);
    put("<< " + entries + (entries.isEmpty() ? "" : " ") + "/Length " + QByteArray::number(data.size()) +
        " >>\nstream\n");
    put(data);
    put("\nendstream\n");
    endObject();
  }

  // The cross-reference table, the trailer and the end of file marker.
  void finish(int root, int info) {
    const qint64 xref = offset_;
    const int size = static_cast<int>(offsets_.size()) + 1;
    QByteArray table = "xref\n0 " + QByteArray::number(size) + "\n";
    table.reserve(table.size() + 20 * size);
    table += "0000000000 65535 f\r\n";
    char entry[32];
    for (qint64 at : offsets_) {
      std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(at));
      table.append(entry, 20);
    }
    put(table);
    put("trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) + " 0 R /Info " +
        QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  }

 private:
  QFile& file_;
  qint64 offset_ = 0;
  std::vector<qint64> offsets_;
  bool ok_ = true;
};

// Removes the temporary file unless the export went through.
class TempFileGuard {
 public:
  explicit TempFileGuard(QFile& file) : file_(file) {}
  ~TempFileGuard() {
    if (keep_) return;
    file_.close();
    QFile::remove(file_.fileName());
  }
  void keep() { keep_ = true; }

 private:
  QFile& file_;
  bool keep_ = false;
};

QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool writePdf(const QString& path, int pageCount, bool landscape, const std::function<QImage(int)>& render,
              const JpegEncoder& jpeg, const QDateTime& created, QString* error) {
  if (pageCount < 1) return fail(error, QStringLiteral("no pages to write"));
  if (!jpeg.isLoaded()) {
    return fail(error, QStringLiteral("JPEG encoder not loaded (%1)").arg(QString::fromStdString(jpegLibraryName())));
  }

  // Objects: 1 catalog, 2 outline, 3 page tree, 4 information, then for
  // page i a page (5 + 3i), its content (6 + 3i) and its picture (7 + 3i).
  constexpr int kCatalog = 1, kOutlines = 2, kPages = 3, kInfo = 4, kFirstPage = 5;
  const int width = landscape ? 842 : 595;
  const int height = landscape ? 595 : 842;

  const QString tmpPath = path + QStringLiteral(".tmp");
  QFile file(tmpPath);
  // Unbuffered: the pictures go out in one write each and a failing write
  // shows at once, not pages later.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    return fail(error, QStringLiteral("cannot create %1: %2").arg(tmpPath, file.errorString()));
  }
  TempFileGuard guard(file);
  PdfWriter pdf(file);
  auto writeFailed = [&] {
    return fail(error, QStringLiteral("cannot write %1: %2").arg(tmpPath, file.errorString()));
  };

  // A comment of bytes above 127 marks the file as binary for transfer tools.
  pdf.put("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n");
  pdf.object(kCatalog, "<< /Type /Catalog /Pages " + ref(kPages) + " /Outlines " + ref(kOutlines) +
                           " /PageMode /UseNone >>");
  pdf.object(kOutlines, "<< /Type /Outlines /Count 0 >>");
  QByteArray kids;
  for (int i = 0; i < pageCount; ++i) kids += (i ? " " : "") + ref(kFirstPage + 3 * i);
  pdf.object(kPages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
  const QDateTime when = created.isValid() ? created : QDateTime::currentDateTime();
  pdf.object(kInfo, "<< /Title () /Producer () /Author () /Creator () /Subject () /Keywords () /CreationDate (D:" +
                        when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ") >>");
  if (!pdf.ok()) return writeFailed();

  const QByteArray mediaBox = "[0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + "]";
  const QByteArray content =
      "q " + QByteArray::number(width) + " 0 0 " + QByteArray::number(height) + " 0 0 cm /Im1 Do Q";
  for (int i = 0; i < pageCount; ++i) {
    const int page = kFirstPage + 3 * i;
    QByteArray picture;
    int pixelsWide = 0, pixelsHigh = 0;
    {
      // Only one page's pixels are alive at a time.
      const QImage image = render(i);
      pixelsWide = image.width();
      pixelsHigh = image.height();
      picture = jpeg.encode(image);
    }
    if (picture.isEmpty()) return fail(error, QStringLiteral("cannot encode page %1 as JPEG").arg(i + 1));
    pdf.object(page, "<< /Type /Page /Parent " + ref(kPages) + " /MediaBox " + mediaBox + " /Contents " +
                         ref(page + 1) + " /Resources << /ProcSet [/PDF /ImageC] /XObject << /Im1 " +
                         ref(page + 2) + " >> >> >>");
    pdf.streamObject(page + 1, {}, content);
    pdf.streamObject(page + 2,
                     "/Type /XObject /Subtype /Image /Width " + QByteArray::number(pixelsWide) + " /Height " +
                         QByteArray::number(pixelsHigh) +
                         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                     picture);
    if (!pdf.ok()) return writeFailed();
  }
  pdf.finish(kCatalog, kInfo);
  if (!pdf.ok()) return writeFailed();
  if (::fsync(file.handle()) != 0) return fail(error, QStringLiteral("cannot sync %1: %2").arg(tmpPath, systemError()));
  file.close();
  if (file.error() != QFileDevice::NoError) return writeFailed();
  // POSIX rename replaces an earlier export in one step.
  if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0) {
    return fail(error, QStringLiteral("cannot rename %1 to %2: %3").arg(tmpPath, path, systemError()));
  }
  guard.keep();
  return true;
}

}  // namespace zol
