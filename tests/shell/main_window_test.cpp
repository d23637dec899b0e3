// The main window as a user meets it: menu, button bar, message bar, the exit
// question, and the maintenance screens reached from the menu.
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/error_handler.h"
#include "shell/globals.h"
#include "shell/main_window.h"
#include "shell/maintenance.h"
#include "shell/screen_registry.h"
#include "shell/startup.h"
#include "report/recording_backend.h"
#include "shell_test_support.h"
#include "core/launcher.h"
#include "ui/get.h"
#include "ui/msg.h"
#include "ui/resources.h"

namespace zol {
namespace {

using test::TempDir;

// A main window on its own data folder, shown and active.
class WindowTest : public ::testing::Test {
 protected:
  // Each test gets a fresh data folder under WPATH, and the screens are registered before the
  // window is built.
  void SetUp() override {
    initGlobals();
    test::makeDataFolder(dir_.path());
    WPATH = dir_.path();
    registerScreens();
    window_ = std::make_unique<MainWindow>();
    window_->show();
    window_->activateWindow();
    // The menu clicks and key presses in the tests need an active window, so setup fails here
    // rather than later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    // The window is destroyed first, then any tables its screens left open are closed.
    window_.reset();
    workAreas().closeAll();
    // The exit command releases the modules; later tests need them back.
    Resources::use("PREV32SP.DLL");
    Resources::use("ZOL0000.DLL");
  }
  QMenu* menu(const QString& title) {
    // Only the menu bar's top-level titles are searched; the result is nullptr when none matches.
    for (QAction* a : window_->menuBar()->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  }
  QToolButton* button(const char* bitmap) {
    // Buttons are found by "btn_" plus the bitmap name.
    return window_->findChild<QToolButton*>(QString("btn_") + bitmap);
  }
  // Opens a menu with a click on its title (two menus share the M) and picks
  // an entry by its letter; the answers to what opens must be scheduled before.
  void choose(char menuKey, char entryKey) {
    // Any key other than 'a' opens Mantenimiento, so Movimiento de Stock cannot be reached this
    // way.
    const QString title = menuKey == 'a' ? "&Archivos" : "&Mantenimiento";
    QMenuBar* bar = window_->menuBar();
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == title) top = a;
    ASSERT_NE(top, nullptr);
    // A click at the centre of the title opens the menu without using a mnemonic, which avoids the
    // clash on M.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    // The popup must be open right after the click, or the entry key would reach nothing.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "menu did not open";
    // The key is the entry's & letter. Under Mantenimiento, 'e' reorders, 'd' purges, 'i' opens
    // the printer setup and 'a' the about box; under Archivos, 's' exits.
    QTest::keyClick(popup, entryKey);
  }
  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowTest, TitleAndMessageBarDefaults) {
  // The version text is followed by 18 spaces.
  EXPECT_EQ(window_->windowTitle(), QString("Sistema Zolmar  -  (V.1.07)") + QString(18, ' '));
  EXPECT_EQ(window_->messageBar()->text(),
            "Zolmar -  Tirsano Sistemas    [" + QString::fromStdString(dir_.path()) + " ]");
  EXPECT_EQ(window_->messageBar()->dateText(), QString::fromStdString(Date::today().toText()));
  // Only the clock's length, eight characters, is checked, since its value keeps changing.
  EXPECT_EQ(window_->messageBar()->clockText().size(), 8);
  EXPECT_FALSE(window_->windowIcon().isNull());
}

TEST_F(WindowTest, MenuHasEveryEntryWithItsMessageAndOnlyWrittenScreensEnabled) {
  QStringList tops;
  for (QAction* a : window_->menuBar()->actions()) tops << a->text();
  EXPECT_EQ(tops, QStringList({"&Archivos", "&Movimiento de Stock", "&Mantenimiento"}));

  struct Entry { const char* menu; const char* text; const char* tip; bool enabled; };
  // Listados Varios is a submenu inside Movimiento de Stock and has an empty message of its own.
  // Both the message and the enabled state are checked for each entry.
  const Entry entries[] = {
      {"&Archivos", "&Artículos", "Altas de Artículos y Consultas", true},
      {"&Archivos", "&Salida", "Salida del Sistema", true},
      {"&Movimiento de Stock", "&Salidas del Stock", "Salidas del Stock", true},
      {"&Movimiento de Stock", "&Ingresos al Stock", "Ingresos al Stock", true},
      {"&Movimiento de Stock", "&Listados Varios", "", true},
      {"&Listados Varios", "&Ingresos al Stock (Detalle)", "Detalle de Artículos Ingresados al Stock)", true},
      {"&Listados Varios", "&Salidas del Stock (Detalle)", "Detalle de Artículos Salidos del Stock (Detalle)", true},
      {"&Listados Varios", "&Total Entradas y Salidas del Stock", "Totales de Entradas y Salidas de Artículos al Stock", true},
      {"&Listados Varios", "&Artículos que Tuvieron Mayores Salidas", "Artículos que Tuvieron Mayores Salidas", true},
      {"&Listados Varios", "Listado &Stock Artículos Alfabético", "Listado de Artículos Alfabético con Stock", true},
      {"&Listados Varios", "Listado Stock Artículos &Numérico", "Listado de Artículos Numérico con Stock", true},
      {"&Listados Varios", "Listado de Artículos Para el &Público (Alfabético)", "Listado de Artículos Público", true},
      {"&Listados Varios", "Listado Stock (&Valorizado)", "Listado Stock Valorizado", true},
      {"&Mantenimiento", "R&eordenamiento de Archivos", "Reordenamiento de Archivos y Compactado de los Mismos", true},
      {"&Mantenimiento", "&Depuración de Movimientos de Entradas y Salidas", "Depuración Movimientos", true},
      {"&Mantenimiento", "&Impresora", "Configuración de la Impresora", true},
      {"&Mantenimiento", "&Acerca de...", "", true},
  };
  // Collects every titled menu's entries, without separators and keyed by title, to compare
  // against the table as a whole.
  std::map<QString, QStringList> seen;
  for (QMenu* m : window_->findChildren<QMenu*>())
    if (!m->title().isEmpty())
      for (QAction* a : m->actions())
        if (!a->isSeparator()) seen[m->title()] << a->text();
  std::map<QString, QStringList> expected;
  for (const Entry& e : entries) {
    const QString menuTitle = QString::fromUtf8(e.menu), text = QString::fromUtf8(e.text);
    // Built in table order, so the map comparison below fails on an extra, missing or reordered
    // entry.
    expected[menuTitle] << text;
    SCOPED_TRACE(e.text);
    QMenu* m = nullptr;
    for (QMenu* c : window_->findChildren<QMenu*>())
      if (c->title() == menuTitle) m = c;
    ASSERT_NE(m, nullptr);
    QAction* found = nullptr;
    for (QAction* a : m->actions())
      if (a->text() == text) found = a;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->statusTip(), QString::fromUtf8(e.tip));
    EXPECT_EQ(found->isEnabled(), e.enabled);
  }
  EXPECT_EQ(seen, expected) << "no entry more, none missing, in order";
  // Separators where the menus have them.
  auto separators = [&](const char* title) {
    int n = 0;
    for (QAction* a : menu(QString::fromUtf8(title))->actions()) n += a->isSeparator();
    return n;
  };
  EXPECT_EQ(separators("&Archivos"), 1);
  EXPECT_EQ(separators("&Mantenimiento"), 3);
}

TEST_F(WindowTest, ButtonBarHasFiveButtonsWithTheirTipsAndAGapAfterExit) {
  auto* bar = window_->findChild<QToolBar*>("buttonBar");
  ASSERT_NE(bar, nullptr);
  QStringList order;
  // Separators become "|", so their place is checked along with the buttons: one gap, right after
  // Exit.
  for (QAction* a : bar->actions()) order << (a->isSeparator() ? "|" : a->objectName());
  EXPECT_EQ(order, QStringList({"Exit", "|", "Calcu2", "paste", "calen32x32", "ayuda"}));
  struct Case { const char* bitmap; const char* tip; const char* message; bool enabled; } cases[] = {
      {"Exit", "Salida", "Finalizar El Programa", true},
      {"Calcu2", "Calculadora", "Calculadora", true},
      {"paste", "Block De Notas", "Block De Notas", true},
      {"calen32x32", "Calendario", "Calendario", true},
      {"ayuda", "Ayuda General", "Ayuda General", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmap);
    QToolButton* b = button(c.bitmap);
    ASSERT_NE(b, nullptr);
    // Every button is 60 by 45 and has a tooltip, a status message and an icon.
    EXPECT_EQ(b->size(), QSize(60, 45));
    EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip));
    EXPECT_EQ(b->statusTip(), QString::fromUtf8(c.message));
    EXPECT_EQ(b->isEnabled(), c.enabled);
    EXPECT_FALSE(b->icon().isNull());
  }
}

TEST_F(WindowTest, CalendarButtonOpensTheCalendarOnToday) {
  QString title;
  // onNextModal queues a handler for the next modal window, so it must be queued before the click
  // that opens it.
  test::onNextModal([&](QWidget* w) {
    title = w->windowTitle();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  QTest::mouseClick(button("calen32x32"), Qt::LeftButton);
  EXPECT_TRUE(title.contains("Calendario", Qt::CaseInsensitive)) << title.toStdString();
  // Escape closed the calendar, and no modal window remains.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, HoverShowsTheButtonsMessageAndLeavingRestoresTheDefault) {
  const QString def = window_->messageBar()->defaultText();
  QToolButton* exit = button("Exit");
  // Hovering sends status tip events, and the message bar follows them.
  QStatusTipEvent enter(exit->statusTip());
  QApplication::sendEvent(exit, &enter);
  EXPECT_EQ(window_->messageBar()->text(), "Finalizar El Programa");
  // An empty tip, as sent on leaving, restores the default text captured first.
  QStatusTipEvent leave("");
  QApplication::sendEvent(exit, &leave);
  EXPECT_EQ(window_->messageBar()->text(), def);
}

TEST_F(WindowTest, HelperButtonsGoThroughTheLauncher) {
  // While recording, the launcher keeps its requests in order of arrival; they are read back
  // below.
  Launcher::instance().setRecording(true);
  Launcher::instance().clearRequests();
  QTest::mouseClick(button("Calcu2"), Qt::LeftButton);
  QTest::mouseClick(button("paste"), Qt::LeftButton);
  QTest::mouseClick(button("ayuda"), Qt::LeftButton);
  const auto& r = Launcher::instance().requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, LaunchRequest::Kind::Calculator);
  EXPECT_EQ(r[1].kind, LaunchRequest::Kind::TextEditor);
  EXPECT_EQ(r[2].kind, LaunchRequest::Kind::WebPage);
  // Help is the page zol0000.html; when a browser takes it, no help window is made.
  EXPECT_TRUE(QString::fromStdString(r[2].path).endsWith("zol0000.html"));
  EXPECT_EQ(window_->findChild<QWidget*>("helpWindow"), nullptr);  // the browser has it
  // Recording is switched off and the requests cleared, so later tests start with neither.
  Launcher::instance().setRecording(false);
  Launcher::instance().clearRequests();
}

TEST_F(WindowTest, HelpWithoutABrowserOpensTheProgramsHelpWindowWithWorkingLinks) {
  Launcher::instance().setRecording(true);
  // The recorded launcher now reports no browser, so help falls back to the program's own window.
  Launcher::instance().setRecordedBrowser(false);
  QTest::mouseClick(button("ayuda"), Qt::LeftButton);
  // The settings are restored right after the click, before any ASSERT can end the test early with
  // them still changed.
  Launcher::instance().setRecording(false);
  Launcher::instance().setRecordedBrowser(true);
  Launcher::instance().clearRequests();
  auto* help = window_->findChild<QWidget*>("helpWindow");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Ayuda General");
  auto* text = help->findChild<QTextBrowser*>("helpText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->source().toLocalFile().endsWith("zol0000.html"));
  EXPECT_TRUE(text->toPlainText().contains("Control de Stock")) << text->toPlainText().left(200).toStdString();
  // Tab to the first link of the contents and follow it, as a user would.
  text->setFocus();
  // Tab moves to the first link of the contents, and Return follows it to #ventana.
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(text->source().fragment(), "ventana");
  // A second press shows the same window again.
  Launcher::instance().setRecording(true);
  Launcher::instance().setRecordedBrowser(false);
  QTest::mouseClick(button("ayuda"), Qt::LeftButton);
  Launcher::instance().setRecording(false);
  Launcher::instance().setRecordedBrowser(true);
  Launcher::instance().clearRequests();
  // The second press reuses the window, so there is still just one.
  EXPECT_EQ(window_->findChildren<QWidget*>("helpWindow").size(), 1);
  help->close();
}

TEST_F(WindowTest, NotepadAndCalculatorSayWhenNoneIsInstalled) {
  TempDir emptyBin;
  // An unset PATH is restored as empty.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", emptyBin.path().c_str(), 1);
  for (const char* b : {"paste", "Calcu2"}) {
    QString text;
    test::onNextModal([&](QWidget* box) {
      text = test::messageText(box);
      QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(button(b), Qt::LeftButton);
    // Each button reports this in a message box whose text starts with "No se encontró".
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("No se encontró"))) << b << ": " << text.toStdString();
  }
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(WindowTest, PrinterEntryOpensThePrinterSetupOnTheSelection) {
  // The backend offers one printer, "Prueba". The reference is taken before ownership moves to
  // setPrinterBackend.
  auto backend = std::make_unique<RecordingBackend>(QStringList{"Prueba"});
  RecordingBackend& b = *backend;
  setPrinterBackend(std::move(backend));
  choose('m', 'i');
  // `dialogs` counts the printer setup dialogs the backend was asked to show: here, one from the
  // menu entry.
  EXPECT_EQ(b.dialogs, 1);
  // The backend is removed so later tests do not use it.
  setPrinterBackend(nullptr);
}

TEST_F(WindowTest, ExitAsksWithTheTitleOfWhereItCameFrom) {
  // The title tells where the exit came from: "Seleccione..." from the menu and "Seleccione La
  // Opción" from the button. N answers No, and Return takes the default, Yes.
  struct Case { bool fromMenu; Qt::Key answer; const char* title; bool closes; } cases[] = {
      {true, Qt::Key_N, "Seleccione...", false},
      {false, Qt::Key_N, "Seleccione La Opción", false},
      {false, Qt::Key_Return, "Seleccione La Opción", true},  // Yes is the default
      {true, Qt::Key_Return, "Seleccione...", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets a fresh window, since the closing cases hide it.
    TearDown();
    SetUp();
    QString title, text;
    test::onNextModal([&](QWidget* w) {
      title = w->windowTitle();
      text = test::messageText(w);
      QTest::keyClick(w, c.answer);
    });
    if (c.fromMenu)
      choose('a', 's');
    else
      QTest::mouseClick(button("Exit"), Qt::LeftButton);
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    EXPECT_EQ(text, "Salida del Programa");
    // A No leaves the window shown, and a Yes closes it.
    EXPECT_EQ(window_->isVisible(), !c.closes);
  }
}

TEST_F(WindowTest, AboutBoxOpensFromTheMenuAndClosesWithItsButton) {
  QString title;
  test::onNextModal([&](QWidget* w) {
    title = w->windowTitle();
    auto* ok = test::buttonWithText(w, "&Aceptar");
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  choose('m', 'a');
  // Checks only that a modal window opened, whatever its title.
  EXPECT_FALSE(title.isEmpty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- maintenance ----

struct Movement { int article; Date date; };

// Appends the movements to `table` in `dir` through its own WorkAreas, each with quantity 1. Fails
// the test if the table cannot be opened.
void addMovements(const std::string& dir, const char* table, std::initializer_list<Movement> list) {
  WorkAreas wa;
  ASSERT_TRUE(wa.use(dir + table));
  for (const Movement& m : list) {
    wa.cur().appendBlank();
    wa.cur().put("articulo", Value(m.article));
    wa.cur().put("fecha", Value(m.date));
    wa.cur().put("cantidad", Value(1));
  }
}

// Writes one article named TORNILLO, with the given code and stock, into maeart.
void addArticle(const std::string& dir, int code, double stock) {
  WorkAreas wa;
  ASSERT_TRUE(wa.use(dir + "maeart"));
  wa.cur().appendBlank();
  wa.cur().put("articulo", Value(code));
  wa.cur().put("nombre", Value("TORNILLO"));
  wa.cur().put("stock", Value(stock));
}

// Dates of the movements still visible, and of those marked deleted.
struct TableState { std::vector<std::string> live, deleted; };
// Setting hideDeleted to false lets the walk visit deleted records too. Dates come back as dtos
// strings such as "20240311" and are sorted, so the table's own order does not matter.
TableState state(const std::string& dir, const char* table) {
  TableState s;
  WorkAreas wa;
  wa.hideDeleted = false;
  EXPECT_TRUE(wa.use(dir + table));
  for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) {
    const std::string d = wa.cur().get("fecha").date().dtos();
    (wa.cur().deleted() ? s.deleted : s.live).push_back(d);
  }
  std::sort(s.live.begin(), s.live.end());
  std::sort(s.deleted.begin(), s.deleted.end());
  return s;
}

class PurgeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const std::string d = dir_.path();
    // One article with stock 12.5, used to show that the purge leaves stock alone.
    addArticle(d, 7, 12.5);
    // Entries fall on 9, 10 and 11 March, and exits on 11 and 10, out of date order.
    addMovements(d, "entradas", {{7, Date::fromYmd(2024, 3, 9)}, {7, Date::fromYmd(2024, 3, 10)},
                                 {7, Date::fromYmd(2024, 3, 11)}});
    addMovements(d, "salidas", {{7, Date::fromYmd(2024, 3, 11)}, {7, Date::fromYmd(2024, 3, 10)}});
    test::RecordingRunner r;
    WorkAreas wa;
    // ZOL2000 runs once over the filled folder before any purge, with its meters recorded instead
    // of shown.
    ZOL2000(wa, d, r);  // the purge walks the date order
  }
  // Opens the purge from the menu; `inDialog` drives its dialog.
  void purge(std::function<void(QWidget* dialog, QLineEdit* date)> inDialog) {
    // The dialog's date field is the line edit whose id property is 102.
    test::onNextModal([inDialog](QWidget* w) {
      QLineEdit* date = nullptr;
      for (auto* e : w->findChildren<QLineEdit*>())
        if (e->property("id").toInt() == 102) date = e;
      ASSERT_NE(date, nullptr);
      date->setFocus();
      if (QApplication::focusWidget() != date) {
        // Offscreen, a test run on its own may leave the box inactive: give
        // the field the focus a user's click would.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(date, &in);
      }
      inDialog(w, date);
    });
    // The handler is queued first, then the menu opens the purge dialog.
    choose('m', 'd');
  }
  // Returns nullptr when no button carries that id.
  QToolButton* dialogButton(QWidget* dlg, int id) {
    for (auto* b : dlg->findChildren<QToolButton*>())
      if (b->property("id").toInt() == id) return b;
    return nullptr;
  }
  // Purges up to `cutOff` (typed as ddmmyyyy), answering Yes to the
  // question; returns the text of the box that follows.
  QString purgeUpTo(const char* cutOff) {
    QString said;
    purge([&](QWidget* dlg, QLineEdit* date) {
      // Queued before typing, because Return and the button open the question with the dialog as
      // parent. Yes is clicked there, and the box that follows is queued with the question as
      // parent; its text is saved and the box dismissed.
      test::onNextModal(
          [&](QWidget* box) {
            test::clickButton(box, QMessageBox::Yes);
            test::onNextModal([&](QWidget* info) {
              said = test::messageText(info);
              QTest::keyClick(info, Qt::Key_Return);
            }, box);
          },
          dlg);
      // Types the ddmmyyyy digits, presses Return to leave the field, then clicks button 104.
      QTest::keyClicks(date, cutOff);
      QTest::keyClick(date, Qt::Key_Return);
      QTest::mouseClick(dialogButton(dlg, 104), Qt::LeftButton);
    });
    return said;
  }
  TableState entries() { return state(dir_.path(), "entradas"); }
  TableState exits() { return state(dir_.path(), "salidas"); }
};

TEST_F(PurgeTest, EmptyDateClosesTheDialogAtOnceWithoutAQuestion) {
  bool asked = false;
  purge([&](QWidget* dlg, QLineEdit* date) {
    // Tabbing out of an empty field closes the dialog. Any other modal window appearing meanwhile
    // would be a question.
    QTest::keyClick(date, Qt::Key_Tab);
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != dlg) asked = true;
  });
  // Getting here at all means the dialog closed.
  EXPECT_FALSE(asked);
  EXPECT_EQ(entries().deleted.size(), 0u);
  EXPECT_EQ(exits().deleted.size(), 0u);
}

TEST_F(PurgeTest, CancelOrNoChangesNothing) {
  purge([&](QWidget* dlg, QLineEdit* date) {
    // After a typed date, button 105 ends the dialog without asking.
    QTest::keyClicks(date, "10032024");
    QTest::mouseClick(dialogButton(dlg, 105), Qt::LeftButton);
  });
  EXPECT_EQ(entries().deleted.size(), 0u);

  QString question, title;
  purge([&](QWidget* dlg, QLineEdit* date) {
    test::onNextModal(
        [&](QWidget* box) {
          question = test::messageText(box);
          title = box->windowTitle();
          QTest::keyClick(box, Qt::Key_Return);  // No is the default
        },
        dlg);
    QTest::keyClicks(date, "10032024");
    QTest::keyClick(date, Qt::Key_Return);
    QTest::mouseClick(dialogButton(dlg, 104), Qt::LeftButton);
  });
  // The question reads "Está Seguro de Continuar ?" under the title "!!!".
  EXPECT_EQ(question, QString::fromUtf8("Está Seguro de Continuar ?"));
  EXPECT_EQ(title, "!!!");
  EXPECT_EQ(entries().deleted.size(), 0u);
  EXPECT_EQ(exits().deleted.size(), 0u);
}

TEST_F(PurgeTest, CutOffPurgesMovementsOnOrBeforeItAndKeepsStock) {
  // The cut-off is inclusive: in both tables, 9 and 10 March go and 11 March stays.
  const QString done = purgeUpTo("10032024");
  EXPECT_EQ(done, "Proceso Terminado");
  EXPECT_EQ(entries().live, std::vector<std::string>({"20240311"}));
  EXPECT_EQ(entries().deleted, std::vector<std::string>({"20240309", "20240310"}));
  EXPECT_EQ(exits().live, std::vector<std::string>({"20240311"}));
  EXPECT_EQ(exits().deleted, std::vector<std::string>({"20240310"}));
  WorkAreas wa;
  ASSERT_TRUE(wa.use(dir_ / "maeart"));
  // Purging marks movements but leaves the article's stock as it was.
  EXPECT_EQ(wa.cur().get("stock").number(), 12.5);
  // The busy cursor is restored at the end.
  EXPECT_FALSE(isCursorWait());
}

TEST_F(PurgeTest, ATableHeldByAnotherProgramIsReportedAndNothingChanges) {
  // Both tables and their index files are compared byte for byte before and after.
  const std::vector<std::string> files = {"entradas.dbf", "entradas.cdx", "salidas.dbf", "salidas.cdx"};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(test::readFile(dir_ / f));
  // Another program holds the exits table (the lock is per open file, so an
  // open of our own here is as good as another process's).
  const int held = ::open((dir_ / "salidas.dbf").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // An exclusive, non-blocking lock is taken before the purge; it must succeed for the test to
  // mean anything.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // The handler is installed for the purge so the failure reaches the box read back, and cleared
  // right after.
  installErrorHandler();
  // Without the lock, a cut-off of 31/12/2099 would delete every movement.
  const QString stop = purgeUpTo("31122099");
  setErrorHandler({});
  ::close(held);
  // The text matches purgeFailedText for salidas and names SALIDAS.DBF.
  EXPECT_EQ(stop.toStdString(), purgeFailedText("salidas", true));
  EXPECT_TRUE(stop.contains("SALIDAS.DBF")) << stop.toStdString();
  // None of the four files changed, the entries table included.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(test::readFile(dir_ / files[i]), before[i]) << files[i];
}

TEST_F(PurgeTest, ReindexFromTheMenuRemovesPurgedMovementsForGood) {
  {
    WorkAreas wa;
    ASSERT_TRUE(wa.use(dir_ / "entradas"));
    wa.cur().goTop();
    // Marks the first entry in its open order as deleted before the reindex.
    wa.cur().deleteRecord();
  }
  // Removing the exits index makes the reindex build it again.
  std::filesystem::remove(dir_ / "salidas.cdx");
  choose('m', 'e');  // six meters run by themselves
  WorkAreas wa;
  wa.hideDeleted = false;
  ASSERT_TRUE(wa.use(dir_ / "entradas"));
  // The deleted record is gone for good: 2 remain even with deleted records shown.
  EXPECT_EQ(wa.cur().recCount(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "salidas.cdx"));
  // The entries table opens with two orders.
  EXPECT_EQ(wa.cur().orderCount(), 2);
}

// ---- the reindex's meters ----

TEST_F(WindowTest, ReindexMetersRepaintSparinglyAndACancelledTagIsSaidOnceAndRebuiltAtTheNextStart) {
  // Large enough that one repaint per record would far exceed the paint bound below.
  constexpr int kEntries = 30000;
  {
    // The index is removed first, so the 30000 appends do not update it and the reindex has to
    // build it.
    std::filesystem::remove(dir_ / "entradas.cdx");
    WorkAreas wa;
    ASSERT_TRUE(wa.use(dir_ / "entradas"));
    for (int i = 0; i < kEntries; ++i) {
      wa.cur().appendBlank();
      // There are 500 articles and 2000 days, each repeated.
      wa.cur().put("articulo", Value(i % 500 + 1));
      wa.cur().put("fecha", Value(Date::fromYmd(2020, 1, 1).addDays(i % 2000)));
      wa.cur().put("cantidad", Value(1));
    }
  }
  DataFolderLock lock;  // as the running program holds it
  // The lock must be acquired here, and it is released only after the areas are closed.
  ASSERT_EQ(lock.acquire(dir_.path()), DataFolderLock::Result::Acquired);

  struct PaintCounter : QObject {
    int paints = 0;
    // Counts paint events on any progress bar in the application and lets every event through.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && qobject_cast<QProgressBar*>(o)) ++paints;
      return false;
    }
  } counter;
  qApp->installEventFilter(&counter);
  // The user presses Cancel on the first meter (ENT01) as soon as it shows
  // progress, then answers the box that follows the reindex.
  int shownAtCancel = -1;
  QStringList said;
  QTimer user;
  // A 1 ms timer plays the user while the reindex runs its modal meters.
  user.setInterval(1);
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    // Message boxes are read and answered with Return.
    if (qobject_cast<QMessageBox*>(w)) {
      said << test::messageText(w);
      QTest::keyClick(w, Qt::Key_Return);
      return;
    }
    auto* bar = w->findChild<QProgressBar*>();
    // Cancel is pressed only once, and only after the first meter's bar has moved from 0.
    if (shownAtCancel >= 0 || !bar || bar->value() < 1) return;
    shownAtCancel = bar->value();
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->text() == "&Cancel") QTest::mouseClick(b, Qt::LeftButton);
  });
  user.start();
  choose('m', 'e');
  user.stop();
  qApp->removeEventFilter(&counter);

  // About a hundred steps per meter with a real table, not one per record.
  EXPECT_LE(counter.paints, 400);
  ASSERT_GE(shownAtCancel, 1);
  // One message follows the run, naming only ENTRADAS.CDX as incomplete.
  ASSERT_EQ(said.size(), 1);
  EXPECT_EQ(said[0].toStdString(), incompleteIndexText({"ENTRADAS.CDX"}));
  // Counts the entries records reachable through `order`.
  auto keys = [&](int order) {
    WorkAreas wa;
    EXPECT_TRUE(wa.use(dir_ / "entradas"));
    wa.cur().setOrder(order);
    int n = 0;
    for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) ++n;
    return n;
  };
  // The build ended where Cancel was pressed, long before the table's end.
  const int cut = keys(1);
  EXPECT_GT(cut, 0);
  // Fewer than half the records made it into the cancelled order.
  EXPECT_LT(cut, kEntries / 2);
  EXPECT_EQ(keys(2), kEntries);  // the next meter ran in full

  // The run ends cleanly; the next start rebuilds the incomplete file.
  workAreas().closeAll();
  lock.release();
  // Once the areas are closed and the lock is released, the incomplete index file no longer
  // exists.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "entradas.cdx"));
  test::RecordingRunner meters;
  StartupUi ui;
  ui.meters = &meters;
  WorkAreas wa;
  // checkData at startup builds the missing index again: six meter texts are recorded, and order 1
  // reaches all 30000 records.
  checkData(wa, dir_.path(), ui, Date::today());
  EXPECT_EQ(meters.texts.size(), 6u);
  EXPECT_EQ(keys(1), kEntries);
}

}  // namespace
}  // namespace zol
