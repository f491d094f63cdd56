#include "northbound/web/rate_limit.h"

#include <algorithm>

namespace morvantis::web {

namespace {

double seconds(Clock::Duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

bool RateLimit::take(const std::string& key) {
  const Clock::TimePoint now = clock_.now();
  forgetFull(now);
  auto [it, made] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!made) b.tokens = std::min(burst_, b.tokens + perSecond_ * seconds(now - b.at));
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimit::forgetFull(Clock::TimePoint now) {
  // Once a minute is enough to keep the table to the addresses of late.
  if (now - swept_ < std::chrono::minutes(1)) return;
  swept_ = now;
  std::erase_if(buckets_, [&](const auto& kv) {
    return kv.second.tokens + perSecond_ * seconds(now - kv.second.at) >= burst_;
  });
}

}  // namespace morvantis::web
