#pragma once
// The entry and exit totals of a date range per article: summed into the
// work table TMP1364, then shown as a listing on a page grid, a sheet, or a
// chart of quantities or of amounts beside a grid of the totals.
#include "core/date.h"

namespace zol {

class TGraph;

void ZOL1364();  // "TOT_ZOL.XLS"

// The outputs, on the totalled work table (work area 99).
void ZOL1364L(Date from, Date to);
void ZOL1364XLS(Date from, Date to);
void ZOL1364G(Date from, Date to);  // chart of quantities
void ZOL1364I(Date from, Date to);  // chart of amounts

// Asks where on the page the chart goes (centimetres), then prints it.
void GETPRTCOORS(TGraph& chart);
// Prints the chart's picture at (top, left), `width` x `height` centimetres,
// on a page shown in the modal preview.
void TGPRINT(TGraph& chart, double top, double left, double width, double height);

}  // namespace zol
