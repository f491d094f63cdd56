/*
 * Runs a single thread that serves queued jobs and the latest view asked for, one at a time.
 * Callers only leave work under the mutex and wake the thread; the store and the pens' caches are
 * touched by that thread alone and so need no lock. Each answer goes back through post_.
 */
#include "station/trends/trend_reader.h"

#include <algorithm>

namespace morvantis {

// The thread is the last member, so all it uses is built before it starts.
TrendReader::TrendReader(std::string file, Post post)
    : file_(std::move(file)), post_(std::move(post)), thread_([this] { work(); }) {}

// Work under way is finished before the join returns; what still waits is dropped and its done
// never called.
TrendReader::~TrendReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TrendReader::read(View view, std::function<void(Frame)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    view_.emplace(std::move(view), std::move(done));
  }
  wake_.notify_all();
}

void TrendReader::run(std::function<Result<std::string>(TrendStore&)> job,
                      std::function<void(Result<std::string>)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back([this, job = std::move(job), done = std::move(done)]() mutable {
      Result<std::string> r = [&]() -> Result<std::string> {
        TrendStore* s = MORVANTIS_TRY(store());
        return job(*s);
      }();
      // Holds the outcome and done but not the reader, so it can run after the reader is gone.
      post_([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
    });
  }
  wake_.notify_all();
}

// A failed open leaves store_ empty, so the next job or view tries again.
Result<TrendStore*> TrendReader::store() {
  // Opened on first use: the recorder makes the tables, perhaps after the screen.
  if (!store_) store_ = MORVANTIS_TRY(TrendStore::openToRead(file_));
  return store_.get();
}

void TrendReader::work() {
  for (;;) {
    std::function<void()> job;
    std::optional<std::pair<View, std::function<void(Frame)>>> view;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || view_ || !jobs_.empty(); });
      if (stop_) return;
      // Jobs go ahead of a view, in the order they came.
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else {
        view = std::move(view_);
        // A moved-from optional still counts as filled; without the reset the loop would take an
        // emptied view again.
        view_.reset();
      }
    }
    if (job) {
      // Run with the mutex released, so that callers do not wait on the disk.
      job();
      continue;
    }
    Frame f;
    f.view = view->first;
    auto s = store();
    // Only the pens shown keep what they read.
    for (auto at = pens_.begin(); at != pens_.end();)
      at = std::find(f.view.tags.begin(), f.view.tags.end(), at->first) == f.view.tags.end()
               ? pens_.erase(at)
               : std::next(at);
    for (const std::string& tag : f.view.tags) {
      Result<std::vector<TrendColumn>> cols =
          s ? pens_[tag].columns(**s, tag, f.view.from, f.view.to, f.view.pixels)
            : Result<std::vector<TrendColumn>>(s.error());
      if (!cols) {
        // With several pens failing, the last one's text stays.
        f.problem = cols.error().text();
        // A pen that cannot be read is a gap, not a stale picture.
        f.pens.emplace_back(static_cast<std::size_t>(std::max(f.view.pixels, 0)));
        if (!s) {
          store_.reset();
          pens_.clear();
        }
        continue;
      }
      f.pens.push_back(std::move(*cols));
    }
    post_([done = std::move(view->second), f = std::move(f)]() mutable { done(std::move(f)); });
  }
}

}  // namespace morvantis
