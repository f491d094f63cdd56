#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/alarms/alarm_engine.h"
#include "station/events/event.h"

namespace morvantis {

class EventLog;

// The alarms' state changes as entries of the station's event list: what the
// events screen shows of alarms, worded once, when they happen, in the
// station's language. An entry is a record, not itself an alarm to
// acknowledge: the engine asks for that.
struct AlarmEvents {
  // The entry's text of a change.
  using Words = std::function<std::string(const AlarmEngine&, const AlarmChange&)>;
  // "TEXT: STATE (WHO: WHY)", the text in `language`, the words the engine's.
  static Words plain(const std::string& language);
  static Event of(const AlarmEngine& engine, const AlarmChange& change, const Words& words);
  // Adds every change; the first failure's error, the others still added.
  static Result<void> add(EventLog& log, const AlarmEngine& engine,
                          const std::vector<AlarmChange>& changes, const Words& words);
};

}  // namespace morvantis
