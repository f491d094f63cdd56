#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace morvantis {

// Hands work from other threads (PLC channels) to the runtime's thread, where
// every change event is raised.
class Dispatcher {
 public:
  void post(std::function<void()> work);
  // Runs what is queued now; returns how many items ran.
  int runPending();
  // Runs queued work as it arrives until `duration` has passed.
  void runFor(std::chrono::milliseconds duration);
  // Called whenever work is posted (a host's event loop wakes up on it).
  void setWakeUp(std::function<void()> wake);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> wake_;
};

}  // namespace morvantis
