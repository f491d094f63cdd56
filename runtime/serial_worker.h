#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvantis {

// One thread that runs the jobs given to it one after another, in the order
// given: for disk and server work the runtime's thread must not wait on.
// Results go back through the runtime's Dispatcher, posted by the job.
class SerialWorker {
 public:
  SerialWorker();
  // Runs every job given before, then ends the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);
  // Waits until every job given before has run (a reader that must see
  // their effect, an orderly end).
  void drain();
  // Whether the caller is the worker's own thread.
  bool onWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace morvantis
