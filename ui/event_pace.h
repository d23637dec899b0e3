#pragma once
// Long loops on the GUI thread let pending events run so the window repaints
// and a Cancel click is seen. Letting them run costs a system call or more,
// far more than one step of a fast loop (a tag build handles a record in a
// fraction of a microsecond), so a loop asks for it on every step and the
// pace lets events run only when a few milliseconds went by since the last
// time: a click is still answered well within one frame.
#include <QElapsedTimer>

namespace zol {

class EventPace {
 public:
  static constexpr qint64 kIntervalMs = 8;

  // Lets pending events run when the interval is over; true when it did.
  bool step();
  // Lets pending events run now and starts a new interval.
  void now();

 private:
  QElapsedTimer since_;
};

}  // namespace zol
