#pragma once
// Helpers for engine tests that run whole jobs (reindex, checks).
#include <functional>
#include <string>
#include <vector>

#include "store/task_progress.h"
#include "store/verify.h"

namespace zol::test {

// Runs engine jobs without showing or cancelling anything.
class SilentRunner : public TaskRunner, public TaskProgress {
 public:
  void run(const std::string&, const std::string&, const std::function<void(TaskProgress&)>& task) override {
    task(*this);
  }
  void setTotal(uint32_t) override {}
  void setPosition(uint32_t) override {}
  bool cancelled() const override { return false; }
};

// The problems of a check that are damage, not warnings, as text.
inline std::vector<std::string> errorsOf(const std::vector<Problem>& found) {
  std::vector<std::string> out;
  for (const Problem& p : found)
    if (!p.warning) out.push_back(p.text());
  return out;
}

}  // namespace zol::test
