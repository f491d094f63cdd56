#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace morvantis::hmi {

// A repeating timer whose periods pass on a Clock: in real time on the
// steady clock, and only as a test moves its ManualClock on. It fires on
// the thread it was made on (Qt's), through that thread's event loop; a
// period that was missed is not made up for.
class ClockTimer : public QObject {
 public:
  explicit ClockTimer(Clock& clock);
  ~ClockTimer() override;
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;

  std::function<void()> onTimeout;

  // (Re)starts the period from now.
  void start(std::chrono::milliseconds interval);
  void stop();
  bool isActive() const;
  std::chrono::milliseconds interval() const;

 private:
  void run();

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool active_ = false;
  bool quit_ = false;
  // Every start and stop begins a new run of periods; a firing posted by an
  // earlier one is dropped.
  unsigned long runs_ = 0;
  std::chrono::milliseconds interval_{0};
  Clock::TimePoint due_;
  std::thread thread_;
};

}  // namespace morvantis::hmi
