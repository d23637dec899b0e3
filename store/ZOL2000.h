#pragma once
// Reindex and pack: rebuilds the three index files from nothing and removes
// every record marked as deleted from the three data tables.
#include <string>
#include <vector>

#include "store/task_progress.h"
#include "store/work_area.h"

namespace zol {

// Runs the whole reindex on the tables in `dataPath`, one meter per tag. A
// cancelled meter ends only the tag it shows. Each table is locked before its
// index file is touched; the new index file is built under a temporary name
// and renamed into place once complete and on the disk, so a kill leaves the
// old file or the new one. When a table cannot be packed or indexed its index
// file is removed, so the next start rebuilds it. Leaves all areas closed.
// False when something failed (the error was raised).
//
// An index file with a cancelled tag is used as it is for the rest of the run
// and rebuilt at the next start (see markIndexIncomplete); its name in capitals
// ("ENTRADAS.CDX") goes to `cancelled` when given.
bool ZOL2000(WorkAreas& wa, const std::string& dataPath, TaskRunner& runner,
             std::vector<std::string>* cancelled = nullptr);

// What the user is told once after a reindex with cancelled tags.
std::string incompleteIndexText(const std::vector<std::string>& files);

// The tag build routine: builds `tag` with `keyExpr` on the current area's
// table in record order, moving the meter for every record, into the index
// file `indexPath` (the table's own when empty). The meter shows the end only
// once the tag is written. False when the tag could not be written.
bool buildTagWithMeter(WorkArea& area, TaskProgress& meter, const std::string& keyExpr, const std::string& tag,
                       const std::string& indexPath = "");

// True when one of maeart.cdx, entradas.cdx, salidas.cdx is missing.
bool indexFileMissing(WorkAreas& wa, const std::string& dataPath);

}  // namespace zol
