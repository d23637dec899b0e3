#pragma once
// Helpers for the report tests: a recording printer backend installed for one
// test, and answering the next modal box.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "report/printer.h"
#include "report/recording_backend.h"

namespace zol::test {

// Installs a recording backend for the test's lifetime.
class WithRecordingPrinter : public ::testing::Test {
 protected:
  void SetUp() override { install({"Prueba", "Oficina HP LaserJet"}); }
  void TearDown() override {
    setPrinterBackend(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "preview") w->close();
    QApplication::processEvents();
  }
  RecordingBackend& install(QStringList printers) {
    auto b = std::make_unique<RecordingBackend>(std::move(printers));
    backend_ = b.get();
    setPrinterBackend(std::move(b));
    return *backend_;
  }
  RecordingBackend* backend_ = nullptr;
};

// Hands the next modal widget to `answer` (polls; gives up after ~10 s).
inline void onNextModal(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer(qApp);
  auto ticks = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer = std::move(answer)] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) {
      if (++*ticks > 2000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the expected modal box never opened";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    answer(w);
  });
  timer->start();
}

inline QString boxText(QWidget* w) {
  auto* box = qobject_cast<QMessageBox*>(w);
  return box ? box->text() : QString();
}

inline void closeBox(QWidget* w) {
  if (auto* box = qobject_cast<QMessageBox*>(w))
    box->done(QMessageBox::Ok);
  else
    w->close();
}

// A recording job of `pages` pages, each with its number as a big text.
inline std::shared_ptr<TPrinter> numberedJob(int pages, const QString& name = "Listado de prueba",
                                             bool landscape = false) {
  auto job = TPrinter::New(name, false, true);
  if (landscape) job->SetLandscape();
  const QFont big = job->font("Arial", 48, true);
  for (int i = 1; i <= pages; ++i) {
    job->StartPage();
    job->Box(200, 200, 800, 2000);
    job->Say(300, 300, QString("Hoja %1").arg(i), &big);
    job->Line(1000, 200, 1000, job->nHorzRes() - 200, 4);
    job->EndPage();
  }
  return job;
}

}  // namespace zol::test
