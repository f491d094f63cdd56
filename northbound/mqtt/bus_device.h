#pragma once

#include <string>
#include <vector>

#include "northbound/mqtt/sparkplug_payload.h"

namespace morvantis::mqtt {

// A metric as its birth describes it: name, type, the properties that stay.
struct BusMetric {
  std::string name;
  sparkplug::DataType type = sparkplug::DataType::Int32;
  std::vector<sparkplug::Property> properties;
  bool writable = false;  // a DCMD may ask to write it
};

// A Sparkplug device of the node and its metrics, in the order of their
// indices.
struct BusDevice {
  std::string id;
  std::vector<BusMetric> metrics;
};

}  // namespace morvantis::mqtt
