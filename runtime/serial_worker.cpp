/*
 * Passes jobs through a mutex-guarded queue to one thread, which runs them with the mutex released
 * so that a job may post more.
 */
#include "runtime/serial_worker.h"

namespace morvantis {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  // The worker and drain() wait on the same condition variable: waking one waiter alone could miss
  // the worker.
  cv_.notify_all();
}

void SerialWorker::drain() {
  // A job that waits for itself would never end.
  if (onWorker()) return;
  std::unique_lock lock(mutex_);
  // The queue is already empty while its last job still runs, hence busy_.
  cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SerialWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to run
    auto job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace morvantis
