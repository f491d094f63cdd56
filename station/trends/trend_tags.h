#pragma once

#include <string>
#include <vector>

#include "station/trends/trend_sample.h"

namespace morvantis {

// A machine as the trends see it: its designation and how many cams it has.
struct TrendMachine {
  std::string designation;
  int cams = 0;
};

// The tags the station records: each machine's six set values and its cams
// (as `settings` says), then every rule's tag, a pattern matched against
// `known` (the store's names). A rule that names a tag already there gives it
// its unit, deadband, interval and scale; no tag is recorded twice.
std::vector<TrendTag> trendTags(const TrendSettings& settings,
                                const std::vector<TrendMachine>& machines,
                                const std::vector<std::string>& known);

}  // namespace morvantis
