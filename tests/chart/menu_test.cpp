// The right-click option menu, opened with a real right click on a shown
// chart: texts per language, check marks, entries per chart type, disabled
// entries, toggles that repaint, and the print and copy entries.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "chart_support.h"
#include "test_support.h"
#include "ui/ui_test_support.h"

namespace zol::test {
namespace {

// One menu action as seen: its text with & markers, its check and enabled state, and its submenu's
// entries; the defaulted == compares all four.
struct Entry {
  QString text;
  bool checked = false;
  bool enabled = true;
  std::vector<Entry> sub;
  bool operator==(const Entry&) const = default;
};

// Walks the actions in order, skips separators and recurses into submenus, so indexes into the
// result count real entries only.
std::vector<Entry> entriesOf(QMenu* m) {
  std::vector<Entry> out;
  for (QAction* a : m->actions()) {
    if (a->isSeparator()) continue;
    Entry e{a->text(), a->isChecked(), a->isEnabled(), {}};
    if (a->menu()) e.sub = entriesOf(a->menu());
    out.push_back(e);
  }
  return out;
}

// Follows a path of exact texts, & markers included, split on "/". If two actions share a text,
// the last one wins. Returns null when a step is missing or a step before the last has no submenu.
QAction* find(QMenu* m, const QString& path) {
  QMenu* at = m;
  const QStringList parts = path.split('/');
  for (int i = 0; i < parts.size(); ++i) {
    QAction* hit = nullptr;
    for (QAction* a : at->actions())
      if (a->text() == parts[i]) hit = a;
    if (!hit) return nullptr;
    if (i + 1 == parts.size()) return hit;
    at = hit->menu();
    if (!at) return nullptr;
  }
  return nullptr;
}

void show(TGraph& g) {
  // The size must leave room for the 40, 40 click point and for the floor point the repaint test
  // uses.
  g.resize(500, 360);
  g.show();
  // The window must be exposed before clicks reach it. A failing ASSERT here only returns from
  // this helper.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  QApplication::processEvents();
}

// Right-clicks the chart and runs `inside` on the menu while it is open (the
// menu's own loop blocks the click). False when no menu opened.
bool withMenu(TGraph& g, std::function<void(QMenu*)> inside) {
  bool ran = false;
  // The menu's own loop blocks mouseClick until the menu closes, so the timer, polling every 5 ms
  // from inside that loop, is the only way to act on the open menu.
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&ran, timer, inside] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Ticks before the popup is visible do nothing.
    if (!m || !m->isVisible()) return;
    // Stopping first makes inside run once, even if it spins the event loop.
    timer->stop();
    ran = true;
    inside(m);
    // Closing ends the menu's loop so the click returns.
    if (m->isVisible()) m->close();
  });
  timer->start();
  QTest::mouseClick(&g, Qt::RightButton, {}, QPoint(40, 40));
  // A chart that opens no menu gets 30 ms before the answer is false.
  QTest::qWait(30);
  timer->stop();
  delete timer;
  return ran;
}

// Chooses the entry at `path` ("&Ver/&3D") the way a click does: the menu
// goes, then the entry acts.
bool choose(TGraph& g, const QString& path) {
  bool found = false;
  const bool opened = withMenu(g, [&](QMenu* m) {
    QAction* a = find(m, path);
    found = a && a->isEnabled();
    // The menu closes before the action fires, as a real click would do. A disabled entry counts
    // as not found.
    m->close();
    if (found) a->trigger();
  });
  return opened && found;
}

template <class F>
bool waitFor(F condition) {
  // Polls up to 200 times at 10 ms, about two seconds, and then returns the condition's last
  // value.
  for (int i = 0; i < 200 && !condition(); ++i) QTest::qWait(10);
  return condition();
}

std::vector<Entry> marks(std::initializer_list<std::pair<const char*, bool>> items) {
  std::vector<Entry> out;
  // Every entry built here is expected to be enabled, with no submenu.
  for (const auto& [text, on] : items) out.push_back({QString::fromUtf8(text), on, true, {}});
  return out;
}

TEST(ChartMenu, TextsAndCheckMarksPerLanguage) {
  struct Case {
    int language;
    void (*set)(TGraph&);
    std::vector<Entry> expected;
  };
  const Case cases[] = {
      {1, [](TGraph&) {},
       {{"&View", false, true,
         marks({{"&3D", false}, {"&Titles", true}, {"&X Values", true}, {"&Y Labels", true},
                {"&Legends", true}, {"&Values", false}, {"X &Grid", true}, {"Y G&rid", true},
                {"&Bar border", false}, {"&Degrade", false}})},
        {"Graph &Type", false, true, marks({{"&Bar", true}, {"&Line", false}, {"&Point", false}, {"P&ie", false}})},
        {"&Print", false, true, {}},
        {"&Copy to Clipboard", false, true, {}}}},
      {2,
       [](TGraph& g) {
         // The second case flips most settings so that every check mark changes.
         g.nType = 2;
         g.l3D = g.lViewVal = g.lBorders = g.lDegrade = true;
         g.lTitle = g.lxGrid = g.lyVal = false;
       },
       {{"&Ver", false, true,
         marks({{"&3D", true}, {"&Títulos", false}, {"Valores en &X", true}, {"Etiquetas en &Y", false},
                {"&Leyendas", true}, {"&Valores", true}, {"&Rejilla en X", false}, {"Re&jilla en Y", true},
                {"&Bordes", true}, {"&Degradado", true}})},
        {"Gráfica &tipo", false, true,
         marks({{"&Barras", false}, {"&Líneas", true}, {"&Puntos", false}, {"P&ie", false}})},
        {"Impresion", false, true, {}},
        {"&Copiar al Portapapeles", false, true, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    TGraph g;
    // Without lPopUp, a right click opens nothing.
    g.lPopUp = true;
    g.nLanguage = c.language;
    g.AddSerie({1, 2, 3}, "a", kSerie1);
    c.set(g);
    show(g);
    std::vector<Entry> got;
    ASSERT_TRUE(withMenu(g, [&](QMenu* m) { got = entriesOf(m); }));
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text);
      ASSERT_EQ(got[i].sub.size(), c.expected[i].sub.size()) << got[i].text.toStdString();
      for (size_t j = 0; j < got[i].sub.size(); ++j) {
        EXPECT_EQ(got[i].sub[j].text, c.expected[i].sub[j].text);
        EXPECT_EQ(got[i].sub[j].checked, c.expected[i].sub[j].checked) << got[i].sub[j].text.toStdString();
        // With three categories, every View and Type entry should be enabled.
        EXPECT_TRUE(got[i].sub[j].enabled) << got[i].sub[j].text.toStdString();
      }
    }
  }
}

TEST(ChartMenu, ViewEntriesDependOnTheChartType) {
  struct Case {
    int type;
    std::vector<const char*> view;
  };
  const Case cases[] = {
      {1, {"&3D", "&Títulos", "Valores en &X", "Etiquetas en &Y", "&Leyendas", "&Valores", "&Rejilla en X",
           "Re&jilla en Y", "&Bordes", "&Degradado"}},
      {3, {"&3D", "&Títulos", "Valores en &X", "Etiquetas en &Y", "&Leyendas", "&Valores", "&Rejilla en X",
           "Re&jilla en Y"}},
      {4, {"&3D", "&Títulos", "&Leyendas", "&Valores", "&Bordes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TGraph g;
    g.lPopUp = true;
    g.nType = c.type;
    g.aYVals = {"a", "b"};
    g.AddSerie({1, 2}, "a", kSerie1);
    show(g);
    std::vector<QString> got;
    ASSERT_TRUE(withMenu(g, [&](QMenu* m) {
      const std::vector<Entry> top = entriesOf(m);
      // top[0] is the View submenu.
      for (const Entry& e : top[0].sub) got.push_back(e.text);
    }));
    std::vector<QString> expected;
    for (const char* t : c.view) expected.push_back(QString::fromUtf8(t));
    EXPECT_EQ(got, expected);
  }
}

TEST(ChartMenu, OneCategoryDisablesLinesAndPoints) {
  for (int categories : {1, 2}) {
    SCOPED_TRACE(categories);
    TGraph g;
    g.lPopUp = true;
    g.AddSerie(std::vector<double>(static_cast<size_t>(categories), 4.0), "a", kSerie1);
    show(g);
    std::vector<Entry> types;
    // Index 1 is the chart type submenu: Bars, Lines, Points, Pie.
    ASSERT_TRUE(withMenu(g, [&](QMenu* m) { types = entriesOf(m)[1].sub; }));
    ASSERT_EQ(types.size(), 4u);
    EXPECT_TRUE(types[0].enabled);
    EXPECT_EQ(types[1].enabled, categories > 1) << "lines";
    EXPECT_EQ(types[2].enabled, categories > 1) << "points";
    EXPECT_TRUE(types[3].enabled);
  }
}

TEST(ChartMenu, OnlyWithPopUpAndOnlyTheOfferedParts) {
  TGraph g;
  g.AddSerie({1, 2}, "a", kSerie1);
  show(g);
  EXPECT_FALSE(withMenu(g, [](QMenu*) {})) << "lPopUp off: a right click opens nothing";
  g.lPopUp = true;
  // With lSelView and lSelBack off, the menu keeps only the type submenu and the copy entry.
  g.lSelView = false;
  g.lSelBack = false;
  std::vector<Entry> got;
  ASSERT_TRUE(withMenu(g, [&](QMenu* m) { got = entriesOf(m); }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "Gráfica &tipo");
  EXPECT_EQ(got[1].text, "&Copiar al Portapapeles");
}

TEST(ChartMenu, EveryChoiceChangesTheChartAndRepaintsIt) {
  TGraph g;
  g.lPopUp = true;
  g.nClrBack = RGB(250, 240, 200);
  g.aYVals = {"a", "b"};
  g.AddSerie({10, 20}, "a", kSerie1);
  show(g);
  // image() stays null until the first paint.
  ASSERT_TRUE(waitFor([&] { return !g.image().isNull(); }));
  const TGraph::Frame f = g.frame(g.size());
  const Colour silver = RGB(192, 192, 192);
  // Twenty pixels in from the right, three rows above the bottom, lies on the 3D floor only when
  // l3D is on.
  const QPoint floor(f.right - 20, f.bottom - 3);
  EXPECT_FALSE(is(g.image(), floor.x(), floor.y(), silver));
  ASSERT_TRUE(choose(g, "&Ver/&3D"));
  EXPECT_TRUE(g.l3D);
  EXPECT_TRUE(waitFor([&] { return is(g.image(), floor.x(), floor.y(), silver); })) << "repainted with the floor";

  // Each choice toggles its setting, so choosing it twice gives back lxGrid.
  ASSERT_TRUE(choose(g, "&Ver/&Rejilla en X"));
  EXPECT_FALSE(g.lxGrid);
  ASSERT_TRUE(choose(g, "&Ver/&Rejilla en X"));
  EXPECT_TRUE(g.lxGrid);

  ASSERT_TRUE(choose(g, "Gráfica &tipo/P&ie"));
  EXPECT_EQ(g.nType, 4);
  // A pie draws no plot fill, so nClrBack disappears and the palette's first colour appears.
  EXPECT_TRUE(waitFor([&] { return countOf(g.image(), g.image().rect(), g.nClrBack) == 0; })) << "no plot fill";
  EXPECT_TRUE(waitFor([&] {
    return countOf(g.image(), g.image().rect(), TGraph::piePalette()[0]) > 0;
  }));
}

TEST(ChartMenu, PrintEntrySaysSoSavesThePictureThenCallsTheHook) {
  TempDir dir;
  // Printing writes TGraph.Bmp into the current folder, so the folder is switched to the temporary
  // one and restored afterwards.
  const auto keep = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  TGraph g;
  g.lPopUp = true;
  g.AddSerie({10, 20}, "a", kSerie1);
  show(g);
  QString said;
  bool fileBeforeMessage = true, fileAtHook = false;
  int hooks = 0;
  g.onPrint = [&] {
    ++hooks;
    fileAtHook = std::filesystem::exists(dir / "TGraph.Bmp");
  };
  // The entry first shows a message; at that point the file must not exist yet.
  answerNextModal([&](QWidget* box) {
    said = messageText(box);
    fileBeforeMessage = std::filesystem::exists(dir / "TGraph.Bmp");
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_TRUE(choose(g, "Impresion"));
  std::filesystem::current_path(keep);
  EXPECT_EQ(said, "nOpt=1 Impresion");
  EXPECT_FALSE(fileBeforeMessage);
  EXPECT_EQ(hooks, 1);
  EXPECT_TRUE(fileAtHook) << "the picture is on disk when the screen prints it";
}

TEST(ChartMenu, CopyEntrySaysSoThenCopies) {
  TGraph g;
  g.lPopUp = true;
  g.AddSerie({10, 20}, "a", kSerie1);
  show(g);
  QGuiApplication::clipboard()->clear();
  QStringList said;
  answerNextModal([&](QWidget* box) {
    said << messageText(box);
    // The nested handler answers the box that follows the first one, which is the clipboard
    // confirmation.
    answerNextModal([&](QWidget* next) {
      said << messageText(next);
      QTest::keyClick(next, Qt::Key_Return);
    }, box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_TRUE(choose(g, "&Copiar al Portapapeles"));
  // The boxes may come after choose returns, so the test waits for both.
  EXPECT_TRUE(waitFor([&] { return said.size() == 2; }));
  EXPECT_EQ(said, (QStringList{"nOpt=3 Clipboard", "La imagen ha sido enviada al portapapeles."}));
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
}

}  // namespace
}  // namespace zol::test
