#include "runtime/dispatcher.h"

namespace morvantis {

void Dispatcher::post(std::function<void()> work) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    wake = wake_;
  }
  cv_.notify_all();
  if (wake) wake();
}

int Dispatcher::runPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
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
    if (!clock_.waitUntil(lock, cv_, end, [&] { return !queue_.empty(); })) break;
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
  wake_ = std::move(wake);
}

}  // namespace morvantis
