#pragma once
// PDF export of recorded pages, written by our own code: a PDF 1.3 file with
// one JPEG picture per page, stretched over the whole page. JPEG encoding goes
// through FreeImage, loaded at run time only when a PDF is written.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <string>

namespace zol {

// The JPEG encoder of the image library, loaded with dlopen.
class JpegEncoder {
 public:
  // Loads the library named by jpegLibraryName().
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  bool isLoaded() const;
  // A baseline JPEG of the image in 24-bit colour at the library's default
  // quality; empty on failure.
  QByteArray encode(const QImage& image) const;

 private:
  struct Api;
  void* handle_ = nullptr;
  Api* api_ = nullptr;
};

// The library's file name ("libfreeimage.so.3"); tests set a name that does
// not load to see the program without it.
std::string& jpegLibraryName();

// Writes a PDF 1.3 file of `pageCount` pages, each 595 x 842 points (842 x 595
// when `landscape`), page i (from 0) showing the JPEG of render(i) over the
// whole page. The information dictionary has empty title, producer, author,
// creator, subject and keywords and the creation date `created` as
// D:YYYYMMDDHHMMSS; the catalog has an empty outline. False (with `error`)
// when the file cannot be written or a page cannot be encoded; no partial
// file is left behind.
bool writePdf(const QString& path, int pageCount, bool landscape, const std::function<QImage(int)>& render,
              const JpegEncoder& jpeg, const QDateTime& created, QString* error = nullptr);

}  // namespace zol
