/*
 * Turns a pen's stored history into one span per pixel column. The reading functions pick a level
 * from the column's width, fetch its buckets and the sample before them, and hand both to the pure
 * merging step. There a value holds until the next bucket replaces it, so a column with no bucket
 * still shows what was carried into it.
 */
#include "station/trends/trend_columns.h"

#include <algorithm>

namespace morvantis {

std::vector<TrendColumn> trendColumns(const std::optional<TrendSample>& before,
                                      const std::vector<TrendBucket>& buckets, std::int64_t width,
                                      WallMicros from, WallMicros to, int pixels) {
  std::vector<TrendColumn> out(static_cast<std::size_t>(std::max(pixels, 0)));
  if (out.empty() || to <= from) return out;
  std::optional<double> carried;
  if (before && before->good) carried = before->value;
  const double span = static_cast<double>(to - from);
  std::size_t b = 0;
  for (int c = 0; c < pixels; ++c) {
    // Reckoned from the whole span each time, so that rounding does not add up: 0 to 10 over 4
    // pixels ends at 2, 5, 7 and 10.
    const WallMicros end =
        from + static_cast<WallMicros>(span * static_cast<double>(c + 1) / pixels);
    TrendColumn& col = out[static_cast<std::size_t>(c)];
    col.min = col.max = carried;
    // b runs on across columns, so each bucket goes into one column at most, the one its start
    // falls in; this needs them oldest first.
    for (; b < buckets.size() && buckets[b].index * width < end; ++b) {
      const TrendBucket& k = buckets[b];
      if (k.index * width + width <= from) {
        // Before the range: only what it leaves behind counts.
        carried = k.last;
        // The column took the older carried value above, so it is set anew.
        col.min = col.max = carried;
        continue;
      }
      if (k.min) {
        col.min = col.min ? std::min(*col.min, *k.min) : *k.min;
        col.max = col.max ? std::max(*col.max, *k.max) : *k.max;
      }
      if (k.good < k.samples) col.bad = true;
      carried = k.last;
    }
    // Nothing known came in and nothing good was found here.
    if (!carried && !col.min) col.bad = true;
    col.last = carried;
  }
  return out;
}

// The last level that fits wins, which relies on the table going from fine to coarse.
int trendLevelFor(std::int64_t columnMicros) {
  int level = -1;
  for (std::size_t i = 0; i < kTrendLevelMicros.size(); ++i)
    if (kTrendLevelMicros[i] <= columnMicros) level = static_cast<int>(i);
  return level;
}

Result<std::vector<TrendBucket>> readTrendBuckets(TrendStore& store, const std::string& tag,
                                                  int level, WallMicros from, WallMicros to) {
  if (level >= 0) return store.buckets(tag, level, from, to);
  std::vector<TrendBucket> raw;
  for (const TrendSample& s : MORVANTIS_TRY(store.samples(tag, from, to))) {
    TrendBucket k;
    // With a width of 1 the index is the time itself.
    k.index = s.time;
    fold(k, s);
    raw.push_back(k);
  }
  return raw;
}

Result<std::vector<TrendColumn>> readTrendColumns(TrendStore& store, const std::string& tag,
                                                  WallMicros from, WallMicros to, int pixels) {
  if (pixels <= 0 || to <= from) return std::vector<TrendColumn>{};
  const int level = trendLevelFor((to - from) / pixels);
  if (level < 0)
    return trendColumns(MORVANTIS_TRY(store.before(tag, from)),
                        MORVANTIS_TRY(readTrendBuckets(store, tag, level, from, to)), 1, from, to,
                        pixels);
  const std::int64_t width = kTrendLevelMicros[static_cast<std::size_t>(level)];
  // The bucket that holds `from` begins before it and goes in the first
  // column; what the pen showed before is the last sample before that bucket.
  const WallMicros first = from >= 0 ? (from / width) * width : from;
  auto buckets = MORVANTIS_TRY(readTrendBuckets(store, tag, level, first, to));
  return trendColumns(MORVANTIS_TRY(store.before(tag, first)), buckets, width, from, to, pixels);
}

}  // namespace morvantis
