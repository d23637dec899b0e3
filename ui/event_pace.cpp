#include "ui/event_pace.h"

#include <QCoreApplication>

namespace zol {

bool EventPace::step() {
  if (since_.isValid() && since_.elapsed() < kIntervalMs) return false;
  now();
  return true;
}

void EventPace::now() {
  QCoreApplication::processEvents();
  since_.start();
}

}  // namespace zol
