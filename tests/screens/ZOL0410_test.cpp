// The article screen driven as a user drives it: the list, the add and
// change dialogs, deleting with the article's movements, the searches, and
// what the grid draws.
#include <QPlainTextEdit>
#include <filesystem>

#include "core/launcher.h"
#include "screen_test_support.h"
#include "screens/ZOL0410.h"
#include "screens/screen_support.h"

namespace zol {
namespace {

using test::expectMessage;
using test::gridOf;
using test::onDialog;
using test::press;
using test::shown;
using test::tab;
using test::type;

// Fixture for the article screen: run() drives ZOL0410 through its list dialog, while articles()
// and currentName() read the articles work area's current record so a test can see where the
// screen left the cursor.
class ArticleScreen : public test::ScreenTest {
 protected:
  // Runs the screen; `steps` works on the list dialog, which is closed with
  // "Salir" afterwards when still open.
  void run(std::function<void(TDialog&)> steps) {
    // Set only inside the handler, so a list dialog that never opens fails the test instead of
    // letting the steps silently not run.
    bool ran = false;
    // The handler is registered before ZOL0410() is called because the list dialog opens from
    // inside that call.
    onDialog("ZOL0410BRW", [&](TDialog& list) {
      ran = true;
      steps(list);
      // Button 187 ("Salir") closes the list when the steps left it open, so ZOL0410() can return;
      // steps that already closed it are left alone.
      if (list.isVisible()) press(list, 187);
    });
    ZOL0410();
    EXPECT_TRUE(ran) << "the list dialog never opened";
  }
  WorkArea& articles() { return workAreas().area(Area::Articles); }
  // The name field comes back padded, so it is trimmed before being compared with plain names such
  // as "BROCA".
  std::string currentName() { return trimmed(articles().get("nombre").text()); }
};

// ---- code proposal ---------------------------------------------------------

TEST_F(ArticleScreen, ProposedCodeSkipsTheReservedRange) {
  // Each case gives the codes already in the table and the expected proposal: an empty table gives
  // 1, {5, 123, 50} gives 124, and with {500, 900001, 900007} codes above 900000 are passed over,
  // so 500 + 1 = 501.
  struct Case {
    std::vector<int> codes;
    double proposal;
  } cases[] = {
      {{}, 1},
      {{5, 123, 50}, 124},
      {{500, 900001, 900007}, 501},
      {{10, 900000}, 900001},  // 900000 itself is not above the limit
      {{900005, 900003, 900010}, 900004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.codes));
    // A fresh WorkAreas on the articles table, zapped per case, so no case sees another's records.
    WorkAreas wa;
    ASSERT_TRUE(wa.use(WPATH + Tables::Articles));
    WorkArea& a = wa.cur();
    ASSERT_TRUE(a.zap());
    for (int code : c.codes) {
      a.appendBlank();
      a.put("articulo", Value(code));
    }
    // The area is left in order 2 on a known record so the test can check that the proposal
    // restores that record and leaves order 1 selected.
    a.setOrder(2);
    a.goTop();
    const uint32_t before = a.recNo();
    EXPECT_EQ(proposedArticleCode(a), c.proposal);
    EXPECT_EQ(a.recNo(), before) << "the proposal must come back to the record it left";
    EXPECT_EQ(a.order(), 1);
  }
}

// With codes 123 and reserved 900001, field 101 of the add dialog shows 124; button 106 cancels,
// so neither table may grow.
TEST_F(ArticleScreen, AddDialogOffersTheProposedCode) {
  addArticle(123, "MARTILLO", 1);
  addArticle(900001, "RESERVADO", 1);
  run([&](TDialog& list) {
    onDialog("ZOL0410ALT", [&](TDialog& add) {
      EXPECT_EQ(shown(add, 101).trimmed(), "124");
      press(add, 106);
    });
    press(list, 182);
  });
  EXPECT_EQ(rows(Tables::Articles).size(), 2u);
  EXPECT_TRUE(rows(Tables::Entries).empty()) << "a cancelled add writes nothing";
}

// ---- adding ---------------------------------------------------------------

TEST_F(ArticleScreen, AddingRecordsTheOpeningStockAsAnEntry) {
  // Stock texts typed into field 108 and the quantity expected back; "0" checks that an entry is
  // still written for zero stock.
  struct Case {
    const char* stock;
    double quantity;
  } cases[] = {{"12.50", 12.5}, {"0", 0}};
  addArticle(7, "CLAVO", 3);
  // The first proposal after existing code 7 is 8, and each successful add takes the next code, so
  // code is incremented per pass.
  int code = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    run([&](TDialog& list) {
      onDialog("ZOL0410ALT", [&](TDialog& add) {
        // Field 102 is the name, 105 the price checked as "precio", 110 the one checked as
        // "preciov", and 108 the opening stock; 104 accepts.
        type(add, 102, "TORNILLO");
        type(add, 105, "2.00");
        type(add, 110, "3.10");
        type(add, 108, c.stock);
        press(add, 104);
      });
      press(list, 182);
    });
    EXPECT_EQ(article(code, "stock").number(), c.quantity) << "the stock is the quantity, not the amount";
    EXPECT_EQ(article(code, "precio").number(), 2.0);
    EXPECT_EQ(article(code, "preciov").number(), 3.1);
    EXPECT_EQ(trimmed(article(code, "nombre").text()), "TORNILLO");
    auto entries = rows(Tables::Entries);
    // One entry per added article: code − 7 is 1 on the first pass and 2 on the second.
    ASSERT_EQ(entries.size(), static_cast<size_t>(code - 7));
    const auto& e = entries.back();  // fecha articulo cantidad pre_uni importe texto marca
    EXPECT_EQ(e[0].date(), Date::today());
    EXPECT_EQ(e[1].number(), code);
    EXPECT_EQ(e[2].number(), c.quantity);
    EXPECT_EQ(e[3].number(), 2.0);
    // The amount is quantity times the price 2.00, e.g. 12.5 × 2 = 25.
    EXPECT_EQ(e[4].number(), c.quantity * 2.0);
    EXPECT_EQ(trimmed(e[5].text()), "STOCK INICIAL");
    ++code;
  }
  // Adding articles leaves the earlier article's stock of 3 untouched.
  EXPECT_EQ(article(7, "stock").number(), 3.0);
}

// An existing code raises a message and keeps the focus on field 101; code 0 keeps it too; a free
// code lets the focus move on.
TEST_F(ArticleScreen, ExistingOrZeroCodeCannotBeLeft) {
  addArticle(5, "CLAVO", 3);
  std::shared_ptr<test::SeenMessage> seen;
  run([&](TDialog& list) {
    onDialog("ZOL0410ALT", [&](TDialog& add) {
      QLineEdit* code = test::field(add, 101);
      // Armed before typing, so the box raised when field 101 is left is captured.
      seen = expectMessage();
      type(add, 101, "5");
      EXPECT_TRUE(seen->seen);
      EXPECT_EQ(seen->title, "Atención");
      EXPECT_EQ(seen->text, "Artículo Existente");
      EXPECT_EQ(add.focusWidget(), code) << "an existing code keeps the focus";
      type(add, 101, "0");
      EXPECT_EQ(add.focusWidget(), code) << "code 0 keeps the focus";
      type(add, 101, "6");
      EXPECT_NE(add.focusWidget(), code);
      type(add, 102, "CLAVO GRANDE");
      press(add, 104);
    });
    press(list, 182);
  });
  EXPECT_EQ(trimmed(article(6, "nombre").text()), "CLAVO GRANDE");
  EXPECT_EQ(trimmed(article(5, "nombre").text()), "CLAVO");
  EXPECT_EQ(rows(Tables::Articles).size(), 2u);
}

// Price 100000 times stock 20 gives 2,000,000, too wide for the entry's amount, so accepting is
// refused and the dialog stays; stock 2 gives 200000, which fits.
TEST_F(ArticleScreen, OpeningAmountTooWideForTheEntryIsRefused) {
  std::shared_ptr<test::SeenMessage> seen;
  run([&](TDialog& list) {
    onDialog("ZOL0410ALT", [&](TDialog& add) {
      type(add, 102, "CAMION");
      type(add, 105, "100000");
      type(add, 108, "20");
      seen = expectMessage();
      press(add, 104);
      EXPECT_TRUE(seen->seen);
      EXPECT_TRUE(add.isVisible()) << "the dialog stays open to be corrected";
      type(add, 108, "2");
      press(add, 104);
    });
    press(list, 182);
  });
  auto entries = rows(Tables::Entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0][4].number(), 200000.0);
  // The table started empty, so the proposed and accepted code is 1.
  EXPECT_EQ(article(1, "stock").number(), 2.0);
}

// ---- changing ---------------------------------------------------------------

TEST_F(ArticleScreen, ChangingCorrectsTheStockWithoutAMovement) {
  // Stock goes from 10 to 7 through the change dialog; the fourth argument to addArticle is
  // checked back as "precio", and the correction writes no entry or exit.
  addArticle(10, "TALADRO", 10, 50, 80);
  run([&](TDialog& list) {
    onDialog("ZOL0410MOD", [&](TDialog& mod) {
      EXPECT_TRUE(test::field(mod, 101)->isReadOnly());
      EXPECT_EQ(shown(mod, 108).trimmed(), "10.00");
      type(mod, 108, "7");
      press(mod, 104);
    });
    press(list, 183);
  });
  EXPECT_EQ(article(10, "stock").number(), 7.0);
  EXPECT_EQ(article(10, "precio").number(), 50.0);
  EXPECT_TRUE(rows(Tables::Entries).empty());
  EXPECT_TRUE(rows(Tables::Exits).empty());
}

TEST_F(ArticleScreen, NotesAreKeptAndShorterNotesReuseTheirSpace) {
  addArticle(10, "TALADRO", 10);
  const std::string fpt = WPATH + "maeart.fpt";
  // Each call opens the change dialog, replaces the whole text of field 107 by typing, and
  // accepts.
  auto writeNotes = [&](const QString& text) {
    run([&](TDialog& list) {
      onDialog("ZOL0410MOD", [&](TDialog& mod) {
        auto* notes = qobject_cast<QPlainTextEdit*>(mod.findItem(107));
        ASSERT_NE(notes, nullptr);
        notes->setFocus();
        notes->selectAll();
        QTest::keyClicks(notes, text);
        press(mod, 104);
      });
      press(list, 183);
    });
  };
  const QString longText = QString("Proveedor: ferreteria central. ").repeated(12);
  writeNotes(longText);
  const std::string stored = article(10, "notas").text();
  std::string flat = stored;
  // Removing every CRLF must give back exactly the typed text.
  for (size_t p; (p = flat.find("\r\n")) != std::string::npos;) flat.erase(p, 2);
  EXPECT_EQ(flat, longText.toStdString()) << "wrapping adds line breaks, never loses text";
  EXPECT_NE(stored.find("\r\n"), std::string::npos) << "the lines as shown are stored with hard breaks";
  // A new note never goes where the record on disk still points, so the first
  // shorter note lands at the end and the long note's run is freed after it.
  writeNotes("Corto");
  EXPECT_EQ(article(10, "notas").text(), "Corto");
  // Size after the first short note, which went to the end of the file.
  const auto sizeAfterShort = std::filesystem::file_size(fpt);
  writeNotes("Otro corto");
  EXPECT_EQ(article(10, "notas").text(), "Otro corto");
  // The second short note fits in the freed blocks, so the file does not grow.
  EXPECT_EQ(std::filesystem::file_size(fpt), sizeAfterShort) << "the next note reuses the freed blocks";
}

// ---- deleting ---------------------------------------------------------------

TEST_F(ArticleScreen, DeletingTakesTheMovementsWithIt) {
  // Article 1 has three entries and two exits, article 2 one of each: four entries and three exits
  // in all.
  addArticle(1, "ALICATE", 5);
  addArticle(2, "BROCA", 5);
  for (int d = 1; d <= 3; ++d) addMovement(Tables::Entries, Date::fromYmd(2026, 3, d), 1, d);
  for (int d = 1; d <= 2; ++d) addMovement(Tables::Exits, Date::fromYmd(2026, 4, d), 1, d);
  addMovement(Tables::Entries, Date::fromYmd(2026, 3, 2), 2, 9);
  addMovement(Tables::Exits, Date::fromYmd(2026, 4, 9), 2, 4);

  // Three passes in this order: Cancel on the first box (102), then confirm (101) and answer No,
  // then confirm and answer Yes; only the last may delete, so the first two must leave every count
  // as it was.
  enum class Answer { CancelFirst, NoSecond, Yes };
  for (Answer answer : {Answer::CancelFirst, Answer::NoSecond, Answer::Yes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    std::shared_ptr<test::SeenMessage> seen;
    run([&](TDialog& list) {
      // Nothing is deleted before the last pass, so ALICATE is first by name in each pass.
      EXPECT_EQ(currentName(), "ALICATE");  // name order, first record
      onDialog("BORRAR2", [&](TDialog& confirm) {
        if (answer == Answer::CancelFirst) {
          press(confirm, 102);
          return;
        }
        seen = expectMessage(answer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
        press(confirm, 101);
      });
      press(list, 184);
    });
    if (answer != Answer::CancelFirst) {
      ASSERT_TRUE(seen && seen->seen);
      EXPECT_EQ(seen->title, "ATENCION...");
      EXPECT_EQ(seen->text, "Se Borrarán También Todos los Movimientos de Entradas y Salidas. Continúa ?");
    }
    if (answer != Answer::Yes) {
      EXPECT_EQ(rows(Tables::Articles).size(), 2u);
      EXPECT_EQ(rows(Tables::Entries).size(), 4u);
      EXPECT_EQ(rows(Tables::Exits).size(), 3u);
    }
  }
  // After Yes only BROCA remains, with its one entry and one exit; looking up code 1 gives a nil
  // name.
  ASSERT_EQ(rows(Tables::Articles).size(), 1u);
  EXPECT_TRUE(article(1, "nombre").isNil());
  auto entries = rows(Tables::Entries), exits = rows(Tables::Exits);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(entries[0][1].number(), 2);
  EXPECT_EQ(exits[0][1].number(), 2);
}

// On an empty list, change (183) and delete (184) open nothing; the list stays the active modal
// widget.
TEST_F(ArticleScreen, ChangeAndDeleteOnAnEmptyListDoNothing) {
  run([&](TDialog& list) {
    press(list, 183);
    press(list, 184);
    EXPECT_EQ(QApplication::activeModalWidget(), &list) << "no dialog opened";
  });
  EXPECT_TRUE(rows(Tables::Articles).empty());
}

// ---- searching --------------------------------------------------------------

class ArticleSearch : public ArticleScreen {
 protected:
  // Inserted out of order so that name order and code order start on different records: ALICATE by
  // name, code 10 by code.
  void SetUp() override {
    ArticleScreen::SetUp();
    addArticle(30, "MARTILLO", 1);
    addArticle(10, "ALICATE", 1);
    addArticle(20, "AMOLADORA", 1);
    addArticle(40, "BROCA", 1);
  }
};

// Each key first tries the text plus the key twice, then the text plus the key once, as the step
// notes trace; the area stays in name order.
TEST_F(ArticleSearch, TypedNameSearchFollowsTheKeyRule) {
  run([&](TDialog& list) {
    QLineEdit* search = test::field(list, 102);
    search->setFocus();
    struct Step {
      int key;
      const char* lands;
    } steps[] = {
        {Qt::Key_M, "MARTILLO"},    // "MM" finds nothing, "M" does
        {Qt::Key_A, "MARTILLO"},    // "MAA" no, "MA" yes
        {Qt::Key_Backspace, "MARTILLO"},  // "M" + chr(8) no, "M" yes
        {Qt::Key_Backspace, "ALICATE"},   // chr(8) no, "" is the first name
        {Qt::Key_A, "ALICATE"},     // "AA" no, "A"
        {Qt::Key_M, "AMOLADORA"},   // "AMM" no, "AM"
        {Qt::Key_Z, "MARTILLO"},    // "AMZZ" no, "AMZ" no: end of the table, shown as its last line
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.lands);
      QTest::keyClick(search, static_cast<Qt::Key>(s.key));
      EXPECT_EQ(articles().order(), 2);
      EXPECT_EQ(currentName(), s.lands);
    }
    // The field ends with the letters typed, "AMZ", even though that key found nothing.
    EXPECT_EQ(search->text().trimmed(), "AMZ");
  });
}

// "A" finds "AA BATERIA" through the doubled "AA" before "A" alone is tried.
TEST_F(ArticleSearch, DoubledLetterIsSoughtFirst) {
  addArticle(50, "AA BATERIA", 1);
  addArticle(60, "ABRAZADERA", 1);
  run([&](TDialog& list) {
    QLineEdit* search = test::field(list, 102);
    search->setFocus();
    QTest::keyClick(search, Qt::Key_A);
    EXPECT_EQ(currentName(), "AA BATERIA");
    QTest::keyClick(search, Qt::Key_B);  // "ABB" no, "AB"
    EXPECT_EQ(currentName(), "ABRAZADERA");
  });
}

TEST_F(ArticleSearch, DeleteAndAccentedCapitalsBuildTheKeyToo) {
  // The names are written as Windows-1252 bytes, as the table stores them.
  addArticle(50, "\xD1" "ANDU", 1);      // ÑANDU, Windows-1252
  addArticle(60, "\xD1\xD1" "O", 1);     // ÑÑO
  run([&](TDialog& list) {
    QLineEdit* search = test::field(list, 102);
    search->setFocus();
    test::typeKeys(search, QString::fromUtf8("ñ"));  // the field makes it a capital
    // Code 60 is "ÑÑO", the record the doubled capital reaches first.
    EXPECT_EQ(articles().get("articulo").number(), 60) << "Ñ is repeated as a capital: ÑÑ first";
    QTest::keyClick(search, Qt::Key_Home);
    // Home then Delete builds a key from an empty text, which ends on the first name.
    QTest::keyClick(search, Qt::Key_Delete);  // "" + "." no, "" is the first name
    EXPECT_EQ(currentName(), "ALICATE");
  });
}

// Code 5 is added but the proposal is 41, one above the highest code 40; after the cancel the list
// is in code order on code 5, and Down moves to code 10.
TEST_F(ArticleSearch, AddSwitchesToCodeOrderAndCancelGoesToTheFirstCode) {
  addArticle(5, "TALADRO", 1);
  run([&](TDialog& list) {
    EXPECT_EQ(currentName(), "ALICATE");
    onDialog("ZOL0410ALT", [&](TDialog& add) {
      EXPECT_EQ(shown(add, 101).trimmed(), "41");
      press(add, 106);
    });
    press(list, 182);
    EXPECT_EQ(articles().order(), 1);
    EXPECT_EQ(currentName(), "TALADRO");  // code 5, the first by code
    gridOf(list)->setFocus();
    QTest::keyClick(gridOf(list), Qt::Key_Down);
    EXPECT_EQ(currentName(), "ALICATE");  // code 10 follows in code order
  });
}

// Button 185 opens the choice dialog; option 100 or 110 opens the name or code search, whose
// handler is registered before the option is pressed, and 101 confirms the choice.
TEST_F(ArticleSearch, NameAndCodeSearches) {
  struct Case {
    int option;        // 100 by name, 110 by code
    const char* typed;
    const char* lands;
    int order;
  } cases[] = {
      {100, "AMO", "AMOLADORA", 2},
      {100, "ZZZ", "ALICATE", 2},  // nothing found: first record by name
      {110, "40", "BROCA", 1},
      {110, "99", "ALICATE", 1},   // nothing found: first record by code (10)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    run([&](TDialog& list) {
      onDialog("ZOL0410CO", [&](TDialog& choice) {
        onDialog(c.option == 100 ? "ZOL0410S1" : "ZOL0410S2", [&](TDialog& s) {
          type(s, 102, c.typed);
          press(s, 104);
        });
        press(choice, c.option);
        press(choice, 101);
      });
      press(list, 185);
      EXPECT_EQ(currentName(), c.lands);
      EXPECT_EQ(articles().order(), c.order);
    });
  }
}

// ---- what the grid shows ------------------------------------------------------

TEST_F(ArticleScreen, LightAndTextColourFollowTheStock) {
  // Stocks of 4, 0 and −2: positive, zero and negative.
  addArticle(1, "A CON STOCK", 4);
  addArticle(2, "B SIN STOCK", 0);
  addArticle(3, "C NEGATIVO", -2);
  run([&](TDialog& list) {
    TWBrowse* grid = gridOf(list);
    ASSERT_NE(grid, nullptr);
    grid->GoBottom();
    grid->GoTop();  // the cursor on line 1; lines 2 and 3 show their own colours
    grid->Refresh();
    const QImage img = grid->image();
    // A line's top is the header band plus one line pitch for each line above it.
    auto lineTop = [&](int line) { return grid->headerBand() + (line - 1) * grid->linePitch(); };
    auto has = [&](int line, int x0, int x1, auto pred) {
      for (int y = lineTop(line); y < lineTop(line) + grid->nLineHeight; ++y)
        for (int x = x0; x < x1; ++x)
          if (pred(img.pixelColor(x, y))) return true;
      return false;
    };
    auto greenish = [](QColor c) { return c.green() > 150 && c.red() < 90 && c.blue() < 110; };
    auto reddish = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    auto dark = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    // The stock cell starts after a 15-pixel light strip and four more widths: 15 + 65 + 325 + 70
    // + 70 = 545, and is checked over 70 pixels.
    const int stockX0 = 15 + 65 + 325 + 70 + 70;
    struct Line {
      int line;
      bool green;
    } lines[] = {{1, true}, {2, false}, {3, false}};
    for (const Line& l : lines) {
      SCOPED_TRACE(l.line);
      EXPECT_EQ(has(l.line, 0, 15, greenish), l.green);
      EXPECT_EQ(has(l.line, 0, 15, reddish), !l.green);
      if (l.line > 1) {
        EXPECT_TRUE(has(l.line, stockX0, stockX0 + 70, reddish)) << "red text";
        EXPECT_FALSE(has(l.line, stockX0, stockX0 + 70, dark));
      }
    }
    // Line 1 is selected on its first cell; its stock cell shows black text.
    EXPECT_TRUE(has(1, stockX0, stockX0 + 70, dark));
    EXPECT_FALSE(has(1, stockX0, stockX0 + 70, reddish));
  });
}

// After Down the current article is code 20, and leaving the screen stores its code and name in
// XART and XNOM_ART.
TEST_F(ArticleScreen, LeavingRemembersTheArticle) {
  addArticle(10, "ALICATE", 1);
  addArticle(20, "BROCA", 1);
  run([&](TDialog& list) {
    gridOf(list)->setFocus();
    QTest::keyClick(gridOf(list), Qt::Key_Down);
    EXPECT_EQ(currentName(), "BROCA");
  });
  EXPECT_EQ(XART, 20);
  EXPECT_EQ(trimmed(XNOM_ART), "BROCA");
  EXPECT_TRUE(workAreas().area(Area::Articles).isOpen()) << "the tables stay open";
}

// With recording on, button 172 in the change dialog must add a request to the launcher; 106 then
// cancels the dialog.
TEST_F(ArticleScreen, CalculatorBitmapStartsTheCalculator) {
  Launcher::instance().setRecording(true);
  addArticle(10, "ALICATE", 1);
  run([&](TDialog& list) {
    onDialog("ZOL0410MOD", [&](TDialog& mod) {
      press(mod, 172);
      press(mod, 106);
    });
    press(list, 183);
  });
  ASSERT_FALSE(Launcher::instance().requests().empty());
}

}  // namespace
}  // namespace zol
