// The four stock listings driven from their dialogs: the report recorded
// through a test printer and read back call by call, the sheets written and
// handed to the desktop, and what each leaves open.
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include "core/launcher.h"
#include "report/recording_backend.h"
#include "screen_test_support.h"
#include "screens/stock_listings.h"

namespace zol {
namespace {

using test::onDialog;
using test::onWindow;
using test::press;

class StockListings : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto b = std::make_unique<RecordingBackend>(QStringList{"Prueba"});
    backend_ = b.get();
    setPrinterBackend(std::move(b));
    Launcher::instance().setRecording(true);
    Launcher::instance().clearRequests();
    previous_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path()));
  }
  void TearDown() override {
    QDir::setCurrent(previous_);
    Launcher::instance().setRecording(false);
    setPrinterBackend(nullptr);
    ScreenTest::TearDown();
  }

  // Runs `listing` choosing the report; the preview is closed at once.
  // Returns the number of pages recorded under `document`.
  int runReport(void (*listing)(), const char* dialog, const QString& document) {
    bool previewed = false;
    onDialog(dialog, [&](TDialog& d) {
      onWindow([](QWidget* w) { return w->objectName() == "preview"; },
               [&](QWidget* w) {
                 previewed = true;
                 w->close();
               },
               "the preview");
      press(d, 112);
      press(d, 107);
    });
    listing();
    EXPECT_TRUE(previewed);
    return backend_->pageCount(document);
  }
  void runSheet(void (*listing)(), const char* dialog) {
    onDialog(dialog, [&](TDialog& d) {
      press(d, 113);
      press(d, 107);
    });
    listing();
  }
  QStringList texts(const QString& document, int page) {
    const CallList* p = backend_->page(document, page);
    return p ? p->texts() : QStringList();
  }

  RecordingBackend* backend_ = nullptr;
  QString previous_;
};

TEST_F(StockListings, AlphabeticalReportListsEveryArticleByName) {
  addArticle(3, "TORNILLO", 12.5, 1.25, 2);
  addArticle(1, "ARANDELA", 5, 0.1, 0.2);
  addArticle(2, "MARTILLO", 0, 100, 150.5);
  EXPECT_EQ(runReport(ZOL0411, "LIS_SEL1", "Artículos"), 1);
  const QStringList t = texts("Artículos", 1);
  EXPECT_TRUE(t.contains("LISTADO DE ARTICULOS (POR NOMBRE)")) << t.join('|').toStdString();
  EXPECT_TRUE(t.contains("Página:   1"));
  const qsizetype a = t.indexOf("ARANDELA"), m = t.indexOf("MARTILLO"), o = t.indexOf("TORNILLO");
  EXPECT_TRUE(a >= 0 && a < m && m < o) << t.join('|').toStdString();
  EXPECT_TRUE(t.contains("150.50"));
  EXPECT_TRUE(t.contains("12.50"));
  EXPECT_FALSE(t.contains("Fecha: " + QString::fromStdString(Date::today().toText())));
  // Left in code order on the first record.
  WorkArea& art = workAreas().area(Area::Articles);
  ASSERT_TRUE(art.isOpen());
  EXPECT_EQ(art.order(), 1);
  EXPECT_EQ(art.get("articulo").number(), 1);
}

}  // namespace
}  // namespace zol
