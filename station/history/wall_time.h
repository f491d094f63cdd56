#pragma once

#include <string>

#include "platform/result.h"
#include "station/history/byte_change.h"

namespace morvantis {

// "2026-12-24T13:05:00.250000Z": a history time in UTC, to the microsecond.
std::string formatWallTime(WallMicros t);
// Reads "YYYY-MM-DDTHH:MM[:SS[.ffffff]]" (or a blank for the T) followed by
// "Z", "+HH:MM" or "-HH:MM"; without a zone it is the local time. `now` is
// "now"; "-90s", "-10m", "-2h", "-1d" are as long before `now`.
Result<WallMicros> parseWallTime(const std::string& text, WallMicros now);

}  // namespace morvantis
