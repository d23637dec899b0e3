#pragma once
// The four listings of the article master: by name and by code with prices
// and stock, the public price list, and the valued stock. Each asks report
// or spreadsheet, then previews a column report or writes and opens a sheet.
namespace zol {

void ZOL0411();  // alphabetical, "ZOL_ALF.XLS"
void ZOL0412();  // by code, "ZOL_NUM.XLS"
void ZOL0415();  // public price list, "PRE_PUB.XLS"
void ZOL0417();  // valued stock, "ZOL_VAL.XLS"

// The sheets alone, written from the current record of the article area
// (work area 4) to its end.
void ZOL0411XLS();
void ZOL0412XLS();
void ZOL0415XLS();
void ZOL0417XLS();

}  // namespace zol
