#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/value.h"
#include "runtime/channels/modbus/modbus_connection.h"
#include "runtime/channels/modbus/poll_plan.h"
#include "runtime/channels/modbus/tag_map.h"

namespace morvantis::modbus {

// What one poll cycle found for one tag.
struct TagReading {
  bool received = false;
  Value value;        // when received
  std::string error;  // why not, when not received
  bool operator==(const TagReading&) const = default;
};

// What one poll cycle found for one PLC.
struct PollResult {
  bool linkUp = false;
  std::string linkError;  // while the link is down
  // The channel's write count when the cycle began: a write made after that
  // may not be in these readings.
  std::uint64_t writesBefore = 0;
  std::vector<TagReading> tags;  // in the order the poller was given them
};

// Polls one PLC on its own thread over its own connection, reconnecting with
// a bounded back-off after the link is lost. The PLCs of one serial bus
// share one link instead, taking turns on it request by request; a slave
// that does not answer is offline and asked again after the back-off, so
// that it costs the bus its timeout only then. Periods and back-off run on
// `clock`.
class PlcPoller {
 public:
  using Deliver = std::function<void(PollResult)>;

  PlcPoller(PlcConfig plc, std::vector<TagConfig> tags, const std::atomic<std::uint64_t>& writes,
            Clock& clock, std::shared_ptr<SharedLink> link = nullptr);
  ~PlcPoller();

  // `first` receives the first cycle's result, `later` every later one in
  // which the PLC answered otherwise than before (a lost link only when its
  // reason changed); both are called on the poller's thread.
  void start(Deliver first, Deliver later);
  void stop();
  // The next cycle's result is delivered even if nothing changed: the
  // runtime's side has reason to doubt what it was told last.
  void reportNext() { reportNext_ = true; }
  // Hands back a result the receiver is done with, so that a later cycle
  // fills it again instead of allocating; any thread.
  void recycle(PollResult used);
  // Poll cycles completed so far, for diagnostics and benchmarks.
  std::uint64_t cycles() const { return cycles_.load(); }
  // Hears, on the poller's thread, how long each cycle took and how late it
  // began after it was due; set before start, for diagnostics and benchmarks.
  using CycleObserver = std::function<void(Clock::Duration took, Clock::Duration late)>;
  void observeCycles(CycleObserver observer) { observer_ = std::move(observer); }
  // Cycles begin on the grid of poll periods from `epoch` rather than one
  // period after the last began, so that pollers aligned to one epoch poll
  // together and the runtime is woken once for all of them; before start.
  void alignTo(Clock::TimePoint epoch) { epoch_ = epoch; }

 private:
  void run(Deliver first, Deliver later);
  // Reads every request; nullopt when the PLC answered exactly as in the
  // cycle before, so that an unchanged PLC costs no decoding.
  std::optional<PollResult> cycle();
  PollResult linkDown(const ModbusError& error) const;
  PollResult reused();
  // Sleeps until `until`; false when stopped meanwhile.
  bool pause(Clock::TimePoint until);

  const PlcConfig plc_;
  const std::vector<TagConfig> tags_;
  const PollPlan plan_;
  const std::atomic<std::uint64_t>& writes_;
  Clock& clock_;
  const std::shared_ptr<SharedLink> link_;
  ModbusConnection& connection_;  // link_'s, only under its mutex
  const std::string peer_;
  bool unitDown_ = false;  // the slave did not answer; its bus is fine
  std::vector<Words> data_, previous_;
  std::vector<std::optional<ModbusError>> errors_;
  std::vector<int> codes_, previousCodes_;  // per request, 0 when answered
  bool havePrevious_ = false;
  std::uint64_t previousWrites_ = 0;
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<bool> reportNext_{false};
  CycleObserver observer_;
  std::optional<Clock::TimePoint> epoch_;
  std::mutex spareMutex_;
  PollResult spare_;

  std::mutex mutex_;  // with wake_, for the pause between cycles
  std::condition_variable wake_;
  // Set under mutex_ so that a pause cannot miss it; read without it where
  // the poller does not sleep.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace morvantis::modbus
