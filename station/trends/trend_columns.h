#pragma once

#include <optional>
#include <vector>

#include "platform/result.h"
#include "station/trends/trend_store.h"

namespace morvantis {

// What one pen shows in one pixel column: the span of its good values there
// (none: a gap), whether some of the column was bad, and its value at the
// column's end (none: bad or not known).
struct TrendColumn {
  std::optional<double> min, max, last;
  bool bad = false;
  bool operator==(const TrendColumn&) const = default;
};

// [from, to) over `pixels` columns, from `buckets` of `width` microseconds
// each (a raw sample is a bucket of 1), oldest first, and what the pen
// showed before `from`. The cost is the buckets' and the pixels', never
// more: a week at the minute level is a few thousand buckets.
std::vector<TrendColumn> trendColumns(const std::optional<TrendSample>& before,
                                      const std::vector<TrendBucket>& buckets, std::int64_t width,
                                      WallMicros from, WallMicros to, int pixels);

// The level that serves a column of `columnMicros`: the coarsest no wider
// than the column; -1: raw samples (a column narrower than a second).
int trendLevelFor(std::int64_t columnMicros);

// The buckets of `level` beginning in [from, to); level -1: the raw samples
// in it, each a bucket of 1 us.
Result<std::vector<TrendBucket>> readTrendBuckets(TrendStore& store, const std::string& tag,
                                                  int level, WallMicros from, WallMicros to);

// A pen's columns read from the store through the level that serves them.
Result<std::vector<TrendColumn>> readTrendColumns(TrendStore& store, const std::string& tag,
                                                  WallMicros from, WallMicros to, int pixels);

}  // namespace morvantis
