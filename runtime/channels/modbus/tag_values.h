#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/value.h"
#include "runtime/channels/modbus/tag_map.h"

namespace morvantis::modbus {

// Registers or bits (0 or 1) as they travel on the wire.
using Words = std::vector<std::uint16_t>;

// The runtime value of a tag from its registers or bits, `data` pointing at
// its first one. A float that is no number (NaN, an infinity) makes the
// whole tag a bad value: `bad` then says which and the value is Empty.
Value decodeTag(const TagConfig& tag, const std::uint16_t* data, std::string* bad = nullptr);

// What the PLC is sent for `value`: the runtime's conversion failures
// (overflow, type mismatch) for a value the tag cannot hold, never a value
// wrapped into its range. Empty and Null are refused rather than sent as 0:
// nobody entered a value.
Words encodeTag(const TagConfig& tag, const Value& value);

// The element types' ranges, as the runtime checks an entry against them.
double lowestOf(TagType type);
double highestOf(TagType type);

}  // namespace morvantis::modbus
