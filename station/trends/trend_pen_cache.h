#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/trends/trend_columns.h"

namespace morvantis {

// A pen's buckets as its last read left them, so that a view moved, grown
// or refreshed reads from the store only what it did not hold before (a
// pan by a hundredth of the range reads a hundredth of it), and a view left
// as it was reads only its newest bucket again (the one still filling).
// It keeps the buckets of the level in use over the view's range and no
// more: fewer than ten a pixel column. The columns are those
// readTrendColumns gives for the same range.
class TrendPenCache {
 public:
  Result<std::vector<TrendColumn>> columns(TrendStore& store, const std::string& tag,
                                           WallMicros from, WallMicros to, int pixels);
  std::size_t buckets() const { return buckets_.size(); }

 private:
  Result<std::vector<TrendBucket>> fetch(TrendStore& store, const std::string& tag, WallMicros from,
                                         WallMicros to) const;
  Result<void> reread(TrendStore& store, const std::string& tag, WallMicros first, WallMicros to,
                      bool sameLevel);

  int level_ = -2;  // -2: nothing held; -1: raw samples as buckets of 1 us
  std::int64_t width_ = 1;
  WallMicros first_ = 0, to_ = 0;
  std::optional<TrendSample> before_;  // the pen's last sample before first_
  std::vector<TrendBucket> buckets_;   // those beginning in [first_, to_), oldest first
};

}  // namespace morvantis
