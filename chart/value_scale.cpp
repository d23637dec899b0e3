#include "chart/value_scale.h"

#include <algorithm>
#include <cmath>

namespace zol {

double nice(double v) {
  v = std::fabs(v);
  if (!(v > 0) || !std::isfinite(v)) return 0;
  // The largest power of ten from 10^9 down that v reaches; values below 1
  // go on into negative powers (bounded, for denormal input).
  int e = 9;
  while (e > -300 && v / std::pow(10.0, e) < 1) --e;
  const double p = std::pow(10.0, e);
  // 0.37 / 0.1 is 3.6999999999999997: round off the division's noise first.
  const double q = std::round(v / p * 1e9) / 1e9;
  const double whole = std::floor(q);
  const double f = q - whole;
  // The fraction rounded up to a quarter: 0, 0.25, 0.5, 0.75 or 1.
  const double quarter = std::ceil(f * 4) / 4;
  return (whole + quarter) * p;
}

ValueScale ValueScale::make(double high, double low, int ranges, double plotTop, double plotBottom, int depth) {
  ValueScale s;
  ranges = std::max(1, ranges);
  s.top = high > 0 ? nice(high) : 0;
  s.bottom = low < 0 ? nice(low) : 0;
  const double h = plotBottom - plotTop - depth;
  s.k = s.top + s.bottom > 0 ? h / (s.top + s.bottom) : 1;
  s.range = std::max(s.top, s.bottom);
  s.step = s.range / ranges;
  s.stepPx = s.range * s.k / ranges;
  s.zero = plotBottom - s.bottom * s.k;
  if (s.top > 0) s.zero = std::max(s.zero, plotTop + s.top * s.k + depth);
  const double u = s.range / (s.range * s.k);
  s.unitsPerPx = std::isfinite(u) && u != 0 ? u : 0.01;
  return s;
}

}  // namespace zol
