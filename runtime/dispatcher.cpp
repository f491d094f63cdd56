#include "runtime/dispatcher.h"

namespace morvantis {

void Dispatcher::post(std::function<void()> work) {
  // A PLC channel posts every cycle: wake only who may sleep without it.
  std::shared_ptr<const std::function<void()>> wake;
  bool sleepers = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    sleepers = sleepers_ > 0;
    if (wake_ && !woken_) {
      woken_ = true;
      wake = wake_;
    }
  }
  if (sleepers) cv_.notify_all();
  if (wake) (*wake)();
}

int Dispatcher::runPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    woken_ = false;
  }
  for (auto& w : batch) w();
  return static_cast<int>(batch.size());
}

void Dispatcher::runFor(std::chrono::milliseconds duration) {
  (void)runUntil({}, duration);
}

bool Dispatcher::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto holds = [&] { return done && done(); };
  auto end = clock_.now() + limit;
  for (;;) {
    runPending();
    if (holds()) return true;
    // Work that keeps coming must not hold the caller past its deadline.
    if (clock_.now() >= end) return false;
    std::unique_lock lock(mutex_);
    ++sleepers_;
    const bool more = clock_.waitUntil(lock, cv_, end, [&] { return !queue_.empty(); });
    --sleepers_;
    if (!more) break;
  }
  runPending();
  return holds();
}

std::size_t Dispatcher::queued() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void Dispatcher::setWakeUp(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
  woken_ = false;  // what waits now is news to the new host
}

}  // namespace morvantis
