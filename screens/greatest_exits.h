#pragma once
// The articles that had the greatest exits in a date range: each article's
// exits totalled in the work table TMP1366, then listed from the largest
// total quantity down, on a page grid (previewed; the preview lives on) or
// in a sheet that is opened.
#include <vector>

#include "core/date.h"
#include "screens/listing.h"

namespace zol {

void ZOL1366();  // "MAY_ZOL.XLS"

// The work table TMP1366: its fields and its two tags (by code; by total
// quantity, largest first).
const Structure& greatestExitsStructure();
const std::vector<WorkTable::Tag>& greatestExitsTags();

// The parts, on the totalled work table (work area 99).
void ZOL1366L(Date from, Date to);
void ZOL1366XLS(Date from, Date to);

}  // namespace zol
