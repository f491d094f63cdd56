#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace morvantis {

// Time wherever it decides behaviour (poll periods, back-off, deadlines), so
// that a test moves it on instead of waiting for it.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Waits on `cv` until `deadline` has come or `done()` holds, `lock` held
  // as for condition_variable::wait_until; returns done(). Whoever makes
  // `done` true does so under `lock`'s mutex and notifies `cv`.
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& done) = 0;

  // The process's steady clock.
  static Clock& steady();
};

}  // namespace morvantis
