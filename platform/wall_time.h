#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"

namespace morvantis {

// Wall time: microseconds since 1970-01-01T00:00:00Z. What the station
// records (journal, events, history, lock-outs) is stamped in it, taken
// from the host's Clock.
using WallMicros = std::int64_t;

// The times a stored row may hold: from 1970 to the end of 9999 UTC. A
// stored time outside is damage, left out and counted, never computed with.
inline constexpr WallMicros kLastWallTime = 253402300799999999;
inline bool isStoredTime(WallMicros t) {
  return t >= 0 && t <= kLastWallTime;
}

// The one text form: UTC, ISO 8601 with `places` digits of the second, 3 as
// the journal and the event list store it ("2026-12-24T13:05:00.250Z"), 6 as
// the history writes it ("2026-12-24T13:05:00.250000Z"); a time outside the
// years 0000 to 9999 is shown as "no time (N us)".
std::string formatWallTime(WallMicros t, int places = 6);

// A stored stamp of 3 places read back. A day or an hour beyond its range
// carries over, as rows of earlier versions may hold; none for anything
// else.
std::optional<WallMicros> readWallStamp(const std::string& text);

// What a person types: "YYYY-MM-DDTHH:MM[:SS[.ffffff]]" (or a blank for the
// T) followed by "Z", "+HH:MM" or "-HH:MM"; without a zone it is the local
// time. `now` is "now"; "-90s", "-10m", "-2h", "-1d" are as long before `now`.
Result<WallMicros> parseWallTime(const std::string& text, WallMicros now);

}  // namespace morvantis
