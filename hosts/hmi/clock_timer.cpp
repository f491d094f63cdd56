/*
 * A worker thread waits for the next due time and posts a call to the thread the object lives on.
 * Starting and stopping change the shared state under the mutex, raise runs_ and wake the worker.
 * The wait and the posted call each compare runs_ with the number they began with, which is how an
 * outdated period is dropped.
 */
#include "hosts/hmi/clock_timer.h"

#include <QMetaObject>
#include <algorithm>

namespace morvantis::hmi {

// thread_ is declared last, so the members run() uses exist before the thread starts.
ClockTimer::ClockTimer(Clock& clock) : clock_(clock), thread_([this] { run(); }) {}

ClockTimer::~ClockTimer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ClockTimer::start(std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(mutex_);
    active_ = true;
    ++runs_;
    // At least 1 ms, since a zero interval would keep the catch-up loop in run() from ending.
    interval_ = std::max(interval, std::chrono::milliseconds(1));
    due_ = clock_.now() + interval_;
  }
  cv_.notify_all();
}

void ClockTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    // The station stops a stopped timer after every event: waking the
    // thread for it costs two context switches and changes nothing, since
    // an earlier run's firing is dropped already.
    if (!active_) return;
    active_ = false;
    ++runs_;
  }
  cv_.notify_all();
}

bool ClockTimer::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::chrono::milliseconds ClockTimer::interval() const {
  std::lock_guard lock(mutex_);
  return interval_;
}

void ClockTimer::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!active_) {
      cv_.wait(lock, [&] { return quit_ || active_; });
      continue;
    }
    const unsigned long run = runs_;
    if (clock_.waitUntil(lock, cv_, due_, [&] { return quit_ || runs_ != run; })) continue;
    // With due_ at 1000, an interval of 100 and now at 1250, due_ moves to 1300 and one call is
    // posted, not three.
    const auto now = clock_.now();
    while (due_ <= now) due_ += interval_;
    QMetaObject::invokeMethod(
        this,
        [this, run] {
          {
            std::lock_guard mine(mutex_);
            if (runs_ != run) return;
          }
          // Called with the mutex released, so the handler may itself call start or stop, which
          // lock it.
          if (onTimeout) onTimeout();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace morvantis::hmi
