// Message boxes, the meter and run boxes and the wait window, answered and
// pressed the way a user does.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/dialog.h"
#include "ui/event_pace.h"
#include "ui/msg.h"
#include "ui/progress.h"
#include "ui_test_support.h"

namespace zol {
namespace {

using test::answerNextModal;

// What a message box showed, captured just before it is answered.
struct Seen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // captions, in the box's order
};

// Shows a box through `show`, records it, and answers with `key`.
template <class F>
Seen answered(F show, Qt::Key key = Qt::Key_Return) {
  // The answer is registered before show() because show() blocks in the box's modal loop. The
  // callback runs on the next modal widget: it records the title, text, icon and button captions,
  // then presses `key`, which lets show() return. A failed ASSERT inside the lambda returns from
  // the lambda only.
  Seen seen;
  answerNextModal([&seen, key](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    QTest::keyClick(box, key);
  });
  show();
  return seen;
}

TEST(Msg, TitleComesFromTheSecondArgumentOnlyWhenThereAreExactlyTwo) {
  EXPECT_EQ(answered([] { MsgInfo("Proceso Terminado"); }).title, "Information");
  EXPECT_EQ(answered([] { MsgInfo("Fecha Inexistente", "!!!"); }).title, "!!!");
  // With three arguments the second is not taken as the title, so the kind's default title stays.
  EXPECT_EQ(answered([] { MsgInfo("uno", "dos", "tres"); }).title, "Information");
  EXPECT_EQ(answered([] { MsgAlert("x"); }).title, "Alert");
  EXPECT_EQ(answered([] { MsgAlert("Artículo Existente", "Atención"); }).title, QString::fromUtf8("Atención"));
  EXPECT_EQ(answered([] { MsgStop("x"); }).title, "Stop");
  EXPECT_EQ(answered([] { MsgYesNo("x"); }).title, "Select an option");
  EXPECT_EQ(answered([] { MsgNoYes("x", 1, 2); }).title, "Select an option");
}

TEST(Msg, IconsFollowTheKindOfBox) {
  EXPECT_EQ(answered([] { MsgInfo("x"); }).icon, QMessageBox::Information);
  EXPECT_EQ(answered([] { MsgAlert("x"); }).icon, QMessageBox::Warning);
  EXPECT_EQ(answered([] { MsgStop("x"); }).icon, QMessageBox::Critical);
  EXPECT_EQ(answered([] { MsgYesNo("x"); }).icon, QMessageBox::Question);
}

// The questions are Spanish, and so are the answers offered.
TEST(Msg, ButtonsSpeakSpanish) {
  EXPECT_EQ(answered([] { MsgInfo("x"); }).buttons, QStringList{"&Aceptar"});
  EXPECT_EQ(answered([] { MsgStop("x"); }).buttons, QStringList{"&Aceptar"});
  // Escape closes the Yes/No box. The captions are sorted so the check does not depend on the
  // order the box lays its buttons out.
  Seen q = answered([] { MsgYesNo("x"); }, Qt::Key_Escape);
  q.buttons.sort();
  EXPECT_EQ(q.buttons, (QStringList{"&No", "&Sí"}));
}

TEST(Msg, ValuesThatAreNotTextAreShownConverted) {
  // Numbers are shown rounded to whole units: 12.7 appears as "13", and -4 stays "-4". Logical
  // values appear as .T. and .F., nullptr and an empty Value as "nil", and dates as dd/mm/yyyy.
  EXPECT_EQ(answered([] { MsgInfo(12.7); }).text, "13");
  EXPECT_EQ(answered([] { MsgInfo(-4); }).text, "-4");
  EXPECT_EQ(answered([] { MsgInfo(true); }).text, ".T.");
  EXPECT_EQ(answered([] { MsgInfo(false); }).text, ".F.");
  EXPECT_EQ(answered([] { MsgInfo(nullptr); }).text, "nil");
  EXPECT_EQ(answered([] { MsgInfo(Value()); }).text, "nil");
  EXPECT_EQ(answered([] { MsgInfo(Date::fromYmd(2024, 2, 29)); }).text, "29/02/2024");
  // Table text is Windows-1252 bytes.
  EXPECT_EQ(answered([] { MsgInfo(Value(std::string("Pe\xF1" "a"))); }).text, QString::fromUtf8("Peña"));
  // A number as the second of two arguments is the title, converted too.
  EXPECT_EQ(answered([] { MsgInfo("x", 7); }).title, "7");
}

TEST(Msg, YesNoDefaultsDifferOnlyInTheDefaultButton) {
  bool r = false;
  // Return presses the default button, which is Yes for MsgYesNo (true) and No for MsgNoYes
  // (false). Escape gives false.
  answered([&] { r = MsgYesNo("Salida del Programa"); }, Qt::Key_Return);
  EXPECT_TRUE(r);
  answered([&] { r = MsgNoYes("Está Seguro de Continuar ?", "!!!"); }, Qt::Key_Return);
  EXPECT_FALSE(r);
  answered([&] { r = MsgYesNo("x"); }, Qt::Key_Escape);
  EXPECT_FALSE(r);
  // Clicking Yes on the No-default box answers Yes.
  answerNextModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A mouse click on Yes bypasses the default button, so MsgNoYes returns true.
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
  });
  EXPECT_TRUE(MsgNoYes("x"));
}

// Finds the meter's cancel button by its "&Cancel" caption; returns nullptr when no button has it.
QPushButton* cancelButtonOf(QWidget* box) {
  for (auto* b : box->findChildren<QPushButton*>())
    if (b->text() == "&Cancel") return b;
  return nullptr;
}

// Each step takes a while, as a record of a real job does; the click comes
// between percent steps and is seen within a few milliseconds.
TEST(MsgMeter, CancelMidwayStopsTheActionAtOnceAndIsReported) {
  // With a total of 100000 and set(1000 + i), the bar stays at 1 % for i = 0 to 999 (1999/100000
  // is still under 2 %). So no percent change repaints the dialog before i = 1000. The click
  // posted at i = 400 must be served by the meter's own event pacing, and `end` must turn true
  // well before step 1000.
  int reached = -1;
  QString title, text;
  const bool cancelled = MsgMeter(
      [&](TMeter& meter, TSay&, TDialog& dlg, bool& end, TButton&) {
        title = dlg.windowTitle();
        text = dlg.findChild<QLabel*>()->text();
        meter.setTotal(100000);
        for (int i = 0; i <= 2000 && !end; ++i) {
          if (i == 400)
            QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(cancelButtonOf(&dlg), Qt::LeftButton); });
          // At 50 µs per step, the 600 steps between the click and step 1000 take at least 30 ms,
          // which is the slack the bound on `reached` allows.
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          meter.set(1000 + i);  // the bar shows 1 % until step 1000
          reached = i;
        }
      },
      "ENTRADAS.CDX - (ENT01)", "Espere un Momento");
  EXPECT_TRUE(cancelled);
  EXPECT_GE(reached, 400);
  EXPECT_LT(reached, 1000) << "the click waited for the end of the job";
  EXPECT_EQ(title, "Espere un Momento");
  EXPECT_EQ(text, "ENTRADAS.CDX - (ENT01)");
}

// After a long run of fast steps the steps turn slow: events still run
// within a few milliseconds, not after the many steps the fast ones allowed.
TEST(EventPace, StepsThatTurnSlowStillLetEventsRunSoon) {
  // Two million immediate steps come first. Then each step sleeps 200 µs, and step() must report
  // within 100 ms that events are due, rather than after as many steps as the fast run allowed.
  EventPace pace;
  for (int i = 0; i < 2'000'000; ++i) pace.step();
  QElapsedTimer t;
  t.start();
  while (!pace.step()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  EXPECT_LT(t.elapsed(), 100);
}

// A zero total does not stop the action: all five set() calls run, `end` stays false, and
// percent() reads 0.
TEST(MsgMeter, TotalZeroRunsToTheEnd) {
  int steps = 0;
  int percent = -1;
  const bool cancelled = MsgMeter([&](TMeter& meter, TSay&, TDialog&, bool& end, TButton&) {
    meter.setTotal(0);
    for (int i = 1; i <= 5 && !end; ++i) {
      meter.set(i);
      ++steps;
    }
    percent = meter.percent();
  });
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(percent, 0);
}

TEST(MsgMeter, PositionsAreClampedAndShownAsPercent) {
  std::vector<double> positions;
  std::vector<int> shown;
  MsgMeter([&](TMeter& meter, TSay&, TDialog& dlg, bool&, TButton&) {
    // The meter starts with total 10 at position 0. After setTotal(200): -5 clamps to 0, and 1
    // shows 0 % (1/200 is 0.5 %). 50 shows 25 %, and 250 clamps to 200 and shows 100 %.
    auto* bar = dlg.findChild<QProgressBar*>();
    EXPECT_EQ(meter.total(), 10);
    EXPECT_EQ(meter.position(), 0);
    meter.setTotal(200);
    for (double p : {-5.0, 1.0, 50.0, 250.0}) {
      meter.set(p);
      positions.push_back(meter.position());
      shown.push_back(bar->value());
    }
  });
  EXPECT_EQ(positions, (std::vector<double>{0, 1, 50, 200}));
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 25, 100}));
}

TEST(MsgMeter, CannotBeClosedWhileTheActionRunsUnlessTheEndFlagIsSet) {
  std::vector<bool> visible;
  MsgMeter([&](TMeter& meter, TSay&, TDialog& dlg, bool& end, TButton&) {
    meter.setTotal(3);
    // While `end` is false, Escape and close() both leave the dialog visible. Once the action sets
    // `end`, close() hides it after the events are processed.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    meter.set(1);
    visible.push_back(dlg.isVisible());
    end = true;
    dlg.close();
    QApplication::processEvents();
    visible.push_back(dlg.isVisible());
  });
  EXPECT_EQ(visible, (std::vector<bool>{true, false}));
}

TEST(MsgMeter, ProgressSeamDrivesTheMeter) {
  double lastShown = -1;
  const bool cancelled = runWithMeter(
      [&](Progress& p) {
        p.setTotal(4);
        for (int i = 1; i <= 4 && !p.cancelled(); ++i) p.setPosition(i);
        auto* bar = QApplication::activeModalWidget()->findChild<QProgressBar*>();
        lastShown = bar->value();
      },
      "MAEART.CDX   - (ART01)", "Espere un Momento");
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(lastShown, 100);
}

TEST(MsgRun, ReturnsTheActionsResultAndSizesToTheText) {
  QSize untitled, titled;
  bool frameless = false;
  // MsgRun returns whatever Value the action returns, 42 here. Without a title its dialog has no
  // frame.
  const Value r = MsgRun("Procesando", {}, [&](TDialog& dlg) {
    untitled = dlg.size();
    frameless = dlg.windowFlags() & Qt::FramelessWindowHint;
    return Value(42);
  });
  EXPECT_EQ(r.number(), 42);
  EXPECT_TRUE(frameless);
  MsgRun("Procesando", "Un titulo bastante mas largo", [&](TDialog& dlg) {
    titled = dlg.size();
    EXPECT_EQ(dlg.windowTitle(), "Un titulo bastante mas largo");
    return Value();
  });
  EXPECT_GT(titled.width(), untitled.width());  // the longer title widens it
  EXPECT_GT(titled.height(), untitled.height());  // four rows against three
}

// The wait window is shown at once and is not modal. Its label "waitText" holds the given line in
// the given colour on white with a bold font. close() must delete the dialog and undo CursorWait.
TEST(WaitWindow, ShowsOneLineInItsColourOnWhiteUntilClosed) {
  TFont wait("Colibri", 14, true);
  WaitWindow w("Generando Archivo ZOL_ALF.XLS...", RGB(255, 0, 0), wait);
  TDialog* dlg = w.dialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(dlg->isModal());
  EXPECT_EQ(dlg->windowTitle(), "Aguarde Un Momento...");
  auto* label = dlg->findChild<QLabel*>("waitText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Generando Archivo ZOL_ALF.XLS...");
  EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(dlg->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(dlg->font().bold());
  CursorWait();
  EXPECT_TRUE(isCursorWait());
  QPointer<TDialog> gone = dlg;
  w.close();
  QApplication::processEvents();
  // The dialog's deletion is posted as a DeferredDelete event. Sending those events here lets the
  // QPointer turn null before it is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_FALSE(isCursorWait());
}

}  // namespace
}  // namespace zol
