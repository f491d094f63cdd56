#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace morvantis::scenario {

// Script time: it stands still but where the script moves it (the pause a
// failed sign-in costs, `advance MS` for the alarms), which passes at once,
// so a script never waits. Its wall time starts at the given one and moves
// with it.
class ScriptClock : public Clock {
 public:
  explicit ScriptClock(WallMicros wallAtStart) : wallAtStart_(wallAtStart) {}
  TimePoint now() const override { return now_; }
  WallMicros wallNow() const override {
    return wallAtStart_ +
           std::chrono::duration_cast<std::chrono::microseconds>(now_.time_since_epoch()).count();
  }
  bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint deadline,
                 const std::function<bool()>& done) override {
    if (!done() && deadline > now_) now_ = deadline;
    return done();
  }
  void advance(Duration d) { now_ += d; }

 private:
  WallMicros wallAtStart_;
  TimePoint now_{};
};

}  // namespace morvantis::scenario
