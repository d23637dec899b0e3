/*
 * Runs the maintenance commands on the shared work areas and data path. The reindex reports any
 * cancelled tags in an alert. The purge asks for a cut-off date, asks for confirmation, purges
 * under a wait window and reports either completion or the table it could not open.
 */
#include "shell/maintenance.h"

#include "shell/error_handler.h"
#include "shell/globals.h"
#include "shell/meter_runner.h"
#include "store/ZOL2000.h"
#include "store/ZOL2200.h"
#include "store/data_tables.h"
#include "ui/dialog.h"
#include "ui/msg.h"

namespace zol {

// The message text changes in two places depending on heldElsewhere: the cause and the advice.
std::string purgeFailedText(const std::string& table, bool heldElsewhere) {
  return "No se pudo abrir " + shownFileName(table, ".dbf") +
         (heldElsewhere ? ": otro programa está usando el archivo." : ".") +
         "\nNo se depuró ningún movimiento; los archivos quedan como estaban.\n" +
         (heldElsewhere ? "Cierre el otro programa y vuelva a intentarlo." : "Vuelva a intentarlo más tarde.");
}

void ZOL2000() {
  MeterRunner meters;
  std::vector<std::string> cancelled;
  ZOL2000(workAreas(), WPATH, meters, &cancelled);
  SysRefresh();
  if (!cancelled.empty()) MsgAlert(QString::fromStdString(incompleteIndexText(cancelled)), "Atención");
}

void ZOL2200() {
  WorkAreas& wa = workAreas();
  wa.closeAll();
  Date cutoff;
  bool proceed = false;
  {
    TDialog dlg("ZOL2200", &OFONTBRW);
    dlg.colors(RGB(255, 255, 255), RGB(255, 0, 0));
    // Leaving the date empty is the quick way out.
    dlg.get(102, bind(cutoff), "99/99/9999").valid([&] {
      // An empty date ends the dialog at validation, which leaves proceed false.
      if (cutoff.isEmpty()) dlg.end();
      return true;
    });
    dlg.acceptButton(104, proceed);
    dlg.cancelButton(105, proceed);
    dlg.activate();
  }
  // An empty cut-off would still purge every undated movement; never on an
  // empty date, whatever closed the dialog.
  if (proceed && !cutoff.isEmpty() && MsgNoYes("Está Seguro de Continuar ?", "!!!")) {
    PurgeCounts done;
    // Cleared first, so sharedUseFailed afterwards reflects only this purge.
    clearSharedUseFailed();
    {
      WaitWindow wait("Depurando Archivos..", RGB(255, 0, 0), OFONTESP);
      CursorWait();
      SysRefresh();
      done = purgeMovements(wa, WPATH, cutoff);
      wait.close();
      CursorArrow();
    }
    if (done.unopened.empty())
      MsgInfo("Proceso Terminado");
    else
      MsgStop(QString::fromStdString(purgeFailedText(done.unopened, sharedUseFailed())), "Depuración");
  }
  // Work areas are closed again whether or not a purge ran.
  wa.closeAll();
}

}  // namespace zol
