#include "screens/listing.h"

#include <QApplication>
#include <QDir>
#include <QTime>
#include <cstring>

#include "core/date.h"
#include "core/launcher.h"
#include "core/numtext.h"
#include "shell/globals.h"
#include "ui/dialog.h"
#include "ui/msg.h"
#include "xls/TFileXLS.h"
#include "xls/xls_tables.h"

namespace zol {

ListingChoice askListingOutput(const char* templateName) {
  int option = 1;
  bool accepted = false, cancelled = false;
  TDialog dlg(templateName, &OFONTBRW);
  dlg.radMenu({112, 113}, option);
  dlg.acceptButton(107, accepted);
  dlg.cancelButton(108, cancelled);
  dlg.activate();
  if (!accepted) return ListingChoice::Cancel;
  return option == 2 ? ListingChoice::Sheet : ListingChoice::Report;
}

std::vector<RptLine> listingHeader() {
  return {RptLine(), RptLine("Fecha: " + QString::fromStdString(Date::today().toText())),
          RptLine("Hora.: " + QTime::currentTime().toString("hh:mm:ss"))};
}

RptLine pageFooter() {
  return RptLine(std::function<QString(const TReport&)>(
      [](const TReport& r) { return "Página: " + QString::fromStdString(str(r.nPage, 3)); }));
}

void writeListingSheet(const ListingSheet& sheet, const std::function<void(TFileXLS& xls, int amount)>& write) {
  const int amount = XLSFORMAT("#,##0.00");
  const std::string path = QDir::current().absoluteFilePath(sheet.file).toStdString();
  TFileXLS xls(path);
  WaitWindow wait("Generando Archivo " + sheet.file + "...", sheet.colour, OFONTESP);
  CursorWait();
  SysRefresh();
  write(xls, amount);
  const XlsResult result = xls.end();
  CursorArrow();
  if (!result.written) {
    wait.close();
    MsgAlert("No se pudo escribir el archivo " + sheet.file + ": " +
                 QString::fromLocal8Bit(std::strerror(result.osError)) +
                 ".\nCierre la planilla si está abierta en otro programa y vuelva a intentarlo.",
             "Planilla no generada");
    return;
  }
  if (result.dropped > 0) {
    wait.close();
    MsgAlert(QString("La planilla %1 admite hasta %2 filas: las que siguen no se escribieron.\n"
                     "Para verlas todas use el listado impreso.")
                 .arg(sheet.file)
                 .arg(TFileXLS::kMaxRows),
             "Planilla incompleta");
  }
  Launcher::instance().openDocument(path);
  SysRefresh();
}

}  // namespace zol
