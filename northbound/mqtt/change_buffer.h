#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "northbound/mqtt/bus_device.h"

namespace morvantis::mqtt {

// A metric's state: its value, whether it can be trusted, since when.
struct MetricState {
  sparkplug::Scalar value;
  bool good = false;
  std::uint64_t time = 0;  // wall milliseconds
  // A set value's last write: 0 taken, 1 not written, 2 not confirmed (the
  // PLC may hold it). The bus tells no such marks; the web view does.
  int mark = 0;
};

// What the runtime hands to the publisher's thread: every metric's latest
// state (for a birth, never dropped) and the changes in order (for the data
// messages; while the broker is away the oldest beyond `limit` are dropped
// and counted). Any thread; a push holds the lock for a copy only.
class ChangeBuffer {
 public:
  struct Change {
    enum class Kind { Value, DeviceDown, DeviceUp } kind = Kind::Value;
    std::uint32_t device = 0, metric = 0;
    MetricState state;
  };

  ChangeBuffer(const std::vector<BusDevice>& devices, std::size_t limit);

  // The state a metric starts with, not a change.
  void seed(std::uint32_t device, std::uint32_t metric, MetricState state);
  void seedDevice(std::uint32_t device, bool up);
  void push(std::uint32_t device, std::uint32_t metric, MetricState state);
  void device(std::uint32_t device, bool up, std::uint64_t time);

  struct Taken {
    std::vector<Change> changes;
    std::size_t dropped = 0;  // since the last take
  };
  // The changes since the last take.
  Taken take();
  // Every metric's latest state and whether its device is up.
  struct Snapshot {
    std::vector<std::vector<MetricState>> metrics;
    std::vector<bool> up;
  };
  Snapshot snapshot() const;
  std::size_t waiting() const;

  // Called outside the lock when a push finds the buffer empty.
  std::function<void()> onFirst;

 private:
  void append(Change c);
  mutable std::mutex mutex_;
  std::vector<std::vector<MetricState>> latest_;
  std::vector<bool> up_;
  std::deque<Change> changes_;
  std::size_t limit_;
  std::size_t dropped_ = 0;
};

}  // namespace morvantis::mqtt
