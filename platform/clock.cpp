/*
 * Reads the steady clock for deadlines and the system clock, in microseconds since its epoch, for
 * wall time.
 */
#include "platform/clock.h"

namespace morvantis {

namespace {

class RealClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  WallMicros wallNow() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  }
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    return cv.wait_until(lock, deadline, done);
  }
};

}  // namespace

Clock& Clock::real() {
  // Made at the first call, once even if threads race; it has no fields to guard.
  static RealClock clock;
  return clock;
}

}  // namespace morvantis
