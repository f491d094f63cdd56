#pragma once

#include "station/history/byte_change.h"

namespace morvantis::hmi {

// What a view along time shows: [end - span, end), the span kept within
// its view's limits and the end not after now; at now the view follows the
// time.
struct TimeRange {
  WallMicros end = 0, span = 0;
  bool following = true;
  WallMicros minSpan = 0, maxSpan = 0;

  WallMicros begin() const { return end - span; }
  void show(WallMicros wantedEnd, WallMicros wantedSpan, WallMicros now);
  // The range zoomed by `factor` (below 1: in) about the moment `around`,
  // which stays at the same fraction of the width; a range that follows
  // now zooms about now. What show() then takes.
  TimeRange zoomed(double factor, WallMicros around) const;
};

}  // namespace morvantis::hmi
