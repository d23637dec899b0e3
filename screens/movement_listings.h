#pragma once
// The detail listings of the movements of a date range: entries (ZOL1360)
// and exits (ZOL1362), one line per movement with its article, date,
// quantity, unit price and amount, and the total of the amounts; drawn on a
// page grid and previewed (the preview lives on after the listing returns),
// or written to a sheet and opened.
#include "core/date.h"

namespace zol {

void ZOL1360();  // entries, "ING_ZOL.XLS"
void ZOL1362();  // exits, "SAL_ZOL.XLS"

// The parts, on the movements table positioned on the first movement of the
// range (work area 1 or 2) with the article master in work area 4.
void ZOL1360L(Date from, Date to);
void ZOL1362L(Date from, Date to);
void ZOL1360XLS(Date from, Date to);
void ZOL1362XLS(Date from, Date to);

}  // namespace zol
