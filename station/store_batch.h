#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/wall_time.h"
#include "runtime/serial_worker.h"

namespace morvantis {

// What a recorder (the bit history's, the trends') has not yet written to
// its store: the rows wait and go in one append every `every`; a failed
// append keeps them for the next try, and `told` hears the store going down
// (with why) and coming back (empty) once each. At most `most` wait while
// the store takes none; beyond, the oldest are dropped and counted.
template <class Store>
class StoreBatch {
 public:
  using Row = typename Store::Row;

  StoreBatch(Clock& clock, std::unique_ptr<Store> store, std::chrono::milliseconds every,
             std::size_t most, std::function<void(const std::string&)> told)
      : clock_(clock),
        store_(std::move(store)),
        every_(every),
        most_(most),
        told_(std::move(told)),
        last_(clock.now()) {}

  Store* store() const { return store_.get(); }
  // A row for the store; none is kept without one.
  void add(Row row) {
    if (!store_) return;
    if (waiting_.size() >= most_) {
      // A tenth at a time, so that a long outage costs no copy per row.
      const std::size_t drop = std::max<std::size_t>(most_ / 10, 1);
      waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
      lost_ += drop;
    }
    waiting_.push_back(std::move(row));
  }
  // Writes what waits if it has waited `every`.
  void tick(WallMicros now) {
    if (clock_.now() - last_ < every_) return;
    (void)flush(now);
  }
  // Writes what waits now; on the worker (writeOnWorker) it is handed over
  // (nothing while a batch is under way) and how it went is told later.
  Result<void> flush(WallMicros now) {
    last_ = clock_.now();
    if (!store_ || waiting_.empty() || underWay_) return {};
    if (worker_) {
      underWay_ = std::make_shared<UnderWay>();
      underWay_->rows = std::exchange(waiting_, {});
      worker_->post([this, u = underWay_, now, alive = std::weak_ptr<int>(alive_)] {
        u->done = store_->append(u->rows, now);
        post_([this, u, alive] {
          if (alive.lock()) back(*u);
        });
      });
      return {};
    }
    auto done = store_->append(waiting_, now);
    if (done) waiting_.clear();
    stored(done);
    return done;
  }
  // From now on the appends run on a worker of the batch's own, one batch at
  // a time, how each went handed to `post` (the runtime's dispatcher) and
  // told there: the runtime's thread waits on no disk. A batch the store
  // refused waits again, ahead of what came since.
  void writeOnWorker(std::function<void(std::function<void()>)> post) {
    post_ = std::move(post);
    if (!worker_) worker_ = std::make_unique<SerialWorker>();
  }
  // Waits until the batch under way is written; the store is then the
  // caller's until the next flush.
  void drain() {
    if (worker_) worker_->drain();
  }
  // For the end: the batch under way written, then what waits, at once;
  // nothing is told.
  Result<void> finish(WallMicros now) {
    if (worker_) {
      worker_.reset();
      if (underWay_ && underWay_->done && !*underWay_->done) putBack(std::move(underWay_->rows));
      underWay_.reset();
    }
    if (!store_ || waiting_.empty()) return {};
    auto done = store_->append(waiting_, now);
    if (done) waiting_.clear();
    return done;
  }
  // Rows not stored yet, a batch under way among them.
  std::size_t waiting() const { return waiting_.size() + (underWay_ ? underWay_->rows.size() : 0); }
  std::uint64_t lost() const { return lost_; }
  const std::string& problem() const { return problem_; }

 private:
  struct UnderWay {
    std::vector<Row> rows;
    std::optional<Result<void>> done;  // set on the worker before it is posted back
  };
  void back(UnderWay& u) {
    const Result<void> done = *u.done;
    std::vector<Row> rows = std::move(u.rows);
    underWay_.reset();
    if (!done) putBack(std::move(rows));
    stored(done);
  }
  // A refused batch goes ahead of what came since; beyond the bound, the
  // oldest go, counted.
  void putBack(std::vector<Row> rows) {
    rows.insert(rows.end(), std::make_move_iterator(waiting_.begin()),
                std::make_move_iterator(waiting_.end()));
    waiting_ = std::move(rows);
    if (waiting_.size() > most_) {
      const std::size_t drop = waiting_.size() - most_;
      waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
      lost_ += drop;
    }
  }
  void stored(const Result<void>& done) {
    if (!done) {
      if (problem_.empty() && told_) told_(done.error().text());
      problem_ = done.error().text();
      return;
    }
    if (!problem_.empty()) {
      problem_.clear();
      if (told_) told_({});
    }
  }

  Clock& clock_;
  std::unique_ptr<Store> store_;
  const std::chrono::milliseconds every_;
  const std::size_t most_;
  const std::function<void(const std::string&)> told_;
  std::vector<Row> waiting_;
  Clock::TimePoint last_;
  std::uint64_t lost_ = 0;
  std::string problem_;
  std::function<void(std::function<void()>)> post_;
  std::shared_ptr<UnderWay> underWay_;  // the batch on the worker, if any
  // Outcomes posted after the batch went find it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Last: it ends, its batch written, before the store goes.
  std::unique_ptr<SerialWorker> worker_;
};

}  // namespace morvantis
