#pragma once

#include <functional>
#include <string>

#include "northbound/web/web_worker.h"
#include "platform/result.h"
#include "platform/wall_time.h"

namespace morvantis::web {

// The station's bit history and trends as CSV for the pages' links, in the
// form the station's exports and tools write, read on a worker from the
// state database, which it only reads.
class WebExports {
 public:
  enum class Kind { History, Trends };
  static constexpr int kLongestMinutes = 24 * 60;

  explicit WebExports(std::string stateDatabase) : file_(std::move(stateDatabase)) {}
  // The CSV of the `minutes` before `now`; `done` on the worker.
  void make(Kind kind, WallMicros now, int minutes,
            std::function<void(Result<std::string> csv)> done);

 private:
  std::string file_;
  WebWorker worker_{"web exports"};
};

}  // namespace morvantis::web
