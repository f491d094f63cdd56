#include "station/trends/trend_pen_cache.h"

#include <algorithm>

namespace morvantis {

Result<std::vector<TrendBucket>> TrendPenCache::fetch(TrendStore& store, const std::string& tag,
                                                      WallMicros from, WallMicros to) const {
  if (from >= to) return std::vector<TrendBucket>{};
  return readTrendBuckets(store, tag, level_, from, to);
}

Result<void> TrendPenCache::reread(TrendStore& store, const std::string& tag, WallMicros first,
                                   WallMicros to, bool sameLevel) {
  const auto start = [&](const TrendBucket& b) { return b.index * width_; };
  const bool overlaps = sameLevel && first < to_ && to > first_;
  if (!overlaps) {
    buckets_ = MORVANTIS_TRY(fetch(store, tag, first, to));
    before_ = MORVANTIS_TRY(store.before(tag, first));
    first_ = first;
    to_ = to;
    return {};
  }
  // The older end: buckets read before what is held, or those left behind
  // dropped, the last of them telling what the pen showed before.
  if (first < first_) {
    auto older = MORVANTIS_TRY(fetch(store, tag, first, first_));
    before_ = MORVANTIS_TRY(store.before(tag, first));
    buckets_.insert(buckets_.begin(), older.begin(), older.end());
  } else if (first > first_) {
    const auto kept = std::find_if(buckets_.begin(), buckets_.end(),
                                   [&](const TrendBucket& b) { return start(b) >= first; });
    if (kept != buckets_.begin()) {
      const TrendBucket& left = *(kept - 1);
      before_ = TrendSample{start(left), left.last.value_or(0), left.last.has_value()};
    }
    buckets_.erase(buckets_.begin(), kept);
  }
  first_ = first;
  // The newer end: from the newest bucket held, which may have filled since
  // (or had later ones not yet written), up to the new end; a shorter range
  // drops what begins after its end.
  const WallMicros from = buckets_.empty() ? first_ : std::min(start(buckets_.back()), to);
  buckets_.erase(std::find_if(buckets_.begin(), buckets_.end(),
                              [&](const TrendBucket& b) { return start(b) >= from; }),
                 buckets_.end());
  auto newer = MORVANTIS_TRY(fetch(store, tag, from, to));
  buckets_.insert(buckets_.end(), newer.begin(), newer.end());
  to_ = to;
  return {};
}

Result<std::vector<TrendColumn>> TrendPenCache::columns(TrendStore& store, const std::string& tag,
                                                        WallMicros from, WallMicros to,
                                                        int pixels) {
  if (pixels <= 0 || to <= from) return std::vector<TrendColumn>{};
  const int level = trendLevelFor((to - from) / pixels);
  const bool same = level == level_;
  level_ = level;
  width_ = level < 0 ? 1 : kTrendLevelMicros[static_cast<std::size_t>(level)];
  // As readTrendColumns: the bucket that holds `from` goes in the first column.
  const WallMicros first = level < 0 ? from : from >= 0 ? (from / width_) * width_ : from;
  if (auto read = reread(store, tag, first, to, same); !read) {
    // Nothing is kept that the store was not seen to hold.
    level_ = -2;
    buckets_.clear();
    return std::move(read).error();
  }
  return trendColumns(before_, buckets_, width_, from, to, pixels);
}

}  // namespace morvantis
