#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace morvantis {

// Wall time taken from an injected Clock: the wall time at one instant plus
// how far the clock has moved since, so that a test moving a ManualClock
// moves the stamps of what the station records.
class WallTime {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  explicit WallTime(Clock& clock = Clock::steady(),
                    TimePoint at = std::chrono::system_clock::now());
  TimePoint now() const;

  // UTC, ISO 8601 with milliseconds: "2026-12-24T13:24:14.123Z".
  static std::string text(TimePoint t);
  // The same form read back; none for anything else.
  static std::optional<TimePoint> parse(const std::string& text);

 private:
  Clock* clock_;
  Clock::TimePoint clockAt_;
  TimePoint wallAt_;
};

}  // namespace morvantis
