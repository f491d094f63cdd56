/*
 * Latches the horn on from a batch of engine changes; `silence` alone releases it.
 */
#include "station/alarms/alarm_horn.h"

namespace morvantis {

bool AlarmHorn::heard(const AlarmEngine& engine, const std::vector<AlarmChange>& changes) {
  if (sounding_) return false;
  // A smaller number is more urgent: with `priority_` 2, priorities 1 and 2 start it, 3 does not.
  for (const AlarmChange& c : changes)
    if (c.to == AlarmState::Unacknowledged && c.from != AlarmState::Unacknowledged &&
        engine.rules()[c.rule].priority <= priority_) {
      sounding_ = true;
      return true;
    }
  return false;
}

Result<void> AlarmHorn::silence(const std::string& who) {
  if (who.empty()) return Error::of("sign in first: the horn is silenced in someone's name");
  if (!sounding_) return Error::of("the horn is silent");
  sounding_ = false;
  return {};
}

}  // namespace morvantis
