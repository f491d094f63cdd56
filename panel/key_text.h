#pragma once

#include <cstdint>

#include "platform/value.h"

namespace morvantis {

// The caption text number of a footer key for a machine: machine × 100 plus
// the key's own part, in 16-bit signed arithmetic. A result that leaves the
// 16-bit range, on the way or at the end, is an overflow.
inline std::int16_t tastenTextNummer(std::int16_t maschine, std::int16_t zusatz) {
  const std::int16_t hundertfach = Value::long32(std::int32_t{maschine} * 100).toInt16();
  return Value::long32(std::int32_t{hundertfach} + zusatz).toInt16();
}

}  // namespace morvantis
