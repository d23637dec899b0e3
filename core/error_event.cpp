/*
 * Keeps one process-wide handler in a function-local static: setErrorHandler swaps it in and out,
 * and raiseError calls it or prints messageLine to stderr when it is empty. ErrorRecorder installs
 * a capturing handler and puts the old one back on destruction, so nested recorders must end in
 * reverse order.
 */
#include "error_event.h"

#include <cstdio>

namespace zol {

namespace {
ErrorHandler& handlerSlot() {
  static ErrorHandler h;
  return h;
}
}  // namespace

std::string ErrorEvent::messageWithReason() const {
  std::string s = messageLine();
  // Args {"a","b"} append " (a; b)"; no args append nothing.
  for (size_t i = 0; i < args.size(); ++i) s += (i ? "; " : " (") + args[i] + (i + 1 == args.size() ? ")" : "");
  return s;
}

std::string ErrorEvent::messageLine() const {
  std::string s;
  if (osCode == 0)
    s = severity == Severity::Warning ? "Warning " : "Error ";
  else
    s = "(DOS Error " + std::to_string(osCode) + ") ";
  s += subsystem.empty() ? "???" : subsystem;
  s += subCode ? "/" + std::to_string(subCode) : "/???";
  if (!description.empty()) s += "  " + description;
  if (!fileName.empty())
    s += ": " + fileName;
  else if (!operation.empty())
    s += ": " + operation;
  return s;
}

ErrorHandler setErrorHandler(ErrorHandler handler) {
  ErrorHandler old = std::move(handlerSlot());
  handlerSlot() = std::move(handler);
  return old;
}

bool raiseError(const ErrorEvent& e) {
  ErrorHandler& h = handlerSlot();
  if (!h) {
    std::fprintf(stderr, "%s\n", e.messageLine().c_str());
    return false;
  }
  bool retry = h(e);
  // A handler's true counts only for events marked canRetry.
  return retry && e.canRetry;
}

ErrorRecorder::ErrorRecorder() {
  // Captures this, so copying the recorder is deleted.
  previous_ = setErrorHandler([this](const ErrorEvent& e) {
    events_.push_back(e);
    return false;
  });
}

ErrorRecorder::~ErrorRecorder() { setErrorHandler(std::move(previous_)); }

}  // namespace zol
