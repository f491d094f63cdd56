#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/history/byte_change.h"

namespace morvantis {

// One recorded value of a tag. A bad sample carries no value: from it until
// the next good one the tag was not known (the link down, no number sent),
// and that stretch is a gap, never bridged.
struct TrendSample {
  WallMicros time = 0;
  double value = 0;
  bool good = false;
  bool operator==(const TrendSample&) const = default;
};

// What a tag did in one bucket of an aggregate level: min and max of its
// good values (none: none in it), the last sample's value (none: it was
// bad), how many samples fell in it.
struct TrendBucket {
  std::int64_t index = 0;  // the bucket's start / its level's width
  std::optional<double> min, max, last;
  std::int64_t samples = 0, good = 0;
  bool operator==(const TrendBucket&) const = default;
};

// The aggregate levels' widths: a pixel column of any range up to a week
// takes at most a few hundred buckets of the finest level at least as wide.
inline constexpr std::array<std::int64_t, 5> kTrendLevelMicros = {1'000'000, 10'000'000, 60'000'000,
                                                                  600'000'000, 3'600'000'000};

// Folds a sample into its bucket of a level.
void fold(TrendBucket& b, const TrendSample& s);

// What the project names for trending: a tag by its name or by a pattern
// ('*' any run of characters, '?' one), with how it is recorded and drawn.
struct TrendTagRule {
  std::string tag;  // a name or a pattern
  std::string unit;
  double deadband = 0;                    // a change within it is not recorded
  std::chrono::milliseconds interval{0};  // at most one sample per this
  std::optional<double> low, high;        // the pen's scale; none: from its values
};

// One tag the station records.
struct TrendTag {
  std::string name;
  std::string unit;
  double deadband = 0;
  std::chrono::milliseconds interval{0};
  std::optional<double> low, high;
  // A set value's Min and Max, drawn as a band.
  std::optional<double> bandLow, bandHigh;
};

// How much of the trends the station keeps, like the bit history's bounds.
struct TrendBounds {
  std::chrono::seconds age = std::chrono::hours(24 * 7);
  std::int64_t fileBytes = 512ll << 20;
};

// The project's "trends": whether the set values and the cams are recorded,
// the further tags, and the bounds.
struct TrendSettings {
  bool setValues = true;
  bool cams = true;
  std::vector<TrendTagRule> tags;
  // Applies to the set values and cams, and to a rule that names none.
  double deadband = 0;
  std::chrono::milliseconds interval{0};
  TrendBounds bounds;
};

// Whether `name` matches `pattern` ('*', '?').
bool trendPatternMatches(const std::string& pattern, const std::string& name);

}  // namespace morvantis
