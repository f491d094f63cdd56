#pragma once

#include <array>
#include <string>
#include <vector>

#include "hostkit/set_value_limits.h"
#include "northbound/mqtt/bus_device.h"
#include "northbound/mqtt/change_buffer.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "runtime/plc_channel.h"
#include "runtime/variable_store.h"
#include "station/events/alarm_rule.h"

namespace morvantis::mqtt {

// Where a metric's value comes from in the runtime's store.
struct MetricBinding {
  enum class From { Variable, LinkOnline, LinkPlc, LinkCause } from = From::Variable;
  std::string variable;
  int bit = -1;             // 0..7: that bit of the variable's whole value
  bool nonZero = false;     // true while the whole value is not zero (an alarm on a byte)
  std::string notReceived;  // the variable that is true while the value was not received
  int setValue = 0;         // 1..6 for a machine's set values, which commands may write
};

// One device per machine, named by its designation: its status bytes and
// their bits, set values (with limits and level), cams, its PLC's link and
// its alarms, each metric with where its value comes from.
struct StationDevice {
  BusDevice bus;
  std::vector<MetricBinding> bindings;  // one per metric
  std::string designation;
  int machine = 0;  // 1-based
};

struct MachineLimits {
  std::array<SetValueLimits, 6> limits{};
  bool known = false;
};

// The devices of the station's machines. `limits` per machine (may be
// empty); alarm texts in `language`; set values writable with `commands`.
std::vector<StationDevice> stationDevices(const std::vector<SimulatedMachine>& machines,
                                          const std::vector<MachineLimits>& limits,
                                          const std::vector<AlarmRule>& alarms,
                                          const std::string& language, bool commands);

// A metric's state as the store and its PLC's link (null: none known) have
// it now; a link metric's time is when the link went on- or offline, any
// other's `now`.
MetricState metricState(const MetricBinding& binding, const VariableStore& store,
                        const PlcLink* link, std::uint64_t now);

}  // namespace morvantis::mqtt
