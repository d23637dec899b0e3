#pragma once
// Long loops on the GUI thread let pending events run so the window repaints
// and a Cancel click is seen. Letting them run costs a system call or more,
// far more than one step of a fast loop (a tag build handles a record in a
// fraction of a microsecond), so a loop asks on every step and the pace lets
// events run only when a few milliseconds went by since the last time: a
// click is still answered well within a frame. Even the clock is read only
// every so many steps (up to 64), as many as take about a millisecond.
#include <QElapsedTimer>

namespace zol {

class EventPace {
 public:
  static constexpr qint64 kIntervalNs = 8'000'000;

  EventPace() { clock_.start(); }
  // Lets pending events run when the interval is over; true when it did.
  bool step() {
    if (++calls_ < stride_) return false;
    return check();
  }
  // Lets pending events run now and starts a new interval.
  void now();

 private:
  bool check();

  QElapsedTimer clock_;
  qint64 lastCheck_ = 0;
  qint64 lastEvents_ = -kIntervalNs;
  unsigned calls_ = 0;
  unsigned stride_ = 1;
};

// Repaints of a progress display: worth it when what it shows changed, but
// not more often than the eye follows.
class PaintPace {
 public:
  static constexpr qint64 kFrameNs = 40'000'000;
  // True when a change may be painted now; `last` changes always may.
  bool due(bool last);

 private:
  QElapsedTimer clock_;
};

}  // namespace zol
