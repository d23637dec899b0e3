#include "ui/meter.h"

#include <QPointer>
#include <algorithm>

namespace zol {

TMeter::TMeter(TDialog& dialog, int id, QProgressBar* bar, double total) : TControlT(dialog, id, bar) {
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(true);
  bar->setFormat("%p%");
  setTotal(total);
}

void TMeter::setTotal(double total) {
  total_ = total;
  set(position_);
}

int TMeter::percent() const {
  if (total_ <= 0) return 0;
  return static_cast<int>(position_ * 100.0 / total_);
}

void TMeter::set(double position) {
  position_ = std::clamp(position, 0.0, std::max(0.0, total_));
  // Events run below may close the dialog, and the bar with it.
  QPointer<QProgressBar> bar = static_cast<QProgressBar*>(widget());
  if (!bar) return;
  const int p = percent();
  if (p < 1) {
    if (shown_ != p) bar->setValue(shown_ = p);
    return;
  }
  // The first step and the full bar show at once; steps in between wait for
  // the pace's clock, which is read only now and then.
  const bool atOnce = p != shown_ && (shown_ < 1 || p == 100);
  if (!atOnce && !pace_.step()) return;
  if (bar && p != shown_ && paint_.due(atOnce)) {
    bar->setValue(shown_ = p);  // repaints at once
    if (atOnce) pace_.now();
  }
}

}  // namespace zol
