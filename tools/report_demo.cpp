// A look at the print preview before any listing exists: a job of a few
// pages with texts in every alignment, boxes, lines, fills and a picture,
// shown in the modal preview with its menu.
//
//   zol_report_demo [pages] [landscape]
#include <QApplication>
#include <QDate>
#include <cstdlib>
#include <cstring>

#include "report/printer.h"
#include "ui/resources.h"

using namespace zol;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Resources::use("PREV32SP.DLL");
  Resources::use("ZOL0000.DLL");
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool landscape = argc > 2 && std::strcmp(argv[2], "landscape") == 0;

  auto job = TPrinter::New("Listado de prueba del Sistema Zolmar", false, true, {}, true);
  if (landscape) job->SetLandscape();
  const QFont title = job->font("Arial", 16, true);
  const QFont body = job->font("Arial", 10);
  const QFont narrow = job->font("Arial Narrow", 10);
  const int w = job->nHorzRes();
  const int line = job->nVertRes() / 65;
  for (int p = 1; p <= pages; ++p) {
    job->StartPage();
    job->Box(line, line, 5 * line, w - line, 3);
    job->Say(2 * line, w / 2, "LISTADO DE PRUEBA", &title, 0, {}, 1, 2);
    job->Say(2 * line, w - 2 * line, QString("Hoja %1").arg(p), &body, 0, {}, 1, 1);
    job->Say(3.5 * line, 2 * line, QDate::currentDate().toString("dd/MM/yyyy"), &body);
    job->SayBitmap(1.5 * line, 2 * line, "yes", 2 * line, 2 * line);
    const double cols[] = {2, 12, 60, 78, 90};
    for (int r = 0; r < 40; ++r) {
      const double y = (7 + r) * line;
      if (r % 2) job->FillRect(y, 2 * line, y + line, w - 2 * line, QColor(235, 240, 255));
      job->Say(y, cols[0] * w / 100, QString::number((p - 1) * 40 + r + 1).rightJustified(6), &body);
      job->Say(y, cols[1] * w / 100, QString("ARTÍCULO DE PRUEBA NÚMERO %1").arg(r + 1), &narrow);
      job->Say(y, cols[2] * w / 100, QString::number(r * 12.5, 'f', 2), &body, 15.0 * w / 100, {}, 1, 1);
      job->Say(y, cols[3] * w / 100, "centro", &body, 10.0 * w / 100, {}, 1, 2);
      job->Say(y, cols[4] * w / 100, "texto que no cabe en su columna", &body, 8.0 * w / 100);
    }
    job->Line(48 * line, 2 * line, 48 * line, w - 2 * line, 4);
    job->Say(49 * line, 2 * line, "Total", &title);
    job->EndPage();
  }
  job->Preview();  // modal: returns when the window closes
  return 0;
}
