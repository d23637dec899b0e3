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
  // Clamps to 0..total. The bar is repainted only when the percentage it
  // shows changes; from one percent on pending events run then, and in
  // between every few milliseconds (see EventPace), so a loop that sets the
  // meter on every step stays responsive without paying for it per step.
  void set(double position);
  double position() const { return position_; }
  int percent() const;

 private:
  double total_ = 10;
  double position_ = 0;
  int shown_ = 0;
  EventPace pace_;
};

}  // namespace zol
