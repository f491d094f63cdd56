/*
 * Keeps two views of the same updates under one mutex: a table with the newest state per metric
 * and a bounded queue of changes in arrival order. An update writes the table first and then joins
 * the queue through `append`. `take` empties the queue, while `snapshot` copies the table and
 * leaves the queue alone; seeding touches the table only.
 */
#include "northbound/mqtt/change_buffer.h"

namespace morvantis::mqtt {

ChangeBuffer::ChangeBuffer(const std::vector<BusDevice>& devices, std::size_t limit)
    : up_(devices.size(), true), limit_(limit == 0 ? 1 : limit) {
  for (const BusDevice& d : devices) latest_.emplace_back(d.metrics.size());
}

void ChangeBuffer::seed(std::uint32_t device, std::uint32_t metric, MetricState state) {
  std::lock_guard lock(mutex_);
  latest_.at(device).at(metric) = std::move(state);
}

void ChangeBuffer::seedDevice(std::uint32_t device, bool up) {
  std::lock_guard lock(mutex_);
  up_.at(device) = up;
}

void ChangeBuffer::push(std::uint32_t device, std::uint32_t metric, MetricState state) {
  Change c;
  c.device = device;
  c.metric = metric;
  c.state = state;
  {
    std::lock_guard lock(mutex_);
    latest_.at(device).at(metric) = std::move(state);
  }
  append(std::move(c));
}

void ChangeBuffer::device(std::uint32_t device, bool up, std::uint64_t time) {
  Change c;
  c.kind = up ? Change::Kind::DeviceUp : Change::Kind::DeviceDown;
  c.device = device;
  c.state.time = time;
  {
    std::lock_guard lock(mutex_);
    up_.at(device) = up;
  }
  append(std::move(c));
}

void ChangeBuffer::append(Change c) {
  bool first;
  {
    std::lock_guard lock(mutex_);
    first = changes_.empty();
    // With a limit of 3, a fourth change pushes out the first and `dropped_` rises by 1. The
    // constructor turns a limit of 0 into 1, so there is an element to pop here.
    if (changes_.size() >= limit_) {
      changes_.pop_front();
      ++dropped_;
    }
    changes_.push_back(std::move(c));
  }
  // The mutex is released by now, so the callback may call into this buffer without a deadlock.
  if (first && onFirst) onFirst();
}

ChangeBuffer::Taken ChangeBuffer::take() {
  Taken t;
  std::lock_guard lock(mutex_);
  t.changes.assign(std::make_move_iterator(changes_.begin()),
                   std::make_move_iterator(changes_.end()));
  changes_.clear();
  t.dropped = std::exchange(dropped_, 0);
  return t;
}

ChangeBuffer::Snapshot ChangeBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return {latest_, up_};
}

std::size_t ChangeBuffer::waiting() const {
  std::lock_guard lock(mutex_);
  return changes_.size();
}

}  // namespace morvantis::mqtt
