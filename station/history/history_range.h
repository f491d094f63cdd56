#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "station/history/byte_change.h"

namespace morvantis {

// One machine's status bytes over a span of time: what each held when the
// span began (none: not known) and its changes within, oldest first.
struct MachineHistory {
  std::string machine;
  std::array<std::optional<ByteChange>, kStatusBytes> start{};
  std::array<std::vector<ByteChange>, kStatusBytes> changes{};
};

// The history of [from, to) for the machines asked for.
struct HistoryRange {
  WallMicros from = 0, to = 0;
  std::vector<MachineHistory> machines;
};

}  // namespace morvantis
