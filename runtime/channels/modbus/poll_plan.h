#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/channels/modbus/tag_map.h"

namespace morvantis::modbus {

// One read request of a poll cycle.
struct ReadRequest {
  Table table = Table::Holding;
  std::uint16_t address = 0;
  std::uint16_t count = 0;
};

// The requests that read a set of tags, and where each tag's data lies.
struct PollPlan {
  struct Slot {
    std::size_t request = 0;
    std::size_t offset = 0;  // of the tag's first register or bit in the request
  };
  std::vector<ReadRequest> requests;
  std::vector<Slot> slots;  // one per tag, in the order given
};

// The most a read request may carry.
inline constexpr int kMaxReadRegisters = 125;
inline constexpr int kMaxReadBits = 2000;

// As few requests as the protocol allows: tags of one table whose ranges
// touch or overlap share a request up to the protocol's limit; gaps are
// never read, since a PLC may answer an unmapped address with an exception.
PollPlan planPolls(const std::vector<const TagConfig*>& tags);

}  // namespace morvantis::modbus
