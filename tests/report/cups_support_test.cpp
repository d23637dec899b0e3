// The CUPS test queue and the helpers that find what it printed.
#include "cups_support.h"

#include <unistd.h>

#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zol {
namespace {

using namespace std::chrono_literals;

// Each case gives a file name, the job title, and whether cupsPdfNameMatches should accept it and
// which job id it reads back.
TEST(CupsSupport, KnowsCupsPdfFileNames) {
  const std::string l64(64, 'L');
  struct Case {
    std::string file;
    std::string title;
    bool match;
    int jobId;
  };
  const Case cases[] = {
      {"job_6-Zol_test__1_2_a.pdf", "Zol test: 1/2 a", true, 6},
      {"Zol_test__1_2_a-job_12.pdf", "Zol test: 1/2 a", true, 12},
      {"job_14-x_y.pdf", "  x y  ", true, 14},
      {"job_15-paren.pdf", "(paren)", true, 15},
      {"job_7-Ab-c_d.e_f+g.pdf", "Ab-c_d.e,f+g", true, 7},
      {"job_10-x__________z.pdf", "x \xc3\xb1 \xc3\xa4 \xc3\xa9 z", true, 10},  // each UTF-8 byte is one _
      {"job_8-report.txt.pdf", "report.txt", true, 8},
      {"untitled.pdf", "untitled", true, -1},
      // Cut to 64 characters: a longer title still finds its file; one of
      // exactly 64 matches as it is.
      {"job_9-" + l64 + ".pdf", l64 + "X", true, 9},
      {"job_9-" + l64 + ".pdf", l64, true, 9},
      // Not this job's file.
      {"job_3-report_10.pdf", "report 1", false, -1},
      {"job_3-report.pdf", "report 1", false, -1},
      {"job_3-report_1.ps", "report 1", false, -1},
      {"job_3-LLLL.pdf", "LLLLX", false, -1},
      {"job_3-.pdf", "", false, -1},
  };
  // id starts at -2, so a call that leaves it unwritten shows up even where -1 is expected.
  for (const Case& c : cases) {
    int id = -2;
    EXPECT_EQ(test::cupsPdfNameMatches(c.file, c.title, &id), c.match) << c.file << " for " << c.title;
    EXPECT_EQ(id, c.jobId) << c.file;
  }
}

// Prints through lp on the real queue and skips when cupsQueueReady says the queue is not usable.
TEST(CupsSupport, PrintsOnePageToTheQueueAndFindsThePdf) {
  std::string why;
  if (!test::cupsQueueReady(&why)) GTEST_SKIP() << "no CUPS test queue: " << why;

  test::TempDir dir;
  const std::string source = dir / "one.pdf";
  {
    QPdfWriter writer(QString::fromStdString(source));
    // The file's own title differs from the job's, so a match shows the file was named after the
    // -t title.
    writer.setTitle("embedded title, not the job's");
    QPainter painter(&writer);
    painter.drawText(100, 100, "Zolmar");
  }
  // A title no other job has, with characters cups-pdf replaces.
  const std::string title = "zol cups " + std::to_string(::getpid()) + "/" +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string out;
  // The title holds a space and a slash, so it is quoted; lp's messages go to out for the failure
  // text.
  ASSERT_EQ(test::run(std::string("lp -d ") + test::kCupsQueue + " -t '" + title + "' " + source + " 2>&1", &out), 0)
      << out;

  // Empty when no finished file came within 60 seconds.
  const std::string pdf = test::waitForCupsPdf(title, 60s);
  ASSERT_FALSE(pdf.empty()) << "no PDF from cups-pdf in " << test::cupsPdfOutputDir() << " for " << out;
  ASSERT_EQ(test::run("pdfinfo '" + pdf + "' 2>&1", &out), 0) << out;
  size_t pages = out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << out;
  // stoi skips the spaces after "Pages:".
  EXPECT_EQ(std::stoi(out.substr(pages + 6)), 1) << out;
  // Removes the printed file from the cups-pdf output folder.
  std::filesystem::remove(pdf);
}

}  // namespace
}  // namespace zol
