/*
 * Supplies the process-wide Clock, a stateless wrapper over the standard steady clock, built on
 * the first call and handed out by reference to all callers.
 */
#include "platform/clock.h"

namespace morvantis {

namespace {

class SteadyClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    return cv.wait_until(lock, deadline, done);
  }
};

}  // namespace

Clock& Clock::steady() {
  static SteadyClock clock;
  return clock;
}

}  // namespace morvantis
