/*
 * Entry points of the entries register screen, which hand their grid to the matching member of
 * entriesRegister(), plus an article picker. ZOLFART opens a dialog that browses the article
 * master in its second order. Typing in the search box seeks the typed text through BUSCOB. A
 * double click, Enter or the accept button copies the highlighted article into the movement form
 * and closes the dialog. Afterwards the master is left selected in its first order, and ZOLFART
 * returns the chosen code, or the code it was given when nothing was chosen.
 */
#include "screens/ZOL1100.h"

#include "browse/wbrowse.h"
#include "screens/movement_register.h"
#include "screens/screen_support.h"
#include "shell/globals.h"
#include "ui/dialog.h"
#include "ui/picture.h"

namespace zol {

void ZOL1100() { entriesRegister().run(); }
void ZOL1100A(TWBrowse& grid) { entriesRegister().add(grid); }
void ZOL1100M(TWBrowse& grid) { entriesRegister().change(grid); }
void ZOL1100B(TWBrowse& grid) { entriesRegister().remove(grid); }
bool VART1100(double code) { return entriesRegister().checkArticle(code); }
void ZOL1100S(TWBrowse& grid) { entriesRegister().search(grid); }
void S1100CO1(TWBrowse& grid) { entriesRegister().dateSearch(grid); }
void S1100B1(TWBrowse& grid) { entriesRegister().dateStep(grid); }
void S1100CO3(TWBrowse& grid) { entriesRegister().articleSearch(grid); }
void S1100B3(TWBrowse& grid) { entriesRegister().articleStep(grid); }
void ZOL1100TOP(TWBrowse& grid) { entriesRegister().top(grid); }
void ZOL1100BOT(TWBrowse& grid) { entriesRegister().bottom(grid); }

// Seeks the text, trimmed, in the article area's current order. On a miss the area goes back to
// the record saved before the seek, so the grid keeps its place, and false is returned. On a hit
// the grid is refreshed to show the found record.
bool BUSCOB(const std::string& text, TWBrowse& grid) {
  WorkArea& a = workAreas().area(Area::Articles);
  const uint32_t recno = a.recNo();
  if (!a.seek(Value(trimmed(text)))) {
    a.goTo(recno);
    return false;
  }
  grid.Refresh();
  return true;
}

double ZOLFART(double code) {
  MovementForm& f = movementForm();
  std::string text(40, ' ');
  WorkAreas& wa = workAreas();
  wa.select(Area::Articles);
  WorkArea& a = wa.cur();
  // The picker browses and searches in order 2; order 1 is set back before returning.
  a.setOrder(2);
  a.goTop();

  // Set only by a real choice; cancelling or an empty master leaves it false, so the caller's code
  // comes back unchanged.
  bool chosen = false;
  TDialog dlg("ZOLFART", &OFONTBRW);
  TWBrowse& grid = *TWBrowse::redefine(dlg, 181, &a);
  grid.bLine = [&a] {
    // Names are stored as typed (Windows-1252), as the article list shows them.
    return Cells{numText(a.get("articulo").number(), 6, 0), Cell::text1252(a.get("nombre").text()),
                 numText(a.get("precio").number(), 9, 2),
                 numText(a.get("preciov").number(), 9, 2),
                 numText(a.get("stock").number(), 9, 2)};
  };
  grid.aHeaders = {"Número", "Descripción", "Pre.Costo", "Pre.Venta", "Stock"};
  grid.aJustify = {Justify::Right, Justify::Left, Justify::Right, Justify::Right, Justify::Right};
  gridBasics(grid);
  grid.aHJustify.assign(grid.aHeaders.size(), Justify::Centre);  // widths come later, from the grid
  headerColours(grid, RGB(128, 0, 128), RGB(255, 255, 255), RGB(128, 0, 128), RGB(255, 255, 255));
  grid.nClrPane = parityPane(a, RGB(221, 245, 255), RGB(170, 255, 170));

  auto choose = [&] {
    if (a.eof()) {  // an empty master offers nothing to choose: close as a cancel
      dlg.end();
      return;
    }
    // The highlighted article's code, stock, sale price and name go into the movement form. When
    // the form has a dialog open, those controls are refreshed so they show the new values at
    // once.
    f.code = a.get("articulo").number();
    f.stock = a.get("stock").number();
    f.price = a.get("preciov").number();
    f.name = a.get("nombre").text();
    if (f.dialog)
      for (int id : {109, 105, 108, 102})
        if (TControl* c = f.dialog->control(id)) c->refresh();
    chosen = true;
    dlg.end();
  };
  grid.bLDblClick = [&](int, int, int) { choose(); };
  // Only Return and Enter choose. Every other key returns false, as not handled here.
  grid.bKeyDown = [&](int key, int) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    choose();
    return true;
  };
  TGet* search = nullptr;
  search = &dlg.get(184, bind(text), "@!").onChange([&](int) {
    text = search->buffer();
    // The buffer is padded to 40 characters, so trailing spaces are cut. An all-blank buffer gives
    // npos, and npos + 1 is 0, so the key is empty.
    std::string key = text.substr(0, text.find_last_not_of(' ') + 1);
    // Uppercased byte by byte in Windows-1252, so accented letters change too, matching the @!
    // picture: "ab" becomes "AB".
    for (char& c : key) c = static_cast<char>(cp1252Upper(static_cast<unsigned char>(c)));
    BUSCOB(key, grid);
  });
  dlg.btnBmp(102, "yes", choose).tooltip("Correcto");
  dlg.btnBmp(185, "no2", [&] { dlg.end(); }).tooltip("Cancelar").cancel();
  dlg.activate();

  wa.select(Area::Articles);
  a.setOrder(1);
  return chosen ? f.code : code;
}

}  // namespace zol
