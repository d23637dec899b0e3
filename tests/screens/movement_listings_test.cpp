// The movement listings driven from their date-range dialogs: the detail of
// entries and exits and the articles with greatest exits, recorded through a
// test printer and read back line by line; their sheets; the work table.
#include <QDir>
#include <QFile>
#include <cmath>

#include "core/launcher.h"
#include "report/preview.h"
#include "report/printer.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/greatest_exits.h"
#include "screens/movement_listings.h"

namespace zol {
namespace {

using test::onDialog;
using test::onWindow;
using test::press;
using test::type;

// Adds to the listing fixture the helpers that drive a listing's date dialog and read back the
// recorded pages. Each helper finds previews only by the object name "preview" among the top-level
// widgets.
class MovementListings : public test::ListingTest {
 protected:
  // Closes every preview and lets the event loop run, so the closes take effect before the next
  // listing or count.
  static void closePreviews() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "preview") w->close();
    QApplication::processEvents();
  }
  // Counts only visible previews; a hidden one that has not yet been deleted is not counted.
  static int openPreviews() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == "preview" && w->isVisible();
    return n;
  }

  // Runs `listing` through its dialog with the range and the output (1 report, 2 sheet).
  void run(void (*listing)(), const char* dialog, const QString& from, const QString& to, int output = 1) {
    // The answer is registered before `listing()` is called because the dialog runs inside the
    // listing's own modal loop, where `onDialog`'s timer finds it and fills it in.
    onDialog(dialog, [&](TDialog& d) {
      type(d, 101, from);
      type(d, 102, to);
      // The output choice is made after both dates are typed, and 103 is pressed last so the
      // dialog closes with all three values set.
      press(d, output == 1 ? 112 : 113);
      press(d, 103);
    });
    // Returns once the listing has finished; its preview can stay open after that.
    listing();
  }

  // The texts drawn on `line` of a page (row = line x line height).
  QStringList line(const QString& doc, int page, int n) {
    QStringList out;
    const CallList* p = backend_->page(doc, page);
    if (!p) return out;
    const double h = backend_->metricsFor(1).vertRes / 65.0;
    for (const DrawCall& c : p->calls)
      if (c.kind == DrawCall::Kind::Text && c.rect.top() == static_cast<int>(n * h)) out << c.text;
    return out;
  }
  // Lines of a page that carry a movement (they start with a six-digit code).
  int detailLines(const QString& doc, int page) {
    int n = 0;
    // A detail line has text longer than nine characters with " - " at positions 6 to 8, right
    // after a six-character code such as "000007 - ".
    if (const CallList* p = backend_->page(doc, page))
      for (const DrawCall& c : p->calls) n += c.kind == DrawCall::Kind::Text && c.text.size() > 9 && c.text.mid(6, 3) == " - ";
    return n;
  }

};

// These are the document names the recording backend files the pages under.
const QString kEntriesDoc = "Detalle de Ingresos al Stock";
const QString kExitsDoc = "Detalle de Salidas del Stock";
const QString kGreatestDoc = "Artículos que Tuvieron Mayores Salidas";

TEST_F(MovementListings, DetailListsTheRangeBothEndsIncludedWithTotal) {
  addArticle(7, "TORNILLO", 0);
  const Date d1 = Date::fromYmd(2024, 3, 1), d2 = Date::fromYmd(2024, 3, 31);
  // Of the four entries, the ones dated the day before and the day after lie outside the range.
  // That leaves 2 × 1.50 = 3.00 and 3 × 2 = 6.00, for a total of 9.00.
  addMovement(Tables::Entries, d1.addDays(-1), 7, 1, 1);  // the day before
  addMovement(Tables::Entries, d1, 7, 2, 1.5);
  addMovement(Tables::Entries, d2, 8, 3, 2);  // an article the master lacks
  addMovement(Tables::Entries, d2.addDays(1), 7, 4, 1);  // the day after
  run(ZOL1360, "RANGO_FEC1", "01/03/2024", "31/03/2024");
  EXPECT_EQ(openPreviews(), 1);  // the preview lives on after the listing returned
  // The listing closes the entries table it opened.
  EXPECT_FALSE(workAreas().area(Area::Entries).isOpen());
  ASSERT_EQ(backend_->pageCount(kEntriesDoc), 1);
  EXPECT_EQ(line(kEntriesDoc, 1, 1), (QStringList{"", "ZOL1360"}));
  EXPECT_EQ(line(kEntriesDoc, 1, 2), (QStringList{"DETALLE MERCADERIA INGRESADA AL STOCK", Date::today().toText().c_str()}));
  EXPECT_EQ(line(kEntriesDoc, 1, 3), (QStringList{"PERIODO: 01/03/2024 AL 31/03/2024", "Hoja   1"}));
  EXPECT_EQ(line(kEntriesDoc, 1, 8),
            (QStringList{"000007 - TORNILLO                                ", "01/03/2024", "      2.00", "      1.50", "      3.00"}));
  EXPECT_EQ(line(kEntriesDoc, 1, 9), (QStringList{"000008 - ", "31/03/2024", "      3.00", "      2.00", "      6.00"}));
  EXPECT_EQ(line(kEntriesDoc, 1, 11), (QStringList{"*** TOTAL ***", "      9.00"}));
  // The box frames the headings of lines 5 and 6 and is drawn before them.
  const CallList* page = backend_->page(kEntriesDoc, 1);
  const double h = backend_->metricsFor(1).vertRes / 65.0, u = backend_->metricsFor(1).horzRes / 100.0;
  int box = -1, heading = -1;
  for (size_t i = 0; i < page->calls.size(); ++i) {
    const DrawCall& c = page->calls[i];
    if (c.kind == DrawCall::Kind::Box) {
      box = static_cast<int>(i);
      EXPECT_EQ(c.rect.top(), static_cast<int>(4.5 * h));
      EXPECT_EQ(c.rect.bottom(), static_cast<int>(7 * h));
      EXPECT_EQ(c.rect.left(), static_cast<int>(u));
      EXPECT_EQ(c.rect.right(), static_cast<int>(100 * u));
    }
    if (c.text == "UNIDAD") heading = static_cast<int>(i);
  }
  // `box >= 0` also requires that a box was drawn at all, not just that it came before "UNIDAD".
  EXPECT_TRUE(box >= 0 && box < heading);
}

TEST_F(MovementListings, PreviewOutlivesTheListingAndASecondListingCanRunMeanwhile) {
  addArticle(1, "A", 0);
  // Sixty entries are more than one page holds (55 detail lines), so the entries preview gets two
  // pages.
  for (int i = 0; i < 60; ++i) addMovement(Tables::Entries, Date::fromYmd(2024, 1, 2), 1, 1, 1);
  addMovement(Tables::Exits, Date::fromYmd(2024, 1, 2), 1, 1, 1);
  run(ZOL1360, "RANGO_FEC1", "01/01/2024", "31/01/2024");
  run(ZOL1362, "RANGO_FEC2", "01/01/2024", "31/01/2024");
  std::vector<TPreview*> previews;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPreview*>(w); p && p->isVisible()) previews.push_back(p);
  ASSERT_EQ(previews.size(), 2u);
  // The previews are told apart by document name, since the order of top-level widgets is not
  // fixed.
  TPreview* entries = previews[0]->job().cDocument == kEntriesDoc ? previews[0] : previews[1];
  ASSERT_EQ(entries->pageCount(), 2);
  // `aMeta` lists the preview's page files; they must exist while it is open.
  const QStringList files = entries->job().aMeta;
  for (const QString& f : files) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
  // Still usable: it pages on, and its pages go when it closes.
  QTest::keyClick(entries->view1(), Qt::Key_PageDown);
  EXPECT_EQ(entries->nPage, 2);
  entries->close();
  QApplication::processEvents();
  // Closing the preview deletes its page files.
  for (const QString& f : files) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
  // The exits preview opened by the second listing is still open.
  EXPECT_EQ(openPreviews(), 1);
}

TEST_F(MovementListings, FiftyFiveMovementsFillAPageAndTheNextStartsSheetTwo) {
  addArticle(1, "A", 0);
  const Date d = Date::fromYmd(2025, 1, 10);
  {
    // The rows are written in a block, so this WorkAreas is gone before the listing opens the
    // table.
    WorkAreas wa;
    ASSERT_TRUE(wa.use(WPATH + Tables::Exits));
    // There are 56 rows: 55 fill page 1 and the last one starts page 2.
    for (int i = 0; i < 56; ++i) {
      wa.cur().appendBlank();
      wa.cur().put("fecha", Value(d));
      wa.cur().put("articulo", Value(1));
      wa.cur().put("cantidad", Value(1.0));
      // 56 × 200000 = 11200000; with ".00" that is eleven characters against a ten-character
      // column, so the total prints as asterisks.
      wa.cur().put("importe", Value(200000.0));
    }
  }
  run(ZOL1362, "RANGO_FEC2", "10/01/2025", "10/01/2025");
  ASSERT_EQ(backend_->pageCount(kExitsDoc), 2);
  EXPECT_EQ(detailLines(kExitsDoc, 1), 55);
  EXPECT_EQ(line(kExitsDoc, 1, 62).size(), 5);
  EXPECT_EQ(detailLines(kExitsDoc, 2), 1);
  EXPECT_EQ(line(kExitsDoc, 2, 3), (QStringList{"PERIODO: 10/01/2025 AL 10/01/2025", "Hoja   2"}));
  EXPECT_EQ(line(kExitsDoc, 2, 2)[0], "DETALLE MERCADERIA SALIDA DEL STOCK");
  // 56 x 200,000 does not fit ten characters.
  EXPECT_EQ(line(kExitsDoc, 2, 10), (QStringList{"*** TOTAL ***", "**********"}));
}

TEST_F(MovementListings, EmptyRangeGivesTheHeadAndAZeroTotal) {
  addMovement(Tables::Entries, Date::fromYmd(2024, 5, 5), 1, 1, 1);
  // With the start date after the end date no movement qualifies, but the heading and a zero total
  // are still printed.
  run(ZOL1360, "RANGO_FEC1", "06/05/2024", "04/05/2024");  // from after to
  ASSERT_EQ(backend_->pageCount(kEntriesDoc), 1);
  EXPECT_EQ(detailLines(kEntriesDoc, 1), 0);
  EXPECT_EQ(line(kEntriesDoc, 1, 9), (QStringList{"*** TOTAL ***", "      0.00"}));
  closePreviews();

  // Output 2 writes the sheet into the current folder, which the fixture set to the data folder.
  // The launcher only records the request to open it, so exactly one request is logged.
  run(ZOL1360, "RANGO_FEC1", "06/05/2024", "04/05/2024", 2);
  ASSERT_TRUE(QFile::exists("ING_ZOL.XLS"));
  ASSERT_EQ(Launcher::instance().requests().size(), 1u);
}

TEST_F(MovementListings, GreatestExitsRankByTotalQuantity) {
  const Date d = Date::fromYmd(2024, 6, 1);
  addArticle(1, "UNO", 0);
  addArticle(2, "DOS", 0);
  addArticle(3, "TRES", 0);
  addArticle(4, "CUATRO", 0);
  addArticle(5, "CINCO", 0);
  addMovement(Tables::Exits, d, 1, 999, 1);
  addMovement(Tables::Exits, d, 2, 600, 1);
  // The two exits of article 2 are summed into a single line, 600 + 400 = 1000, which ranks it
  // above article 1's 999.
  addMovement(Tables::Exits, d.addDays(1), 2, 400, 1);  // two exits, one line: 1000
  addMovement(Tables::Exits, d, 3, -5, 1);             // ranks by its text
  addMovement(Tables::Exits, d, 4, 3, 1);
  // Articles 4 and 5 tie at 3.00; article 4, met first, is listed first. The third column is the
  // amount, which is 6.00 for article 5 at price 2.
  addMovement(Tables::Exits, d.addDays(1), 5, 3, 2);  // equal to 4, met later
  addMovement(Tables::Exits, d.addDays(1), 6, 0, 7);  // quantity 0: listed, nothing added; no article
  // Eleven exits of 999999.99 add up to more than ten characters can show, so both columns print
  // as asterisks, and that line sorts first.
  for (int i = 0; i < 11; ++i) addMovement(Tables::Exits, d, 7, 999999.99, 1);  // past ten characters
  run(ZOL1366, "RANGO_FEC4", "01/06/2024", "02/06/2024");
  ASSERT_EQ(backend_->pageCount(kGreatestDoc), 1);
  QStringList order;
  for (int n = 7; n < 14; ++n) {
    const QStringList l = line(kGreatestDoc, 1, n);
    if (!l.isEmpty()) order << l.join('|');
  }
  EXPECT_EQ(order, (QStringList{"000007 - " + QString(40, ' ') + "|**********|**********",
                                "000002 - DOS                                     |   1000.00|   1000.00",
                                "000001 - UNO                                     |    999.00|    999.00",
                                "000003 - TRES                                    |     -5.00|     -5.00",
                                "000004 - CUATRO                                  |      3.00|      3.00",
                                "000005 - CINCO                                   |      3.00|      6.00",
                                "000006 - " + QString(40, ' ') + "|      0.00|      0.00"}));
  // The work table is gone after the run.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1366.dbf")));
  // The index file of the work table is removed along with its table.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1366.cdx")));
}

TEST_F(MovementListings, GreatestExitsWorkTableIsGoneAfterCancel) {
  // Pressing 104 leaves the dialog without a range. The work table must still be removed and no
  // page may be printed.
  onDialog("RANGO_FEC4", [](TDialog& d) { press(d, 104); });
  ZOL1366();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1366.dbf")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(WPATH + "tmp1366.cdx")));
  EXPECT_EQ(backend_->pageCount(kGreatestDoc), 0);
}

}  // namespace
}  // namespace zol
