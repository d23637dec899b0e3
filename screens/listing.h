#pragma once
// What every listing shares: the question "report or spreadsheet", the
// report's header and page footer, and the spreadsheet written under a wait
// window and handed to the desktop's spreadsheet program.
#include <QString>
#include <functional>
#include <vector>

#include "core/colour.h"
#include "report/report.h"

namespace zol {

class TFileXLS;

enum class ListingChoice { Cancel, Report, Sheet };

// The listing's dialog `templateName`: radio buttons 112 (report, chosen at
// first) and 113 (spreadsheet), 107 accepts, 108 or closing the window cancels.
ListingChoice askListingOutput(const char* templateName);

// The header block of a listing's report: an empty first line (so the block
// takes no room and prints nothing), the date and the time.
std::vector<RptLine> listingHeader();
// "Página:   1": the page number right-aligned in three characters.
RptLine pageFooter();

// Where a listing's sheet goes and how its wait window looks.
struct ListingSheet {
  QString file;         // in the current folder, replaced by every run
  Colour colour;        // of the wait window's text
};

// Writes the sheet: registers the amount format "#,##0.00", creates the file,
// shows "Generando Archivo <file>..." in the wait window while `write` fills
// it (given the amount format's number), ends the file and opens it with the
// desktop's spreadsheet program. Rows past the format's limit and a file that
// could not be written are told to the user; a file that was not written is
// not opened.
void writeListingSheet(const ListingSheet& sheet, const std::function<void(TFileXLS& xls, int amount)>& write);

}  // namespace zol
