#pragma once

#include <chrono>
#include <cstdint>

namespace morvantis {

// How much history a station keeps: changes older than `age` go, and the
// oldest go first once the file or the memory would hold more than their
// size; whichever comes first. A byte's latest state is always kept.
struct HistoryBounds {
  std::chrono::seconds age = std::chrono::hours(24 * 7);
  std::int64_t fileBytes = 256ll << 20;
  std::int64_t memoryBytes = 128ll << 20;
};

}  // namespace morvantis
