#pragma once
// Progress meter: a filled bar with the percentage of position over total.
#include <QProgressBar>

#include "ui/control.h"
#include "ui/event_pace.h"

namespace zol {

class TMeter : public TControlT<TMeter> {
 public:
  TMeter(TDialog& dialog, int id, QProgressBar* bar, double total = 10);

  void setTotal(double total);  // a total of 0 or less shows 0 %
  double total() const { return total_; }
  // Clamps to 0..total. From one percent on, the bar is repainted when the
  // percentage it shows changes, at most once a frame (the full bar always),
  // and pending events run then and every few milliseconds in between (see
  // EventPace): a loop that sets the meter on every step stays responsive
  // without paying for it per step.
  void set(double position);
  double position() const { return position_; }
  int percent() const;

 private:
  double total_ = 10;
  double position_ = 0;
  int shown_ = 0;
  EventPace pace_;
  PaintPace paint_;
};

}  // namespace zol
