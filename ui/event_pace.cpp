#include "ui/event_pace.h"

#include <QCoreApplication>

namespace zol {

bool EventPace::check() {
  calls_ = 0;
  const qint64 t = clock_.nsecsElapsed();
  // Aim at reading the clock about once a millisecond.
  const qint64 sinceCheck = t - lastCheck_;
  lastCheck_ = t;
  if (sinceCheck < 500'000 && stride_ < (1u << 16))
    stride_ *= 2;
  else if (sinceCheck > 2'000'000 && stride_ > 1)
    stride_ /= 2;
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
