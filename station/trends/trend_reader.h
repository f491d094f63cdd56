#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/trends/trend_columns.h"
#include "station/trends/trend_pen_cache.h"

namespace morvantis {

// Reads the trends for the screen on a thread of its own, over a connection
// of its own to the state database, so that the UI thread never waits on
// the disk: each job's answer is handed to `post` (the runtime's
// dispatcher), which runs it on the UI thread. A newer view replaces a view
// not yet read; each pen reads only what its last view did not hold
// (TrendPenCache).
class TrendReader {
 public:
  struct View {
    std::vector<std::string> tags;
    WallMicros from = 0, to = 0;
    int pixels = 0;
  };
  struct Frame {
    View view;
    std::vector<std::vector<TrendColumn>> pens;  // one per tag of the view
    std::string problem;                         // empty: read whole
  };
  using Post = std::function<void(std::function<void()>)>;

  TrendReader(std::string file, Post post);
  ~TrendReader();
  TrendReader(const TrendReader&) = delete;
  TrendReader& operator=(const TrendReader&) = delete;

  void read(View view, std::function<void(Frame)> done);
  // Any other work on the file (the export of what is shown); `done` gets
  // its outcome on the UI thread.
  void run(std::function<Result<std::string>(TrendStore&)> job,
           std::function<void(Result<std::string>)> done);

 private:
  void work();
  Result<TrendStore*> store();

  std::string file_;
  Post post_;
  std::unique_ptr<TrendStore> store_;
  // Each pen's buckets since its last read, on the reader's thread.
  std::map<std::string, TrendPenCache> pens_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::optional<std::pair<View, std::function<void(Frame)>>> view_;
  std::deque<std::function<void()>> jobs_;
  std::thread thread_;
};

}  // namespace morvantis
