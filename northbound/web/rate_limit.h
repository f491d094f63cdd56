#pragma once

#include <map>
#include <string>

#include "platform/clock.h"

namespace morvantis::web {

// So many requests per key (a remote address) at once, then so many a
// second, on the injected clock. Keys that have filled up again are
// forgotten, so that the table does not grow with every address seen.
class RateLimit {
 public:
  RateLimit(Clock& clock, double burst, double perSecond)
      : clock_(clock), burst_(burst), perSecond_(perSecond) {}
  // Whether `key` may do one more now; counts it when it may.
  bool take(const std::string& key);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::TimePoint at{};
  };
  void forgetFull(Clock::TimePoint now);

  Clock& clock_;
  double burst_, perSecond_;
  std::map<std::string, Bucket> buckets_;
  Clock::TimePoint swept_{};
};

}  // namespace morvantis::web
