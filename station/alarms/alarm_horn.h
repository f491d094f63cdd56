#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "station/alarms/alarm_engine.h"

namespace morvantis {

// When the horn sounds: an alarm of `priority` or more urgent turning active
// unacknowledged starts it; only an operator's silence ends it, so that an
// alarm that returns before anyone came is still heard of.
class AlarmHorn {
 public:
  explicit AlarmHorn(int priority) : priority_(priority) {}

  // Whether `changes` start it (it was silent and now sounds).
  bool heard(const AlarmEngine& engine, const std::vector<AlarmChange>& changes);
  bool sounding() const { return sounding_; }
  // In the name of who is signed in; refused without one or while silent.
  Result<void> silence(const std::string& who);
  int priority() const { return priority_; }

 private:
  int priority_;
  bool sounding_ = false;
};

}  // namespace morvantis
