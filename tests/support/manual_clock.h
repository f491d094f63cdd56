#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace morvantis::testing {

// A clock that stands still until the test moves it, its wall time with it
// (from the real wall time when it was made, or one the test gives, at its
// zero). Threads waiting on it
// wake when it reaches their deadline; the test can wait until a number of
// threads are waiting on it, which tells it that they have done what they
// do before they pause (a poll cycle, say).
class ManualClock : public Clock {
 public:
  ManualClock() : ManualClock(Clock::real().wallNow()) {}
  explicit ManualClock(WallMicros wallAtZero) : wallAtZero_(wallAtZero) {}

  TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }
  WallMicros wallNow() const override {
    return wallAtZero_.load() +
           std::chrono::duration_cast<std::chrono::microseconds>(Duration(ticks_.load())).count();
  }
  // The wall time where the clock reads zero, as if the system's time were set.
  void setWallAtZero(WallMicros wall) { wallAtZero_ = wall; }

  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    // The waiter's own mutex is never held while taking ours: advance()
    // takes ours and then the waiter's.
    lock.unlock();
    std::uint64_t id = 0;
    {
      std::lock_guard mine(mutex_);
      id = next_++;
      waiters_.push_back({id, deadline, lock.mutex(), &cv});
    }
    changed_.notify_all();
    lock.lock();
    cv.wait(lock, [&] { return done() || now() >= deadline; });
    bool result = done();
    lock.unlock();
    {
      std::lock_guard mine(mutex_);
      std::erase_if(waiters_, [id](const Waiter& w) { return w.id == id; });
    }
    changed_.notify_all();
    lock.lock();
    return result;
  }

  // Moves the clock on and wakes whoever's deadline that reaches.
  void advance(Duration d) {
    std::lock_guard mine(mutex_);
    ticks_ += d.count();
    wakeDue();
  }
  // Moves the clock to the earliest deadline of a waiting thread, if any.
  bool advanceToNext() {
    std::lock_guard mine(mutex_);
    if (waiters_.empty()) return false;
    auto next = std::min_element(waiters_.begin(), waiters_.end(), [](auto& a, auto& b) {
                  return a.deadline < b.deadline;
                })->deadline;
    if (next > now()) ticks_ = next.time_since_epoch().count();
    wakeDue();
    return true;
  }
  // Waits (in real time, at most `limit`) until `n` threads wait on the
  // clock; false when they did not.
  bool awaitWaiters(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock mine(mutex_);
    return changed_.wait_for(mine, limit, [&] { return waiters_.size() >= n; });
  }

 private:
  struct Waiter {
    std::uint64_t id;
    TimePoint deadline;
    std::mutex* mutex;
    std::condition_variable* cv;
  };

  // Under mutex_: a due waiter leaves the list at once, so that counting
  // waiters right after an advance does not count it.
  void wakeDue() {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if (it->deadline <= now()) {
        // Its mutex makes the wake-up land: the waiter either has not looked
        // at the time yet or is inside wait().
        { std::lock_guard theirs(*it->mutex); }
        it->cv->notify_all();
        it = waiters_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::atomic<Duration::rep> ticks_{0};
  std::atomic<WallMicros> wallAtZero_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Waiter> waiters_;
  std::uint64_t next_ = 1;
};

}  // namespace morvantis::testing
