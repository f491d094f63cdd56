#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.h"

namespace morvantis {

// Hands work from other threads (PLC channels) to the runtime's thread, where
// every change event is raised. Its clock is the runtime's: channels pace
// themselves by it, so that a test can move it on.
class Dispatcher {
 public:
  explicit Dispatcher(Clock& clock) : clock_(clock) {}

  void post(std::function<void()> work);
  // Runs what is queued now; returns how many items ran.
  int runPending();
  // Runs queued work as it arrives until `duration` has passed, and returns
  // then even while more keeps arriving.
  void runFor(std::chrono::milliseconds duration);
  // Runs queued work as it arrives until `done` holds after a batch, or
  // `limit` has passed; returns done(). It looks at `done` only between
  // batches, so a condition that work makes true is seen without a wait.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // How many items wait to run.
  std::size_t queued();
  // Called when work is posted and the host was not woken yet for the work
  // that waits: once per batch runPending takes (a host's event loop wakes
  // up on it and runs what is pending).
  void setWakeUp(std::function<void()> wake);

  Clock& clock() const { return clock_; }

 private:
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int sleepers_ = 0;  // runs waiting on cv_
  std::deque<std::function<void()>> queue_;
  // Shared, so that a post takes it without a copy of the function.
  std::shared_ptr<const std::function<void()>> wake_;
  bool woken_ = false;  // the host was woken for what waits
};

}  // namespace morvantis
