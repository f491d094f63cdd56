#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/trends/trend_store.h"

namespace morvantis {

// The samples of `tags` in [from, to), every tag's as recorded, in time
// order across tags: time,tag,value,quality. A value is written with all
// the digits that give it back exactly; a bad sample has none and is "bad".
Result<void> writeTrendCsv(TrendStore& store, const std::vector<std::string>& tags, WallMicros from,
                           WallMicros to, std::ostream& out);

// "a,b,c" into its names; a blank one is an error.
Result<std::vector<std::string>> trendTagList(const std::string& text);

}  // namespace morvantis
