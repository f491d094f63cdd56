#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;
class QThread;

namespace morvantis::web {

// A thread of the web view's own for work that waits (a hash, a database),
// so that neither the station's window nor the pages' server waits on it.
class WebWorker {
 public:
  explicit WebWorker(const std::string& name);
  // Runs `last` on the thread (what must end there), then ends it.
  void stop(const std::function<void()>& last = {});
  ~WebWorker();
  WebWorker(const WebWorker&) = delete;
  WebWorker& operator=(const WebWorker&) = delete;

  // Runs `work` on the thread, in the order given.
  void post(std::function<void()> work);

 private:
  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;  // lives on thread_
};

}  // namespace morvantis::web
