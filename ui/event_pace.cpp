#include "ui/event_pace.h"

#include <QCoreApplication>
#include <algorithm>

namespace zol {

bool EventPace::check() {
  calls_ = 0;
  const qint64 t = clock_.nsecsElapsed();
  // Aim at reading the clock about once a millisecond.
  const qint64 sinceCheck = t - lastCheck_;
  lastCheck_ = t;
  // At most 64 steps between reads: a step that turns slow (a record that is
  // no longer in the cache) delays the events by 64 steps at worst.
  if (sinceCheck < 500'000 && stride_ < 64) {
    stride_ *= 2;
  } else if (sinceCheck > 2'000'000 && stride_ > 1) {
    // Steps got slow: aim at the next check a millisecond from now at once,
    // not after halving for as many checks as the stride grew.
    const qint64 perStep = std::max<qint64>(1, sinceCheck / stride_);
    stride_ = static_cast<unsigned>(std::clamp<qint64>(1'000'000 / perStep, 1, stride_ / 2));
  }
  if (t - lastEvents_ < kIntervalNs) return false;
  now();
  return true;
}

void EventPace::now() {
  QCoreApplication::processEvents();
  calls_ = 0;
  lastEvents_ = lastCheck_ = clock_.nsecsElapsed();
}

bool PaintPace::due(bool last) {
  if (!last && clock_.isValid() && clock_.nsecsElapsed() < kFrameNs) return false;
  clock_.start();
  return true;
}

}  // namespace zol
