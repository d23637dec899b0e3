#pragma once
// The maintenance commands of the menu.
#include <string>

namespace zol {

// Why a purge changed nothing: `table` could not be opened, held by another
// program when `heldElsewhere`.
std::string purgeFailedText(const std::string& table, bool heldElsewhere);

// Reindex and pack of the three data tables, one meter per tag.
void ZOL2000();
// Purge of the entries and exits dated on or before a cut-off date the user gives.
void ZOL2200();

}  // namespace zol
