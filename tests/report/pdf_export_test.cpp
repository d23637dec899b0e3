/*
 * Checks the PDF export from both ends: JpegEncoder, which turns a QImage into baseline JPEG bytes
 * through an image library found by the name in jpegLibraryName(), and writePdf, which asks a
 * callback for one page picture at a time and writes them into a file. The refusal and failure
 * tests check that a bad export leaves no new file and no ".tmp" sibling, and keeps an existing
 * file's bytes. The PdfFile fixture writes two documents once per suite, and its tests read them
 * back by hand and through qpdf, pdfinfo and pdftoppm; checks that need a tool skip when it is
 * missing. Rendered pages are compared with a fresh samplePage through meanDifference against
 * kTolerance.
 */
#include "report/pdf_export.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zol {
namespace {

// Absolute paths, so a check runs only with the tool at this place; haveTool asks whether the file
// is executable.
const char kQpdf[] = "/usr/bin/qpdf";
const char kPdfinfo[] = "/usr/bin/pdfinfo";
const char kPdftoppm[] = "/usr/bin/pdftoppm";

bool haveTool(const char* path) { return ::access(path, X_OK) == 0; }

// GTEST_SKIP returns from the function it is written in, so this macro works only directly in a
// test body.
#define SKIP_WITHOUT(tool)                                            \
  if (!haveTool(tool)) {                                              \
    GTEST_SKIP() << tool << " is not installed; this check needs it"; \
  }

// Sets the image library's name for one test and puts the old one back.
class LibraryName {
 public:
  // The encoder reads the name when it is built, so only encoders constructed while this object
  // lives see the replaced name.
  explicit LibraryName(std::string name) : saved_(jpegLibraryName()) { jpegLibraryName() = std::move(name); }
  ~LibraryName() { jpegLibraryName() = saved_; }

 private:
  std::string saved_;
};

// A page with a coloured block whose place and colour depend on the page, a
// dark block low on the right and a line of text. Nothing in it is symmetric,
// so a flipped, mirrored or colour-swapped picture does not pass for it.
QImage samplePage(int index, QSize size, QImage::Format format = QImage::Format_RGB32) {
  // Red and blue far apart in each, so swapping them shows.
  static const QColor colours[] = {QColor(200, 30, 30), QColor(30, 140, 210), QColor(230, 170, 20),
                                   QColor(20, 60, 200)};
  QImage page(size, format);
  page.fill(Qt::white);
  QPainter p(&page);
  const int w = size.width(), h = size.height();
  // The block moves right by w/8 per page and its colour cycles every four pages, so neighbouring
  // pages never match.
  p.fillRect(QRect(w / 12 + index * w / 8, h / 12, w / 2, h / 3), colours[index % 4]);
  // A dark block low on the right breaks both mirror symmetries.
  p.fillRect(QRect(w * 3 / 4, h * 2 / 3, w / 6, h / 4), Qt::black);
  QFont font;
  // At least 8 pixels; for a page 877 pixels high the text is 43 pixels.
  font.setPixelSize(std::max(8, h / 20));
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(w / 12, h / 2, w * 2 / 3, h / 8), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Page %1").arg(index + 1));
  return page;
}

// The largest of the mean absolute differences of the red, green and blue
// channels of two pictures, from 0 to 255; `b` is scaled to `a`'s size.
double meanDifference(const QImage& a, const QImage& b) {
  // Both pictures go to RGB32 so each scan line can be read as raw QRgb values.
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y =
      b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  double sum[3] = {0, 0, 0};
  for (int row = 0; row < x.height(); ++row) {
    const auto* px = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* py = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum[0] += std::abs(qRed(px[col]) - qRed(py[col]));
      sum[1] += std::abs(qGreen(px[col]) - qGreen(py[col]));
      sum[2] += std::abs(qBlue(px[col]) - qBlue(py[col]));
    }
  }
  const double n = static_cast<double>(x.width()) * x.height();
  // The largest channel rather than the total, so a red and blue swap that leaves green alone
  // still scores high. Example: white against black gives 255 in every channel, so 255.
  return std::max({sum[0], sum[1], sum[2]}) / n;
}

// JPEG, scaling and the renderer's smoothing stay well below this; a flipped
// page or swapped channels land far above it.
constexpr double kTolerance = 8.0;

void expectColour(const QImage& image, QPoint at, QColor want, const char* what) {
  const QColor got = image.pixelColor(at);
  // Per channel, to allow for JPEG loss.
  constexpr int kSlack = 24;
  EXPECT_NEAR(got.red(), want.red(), kSlack) << what;
  EXPECT_NEAR(got.green(), want.green(), kSlack) << what;
  EXPECT_NEAR(got.blue(), want.blue(), kSlack) << what;
}

// ---------------------------------------------------------------- encoder

TEST(PdfJpeg, EncodesEveryInputFormatWithColoursAndRowsInPlace) {
  JpegEncoder jpeg;
  ASSERT_TRUE(jpeg.isLoaded()) << "libfreeimage3 must be installed";
  // An odd width pads every row of 24-bit data, so the row pitch matters.
  const QSize size(101, 61);
  const QColor topLeft(220, 20, 20), topRight(20, 200, 20), bottomLeft(20, 20, 220), bottomRight(250, 250, 250);
  QImage quarters(size, QImage::Format_ARGB32);
  {
    QPainter p(&quarters);
    p.fillRect(0, 0, 50, 30, topLeft);
    p.fillRect(50, 0, 51, 30, topRight);
    p.fillRect(0, 30, 50, 31, bottomLeft);
    p.fillRect(50, 30, 51, 31, bottomRight);
  }
  // Every input layout the encoder must convert: alpha, premultiplied, padded 24-bit rows and both
  // byte orders.
  for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGBA8888}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    const QByteArray data = jpeg.encode(quarters.convertToFormat(format));
    ASSERT_FALSE(data.isEmpty());
    // Baseline: a start-of-frame 0 marker and no progressive one.
    EXPECT_TRUE(data.startsWith("\xFF\xD8"));
    EXPECT_TRUE(data.contains("\xFF\xC0"));
    EXPECT_FALSE(data.contains("\xFF\xC2"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(data, "JPG"));
    // The quarters split at x 50 and y 30; the sample points sit well inside each quarter, away
    // from the blur JPEG leaves at the seams.
    ASSERT_EQ(back.size(), size);
    expectColour(back, {12, 8}, topLeft, "top left");
    expectColour(back, {88, 8}, topRight, "top right");
    expectColour(back, {12, 52}, bottomLeft, "bottom left");
    expectColour(back, {88, 52}, bottomRight, "bottom right");
  }
}

// Pixels with alpha are blended onto white before encoding, in both the straight and premultiplied
// layouts.
TEST(PdfJpeg, SeeThroughPixelsComeOutOnWhite) {
  JpegEncoder jpeg;
  ASSERT_TRUE(jpeg.isLoaded());
  QImage image(64, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.fillRect(0, 0, 32, 32, QColor(30, 40, 160));
    p.fillRect(32, 0, 32, 32, QColor(200, 0, 0, 128));
  }
  for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg.encode(image.convertToFormat(format)), "JPG"));
    expectColour(back, {12, 16}, QColor(30, 40, 160), "opaque");
    // Red 200 at alpha 128 over white: 200 × 128/255 + 255 × 127/255 ≈ 227, and 0 + 127 = 127 for
    // green and blue.
    expectColour(back, {48, 16}, QColor(227, 127, 127), "half see-through red on white");
  }
  // No colour at all in a fully transparent premultiplied image, yet it must still come out white.
  QImage clear(40, 40, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  QImage back;
  ASSERT_TRUE(back.loadFromData(jpeg.encode(clear), "JPG"));
  expectColour(back, {20, 20}, Qt::white, "fully see-through");
}

TEST(PdfJpeg, NullImageGivesNothing) {
  JpegEncoder jpeg;
  ASSERT_TRUE(jpeg.isLoaded());
  EXPECT_TRUE(jpeg.encode(QImage()).isEmpty());
}

// A name that fails to load and a library that loads without the needed functions both leave
// isLoaded false and encode giving empty bytes.
TEST(PdfJpeg, LibraryThatDoesNotLoadOrLacksTheEntryPointsLeavesNoEncoder) {
  // The second name loads but is not the image library.
  for (const char* name : {"libzol-no-such-image-library.so.3", "libm.so.6"}) {
    SCOPED_TRACE(name);
    {
      LibraryName scope(name);
      JpegEncoder jpeg;
      EXPECT_FALSE(jpeg.isLoaded());
      EXPECT_TRUE(jpeg.encode(samplePage(0, {40, 60})).isEmpty());
    }
  }
  // With the name restored, a newly built encoder loads again.
  EXPECT_TRUE(JpegEncoder().isLoaded());
}

// ---------------------------------------------------------------- writing

const QDateTime kCreated(QDate(2024, 3, 5), QTime(14, 7, 9));

TEST(PdfWrite, RefusedExportsLeaveNothingBehind) {
  test::TempDir dir;
  // Built inside the scope, this encoder stays unloaded after the name is put back, since it kept
  // what it found at construction.
  std::unique_ptr<JpegEncoder> unloaded;
  {
    LibraryName missing("libzol-no-such-image-library.so.3");
    unloaded = std::make_unique<JpegEncoder>();
  }
  JpegEncoder jpeg;
  ASSERT_TRUE(jpeg.isLoaded());

  struct Case {
    const char* what;
    std::string path;
    int pages;
    const JpegEncoder* encoder;
  };
  // Each refusal must be found before any page is rendered: rendered stays 0, no file or ".tmp"
  // appears, and the missing folder is not created.
  for (const Case& c : {Case{"folder does not exist", dir / "no-such-folder/out.pdf", 2, &jpeg},
                        Case{"no pages", dir / "empty.pdf", 0, &jpeg},
                        Case{"no encoder", dir / "unencoded.pdf", 2, unloaded.get()}}) {
    SCOPED_TRACE(c.what);
    int rendered = 0;
    QString error;
    EXPECT_FALSE(writePdf(
        QString::fromStdString(c.path), c.pages, false,
        [&](int i) {
          ++rendered;
          return samplePage(i, {60, 85});
        },
        *c.encoder, kCreated, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rendered, 0);
    EXPECT_FALSE(std::filesystem::exists(c.path));
    EXPECT_FALSE(std::filesystem::exists(c.path + ".tmp"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// Lets the files of this process grow to `bytes` at most, so that a write
// past that fails as on a full disk; the signal the system sends is ignored.
class FileSizeLimit {
 public:
  // SIGXFSZ would otherwise end the process; ignored, a write past the limit just fails. Only the
  // soft limit drops, so the saved one can be restored.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the signal handler, so no write between them can raise the ignored
  // signal under the old handler.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = nullptr;
};

// A failure after writing has begun must keep the earlier file unchanged; asked shows the writer
// stops at the first failing page.
TEST(PdfWrite, FailureHalfwayKeepsThePreviousFile) {
  struct Case {
    const char* what;
    int badPage;       // render gives no picture for this page, -1 for none
    rlim_t fileLimit;  // 0 for no limit
    std::vector<int> asked;
  };
  for (const Case& c : {Case{"page cannot be encoded", 1, 0, {0, 1}},
                        Case{"file cannot grow past the first page's picture", -1, 1000, {0}}}) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir / "stock.pdf";
    test::writeFile(path, "the export of yesterday");
    JpegEncoder jpeg;
    std::vector<int> asked;
    QString error;
    bool ok = true;
    {
      // The limit lives only in this block, so the file reads below run without it.
      std::unique_ptr<FileSizeLimit> limit;
      if (c.fileLimit) limit = std::make_unique<FileSizeLimit>(c.fileLimit);
      ok = writePdf(
          QString::fromStdString(path), 4, false,
          [&](int i) {
            asked.push_back(i);
            return i == c.badPage ? QImage() : samplePage(i, {620, 877});
          },
          jpeg, kCreated, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(test::readFile(path), "the export of yesterday");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
}

TEST(PdfWrite, HoldsOnePageAtATimeAndReplacesTheOldFile) {
  test::TempDir dir;
  const std::string path = dir / "stock.pdf";
  test::writeFile(path, "the export of yesterday");
  JpegEncoder jpeg;
  // Pages live in buffers of their own, freed when the last QImage on them
  // goes away, so the test sees how many the writer keeps.
  static int alive = 0;
  alive = 0;
  std::vector<int> asked;
  int mostAlive = 0;
  const bool ok = writePdf(
      QString::fromStdString(path), 4, false,
      [&](int i) {
        asked.push_back(i);
        // Read before making the new page: any count above 0 means the writer still held an
        // earlier page when it asked for this one.
        mostAlive = std::max(mostAlive, alive);
        const QImage page = samplePage(i, {300, 424});
        // A copy in a buffer of its own, so the cleanup function runs exactly when the writer
        // drops its last QImage of this page.
        auto* bytes = new uchar[page.sizeInBytes()];
        std::memcpy(bytes, page.constBits(), page.sizeInBytes());
        ++alive;
        return QImage(
            bytes, page.width(), page.height(), page.bytesPerLine(), page.format(),
            [](void* info) {
              delete[] static_cast<uchar*>(info);
              --alive;
            },
            bytes);
      },
      jpeg, kCreated);
  ASSERT_TRUE(ok);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(mostAlive, 0) << "a page was still held when the next one was asked for";
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(test::readFile(path).starts_with("%PDF-1.3\n"));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// ---------------------------------------------------------------- the file

// Two exports written once for all the checks of the file: three opaque
// portrait pages of screen size and one landscape page of printer size with
// an alpha channel, as a page painted on a transparent image would have.
struct Document {
  const char* name;
  int pages;
  bool landscape;
  QSize pixels;
  QImage::Format format;
  std::string path;
};

class PdfFile : public testing::Test {
 protected:
  // Writes both documents once; writePdf sits left of && so the second document is still written
  // after the first fails.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    // The landscape page has the alpha channel and printer resolution; the portrait pages are
    // opaque and screen sized.
    docs_ = {{"portrait", 3, false, {620, 877}, QImage::Format_RGB32, *dir_ / "portrait.pdf"},
             {"landscape", 1, true, {3508, 2479}, QImage::Format_ARGB32_Premultiplied, *dir_ / "landscape.pdf"}};
    JpegEncoder jpeg;
    for (Document& d : docs_) {
      QString error;
      written_ = writePdf(
                     QString::fromStdString(d.path), d.pages, d.landscape,
                     [&](int i) { return samplePage(i, d.pixels, d.format); }, jpeg, kCreated, &error) &&
                 written_;
      // The message is reported, while SetUp fails each test through written_.
      if (!error.isEmpty()) ADD_FAILURE() << d.name << ": " << error.toStdString();
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Every test of the suite stops here when either document failed to write.
  void SetUp() override { ASSERT_TRUE(written_); }

  static test::TempDir* dir_;
  static std::vector<Document> docs_;
  static bool written_;
};

test::TempDir* PdfFile::dir_ = nullptr;
std::vector<Document> PdfFile::docs_;
// Starts true so the && in SetUpTestSuite leaves it true only when every document was written.
bool PdfFile::written_ = true;

TEST_F(PdfFile, StartsWithVersionAndBinaryMarkAndEndsWithEof) {
  for (const Document& d : docs_) {
    SCOPED_TRACE(d.name);
    const std::string bytes = test::readFile(d.path);
    ASSERT_TRUE(bytes.starts_with("%PDF-1.3\n%")) << bytes.substr(0, 16);
    // The second line starts with % at index 9; eol at 14 or later means at least four bytes, from
    // index 10, each 128 or above.
    const size_t eol = bytes.find('\n', 9);
    ASSERT_GE(eol, 14u);
    for (size_t i = 10; i < eol; ++i) EXPECT_GE(static_cast<unsigned char>(bytes[i]), 128u);
    EXPECT_TRUE(bytes.ends_with("%%EOF\n"));
  }
}

// Read with our own eyes, without any PDF tool: startxref leads to the
// table, every entry is 20 bytes and points at its object.
TEST_F(PdfFile, CrossReferenceTablePointsAtEachObject) {
  for (const Document& d : docs_) {
    SCOPED_TRACE(d.name);
    const std::string bytes = test::readFile(d.path);
    const size_t start = bytes.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    // The offset is on the line after "startxref", 10 characters on.
    const size_t xref = std::stoul(bytes.substr(start + 10));
    // One subsection that starts at object 0.
    ASSERT_EQ(bytes.compare(xref, 7, "xref\n0 "), 0);
    size_t at = xref + 7;
    const int count = std::stoi(bytes.substr(at));
    // Catalog, outline, page tree, information, three per page, and entry 0.
    EXPECT_EQ(count, 5 + 3 * d.pages);
    // Entries begin on the line after the subsection header.
    at = bytes.find('\n', at) + 1;
    // Entry 0 is the free head of the list with generation 65535.
    ASSERT_EQ(bytes.compare(at, 20, "0000000000 65535 f\r\n"), 0);
    for (int object = 1; object < count; ++object) {
      // Entries are 20 bytes each, so object n's entry sits at 20 × n; for three pages count is 5
      // + 9 = 14.
      const std::string entry = bytes.substr(at + 20 * object, 20);
      ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << object;
      const size_t offset = std::stoul(entry.substr(0, 10));
      const std::string head = std::to_string(object) + " 0 obj";
      // The recorded offset must land on the object's own "n 0 obj" header.
      EXPECT_EQ(bytes.compare(offset, head.size(), head), 0) << "object " << object << " at " << offset;
    }
    // The trailer follows right after the last entry, and its /Size repeats the entry count.
    const size_t trailer = at + 20 * count;
    EXPECT_EQ(bytes.compare(trailer, 8, "trailer\n"), 0);
    EXPECT_NE(bytes.find("/Size " + std::to_string(count) + " ", trailer), std::string::npos);
  }
}

TEST_F(PdfFile, QpdfFindsNoFault) {
  SKIP_WITHOUT(kQpdf);
  for (const Document& d : docs_) {
    std::string out;
    EXPECT_EQ(test::run(std::string(kQpdf) + " --check '" + d.path + "' 2>&1", &out), 0) << d.name << "\n" << out;
  }
}

TEST_F(PdfFile, CatalogOutlineAndInformationReadBackThroughQpdf) {
  SKIP_WITHOUT(kQpdf);
  const Document& d = docs_[0];
  std::string out;
  // In this JSON the "qpdf" array's second element holds the objects, keyed "obj:" plus the
  // reference, and the trailer.
  ASSERT_EQ(test::run(std::string(kQpdf) + " --json=2 --json-key=qpdf '" + d.path + "'", &out), 0);
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  const QJsonObject objects = json["qpdf"].toArray()[1].toObject();
  // Plain objects keep their dictionary under "value", streams under "stream" and "dict".
  auto object = [&](const QJsonValue& reference) {
    const QJsonObject o = objects["obj:" + reference.toString()].toObject();
    return o.contains("value") ? o["value"].toObject() : o["stream"].toObject()["dict"].toObject();
  };
  const QJsonObject trailer = objects["trailer"].toObject()["value"].toObject();
  const QJsonObject catalog = object(trailer["/Root"]);
  EXPECT_EQ(catalog["/Type"].toString(), "/Catalog");
  EXPECT_EQ(catalog["/PageMode"].toString(), "/UseNone");
  const QJsonObject outline = object(catalog["/Outlines"]);
  EXPECT_EQ(outline["/Type"].toString(), "/Outlines");
  // Default -1, so a missing /Count cannot pass as 0.
  EXPECT_EQ(outline["/Count"].toInt(-1), 0);
  const QJsonObject info = object(trailer["/Info"]);
  // Each key must be present and hold an empty text string, written "u:" in this JSON; the default
  // "missing" keeps an absent key from passing.
  for (const char* key : {"/Title", "/Producer", "/Author", "/Creator", "/Subject", "/Keywords"})
    EXPECT_EQ(info[key].toString("missing"), "u:") << key;
  // kCreated in the D:YYYYMMDDHHmmSS form, with no time zone.
  EXPECT_EQ(info["/CreationDate"].toString(), "u:D:20240305140709");
}

TEST_F(PdfFile, PdfinfoReadsVersionPagesSizeAndDate) {
  SKIP_WITHOUT(kPdfinfo);
  for (const Document& d : docs_) {
    SCOPED_TRACE(d.name);
    std::string out;
    // -rawdates shows the date as stored in the file instead of reformatted.
    ASSERT_EQ(test::run(std::string(kPdfinfo) + " -rawdates '" + d.path + "'", &out), 0);
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // Lines are "key: value"; the value starts after the spaces that follow the colon.
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const size_t value = line.find_first_not_of(' ', colon + 1);
      fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    EXPECT_EQ(fields["PDF version"], "1.3");
    EXPECT_EQ(fields["Pages"], std::to_string(d.pages));
    // A4 in points, width and height swapped for landscape.
    EXPECT_TRUE(fields["Page size"].starts_with(d.landscape ? "842 x 595 pts" : "595 x 842 pts"))
        << fields["Page size"];
    EXPECT_EQ(fields["CreationDate"], "D:20240305140709");
  }
}

TEST_F(PdfFile, PagesRenderLikeTheirSources) {
  SKIP_WITHOUT(kPdftoppm);
  for (const Document& d : docs_) {
    for (int i = 0; i < d.pages; ++i) {
      SCOPED_TRACE(testing::Message() << d.name << " page " << i + 1);
      const std::string png = *dir_ / (std::string(d.name) + "-" + std::to_string(i + 1));
      // One page at 36 dpi into a single file named png plus ".png".
      ASSERT_EQ(test::run(std::string(kPdftoppm) + " -png -r 36 -singlefile -f " + std::to_string(i + 1) + " -l " +
                          std::to_string(i + 1) + " '" + d.path + "' '" + png + "'"),
                0);
      QImage shown;
      ASSERT_TRUE(shown.load(QString::fromStdString(png + ".png")));
      // A4 at 36 dpi.
      EXPECT_NEAR(shown.width(), d.landscape ? 421 : 298, 1);
      EXPECT_NEAR(shown.height(), d.landscape ? 298 : 421, 1);
      // Built again the same way as when written, so it matches the page in the file.
      const QImage source = samplePage(i, d.pixels, d.format);
      EXPECT_LT(meanDifference(shown, source), kTolerance);
      // The measure tells a wrong picture apart: flipped, mirrored,
      // red and blue swapped, or another page.
      EXPECT_GT(meanDifference(shown, source.mirrored(false, true)), kTolerance);
      EXPECT_GT(meanDifference(shown, source.mirrored(true, false)), kTolerance);
      EXPECT_GT(meanDifference(shown, source.rgbSwapped()), kTolerance);
      if (d.pages > 1) {
        // The next page, wrapping to the first, differs in block place and colour; with one page
        // there is no other page to compare.
        EXPECT_GT(meanDifference(shown, samplePage((i + 1) % d.pages, d.pixels, d.format)), kTolerance);
      }
    }
  }
}

}  // namespace
}  // namespace zol
