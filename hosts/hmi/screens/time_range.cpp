/*
 * Keeps a time range within its limits and works out zooms; zoomed() only proposes a range, which
 * show() must then apply.
 */
#include "hosts/hmi/screens/time_range.h"

#include <algorithm>

namespace morvantis::hmi {

void TimeRange::show(WallMicros wantedEnd, WallMicros wantedSpan, WallMicros now) {
  span = std::clamp(wantedSpan, minSpan, maxSpan);
  end = std::min(wantedEnd, now);
  following = end >= now;
}

// Zooming 0 to 100 s by 0.5 about 25 s keeps the fraction 0.25: the span is 50 s, the end 25 -
// 12.5 + 50 = 62.5 s.
TimeRange TimeRange::zoomed(double factor, WallMicros around) const {
  if (following) around = end;
  const double wanted =
      std::clamp(static_cast<double>(span) * factor, double(minSpan), double(maxSpan));
  TimeRange r = *this;
  r.span = static_cast<WallMicros>(wanted);
  const double at = std::clamp(static_cast<double>(around - begin()) / double(span), 0.0, 1.0);
  r.end = around - static_cast<WallMicros>(at * double(r.span)) + r.span;
  return r;
}

}  // namespace morvantis::hmi
