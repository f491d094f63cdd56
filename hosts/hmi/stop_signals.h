#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace morvantis::hmi {

// SIGTERM, SIGINT and SIGHUP, heard on Qt's thread: the handler only writes
// the signal's number to a pipe, the event loop reads it and calls `stop`,
// so the station ends through its ordinary teardown (panel terminated,
// databases closed) and not inside a signal handler.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(int signal)> stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void(int)> stop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace morvantis::hmi
