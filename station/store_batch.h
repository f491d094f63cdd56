#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/wall_time.h"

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
  Result<void> flush(WallMicros now) {
    last_ = clock_.now();
    if (!store_ || waiting_.empty()) return {};
    auto done = store_->append(waiting_, now);
    if (!done) {
      if (problem_.empty() && told_) told_(done.error().text());
      problem_ = done.error().text();
      return done;
    }
    waiting_.clear();
    if (!problem_.empty()) {
      problem_.clear();
      if (told_) told_({});
    }
    return {};
  }
  std::size_t waiting() const { return waiting_.size(); }
  std::uint64_t lost() const { return lost_; }
  const std::string& problem() const { return problem_; }

 private:
  Clock& clock_;
  std::unique_ptr<Store> store_;
  const std::chrono::milliseconds every_;
  const std::size_t most_;
  const std::function<void(const std::string&)> told_;
  std::vector<Row> waiting_;
  Clock::TimePoint last_;
  std::uint64_t lost_ = 0;
  std::string problem_;
};

}  // namespace morvantis
