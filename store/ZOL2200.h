#pragma once
// Movement purge, data side: marks every entry and exit dated on or before a
// cut-off date, then deletes the marked ones. Articles and stock stay as they are.
#include <string>

#include "core/date.h"
#include "store/work_area.h"

namespace zol {

struct PurgeCounts {
  // Empty when both tables opened; else the table that could not be opened
  // ("entradas" or "salidas"), and then nothing was changed.
  std::string unopened;
  int entriesMarked = 0, exitsMarked = 0;
  int entriesDeleted = 0, exitsDeleted = 0;
};

// The marking pass over ent01/sal01 order and the deleting pass, in areas 1
// and 2 of `wa`. Both tables are opened before either is touched, so a table
// that cannot be opened (held by another program, say) leaves both as they
// were. Leaves the tables open; the caller closes all areas.
PurgeCounts purgeMovements(WorkAreas& wa, const std::string& dataPath, Date cutoff);

}  // namespace zol
