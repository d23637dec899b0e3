#pragma once
// The value axis of a chart: rounded ends, steps, the zero row and the
// pixels per unit. No Qt: plain numbers in the chart's pixels.
//
// The scale always holds 0. Its top is the largest value rounded up with
// nice(), its bottom the magnitude of the smallest (negative) value rounded
// the same way; the longer of the two sets the step, so the steps line up on
// both sides of zero.

namespace zol {

// |v| rounded up to the next quarter of its leading power of ten:
// 37 -> 37.5, 120 -> 125, 999 -> 1000, 4000 -> 4000, 0.37 -> 0.375, 0 -> 0.
double nice(double v);

struct ValueScale {
  double top = 0;         // rounded top T (0 when nothing is above zero)
  double bottom = 0;      // rounded bottom B, a magnitude (0 when nothing is below zero)
  double k = 1;           // pixels per unit; 1 when the scale is empty
  double range = 0;       // M, the larger of top and bottom
  double step = 0;        // value between two labels
  double stepPx = 0;      // pixels between two labels
  double zero = 0;        // row z of the zero line on the front plane
  double unitsPerPx = 1;  // u; 0.01 when the scale is empty

  // Height in pixels of a bar or point of value v (negative below zero).
  double height(double v) const { return v / unitsPerPx; }
  bool bothSigns() const { return top > 0 && bottom > 0; }

  // `high` / `low`: the largest and smallest values to show (0 included by
  // the caller); `ranges` steps on the longer side; the plot runs from row
  // `plotTop` to row `plotBottom` with a depth `depth` (1 when flat).
  static ValueScale make(double high, double low, int ranges, double plotTop, double plotBottom, int depth);
};

}  // namespace zol
