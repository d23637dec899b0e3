// Every screen the main window reaches. A new screen adds its line here; its
// menu entry or button is enabled from then on.
#include <QApplication>

#include "browse/calendar.h"
#include "report/printer.h"
#include "shell/about.h"
#include "shell/globals.h"
#include "shell/maintenance.h"
#include "shell/screen_registry.h"
#include "screens/ZOL0410.h"
#include "screens/ZOL1100.h"
#include "screens/ZOL1200.h"
#include "screens/greatest_exits.h"
#include "screens/movement_listings.h"
#include "screens/stock_listings.h"
#include "screens/totals_listing.h"

namespace zol {

// Maps each screen name to the function that runs it. The names must match the ones the menu
// entries and buttons check with ScreenRegistry::has.
void registerScreens() {
  ScreenRegistry::add("ZOL2000", [] { ZOL2000(); });
  ScreenRegistry::add("ZOL2200", [] { ZOL2200(); });
  ScreenRegistry::add("ZOLABO", [] { ZOLABO(); });
  ScreenRegistry::add("ZOL0410", [] { ZOL0410(); });
  ScreenRegistry::add("ZOL1100", [] { ZOL1100(); });
  ScreenRegistry::add("ZOL1200", [] { ZOL1200(); });
  // The calendar opens on today's date, over the currently active window.
  ScreenRegistry::add("CALEND", [] { showCalendar(Date::today(), &OFONTBRW, QApplication::activeWindow()); });
  ScreenRegistry::add("PRINTERSETUP", [] { PRINTERSETUP(); });
  ScreenRegistry::add("ZOL0411", [] { ZOL0411(); });
  ScreenRegistry::add("ZOL0412", [] { ZOL0412(); });
  ScreenRegistry::add("ZOL0415", [] { ZOL0415(); });
  ScreenRegistry::add("ZOL0417", [] { ZOL0417(); });
  ScreenRegistry::add("ZOL1360", [] { ZOL1360(); });
  ScreenRegistry::add("ZOL1362", [] { ZOL1362(); });
  ScreenRegistry::add("ZOL1366", [] { ZOL1366(); });
  ScreenRegistry::add("ZOL1364", [] { ZOL1364(); });
}

}  // namespace zol
