#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/wall_time.h"

namespace morvantis {

// Time wherever it decides behaviour (poll periods, back-off, deadlines) or
// is recorded (journal, events, history, lock-outs): steady time and wall
// time from one source, handed to the host once, so that a test moves both
// on together instead of waiting.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // The wall time now; it moves on as now() does.
  virtual WallMicros wallNow() const = 0;
  // Waits on `cv` until `deadline` has come or `done()` holds, `lock` held
  // as for condition_variable::wait_until; returns done(). Whoever makes
  // `done` true does so under `lock`'s mutex and notifies `cv`.
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& done) = 0;

  // The process's real time: the steady clock and the system's wall clock.
  // Only a program's main() takes it; everything else is handed a Clock.
  static Clock& real();
};

}  // namespace morvantis
