/*
 * Turns alarm states into words and back through one shared table, so the two directions cannot
 * disagree.
 */
#include "station/alarms/alarm_state.h"

namespace morvantis {

namespace {
// Must follow the enumerators' order, with Unknown last, since both functions index it by the
// state's number.
constexpr const char* kWords[] = {
    "normal",  "unacknowledged", "acknowledged",         "returned unacknowledged",
    "latched", "shelved",        "suppressed by design", "out of service",
    "unknown"};
}  // namespace

const char* alarmStateWord(AlarmState s) {
  return kWords[static_cast<int>(s)];
}

std::optional<AlarmState> alarmStateOf(const std::string& word) {
  for (int i = 0; i <= static_cast<int>(AlarmState::Unknown); ++i)
    if (word == kWords[i]) return static_cast<AlarmState>(i);
  return std::nullopt;
}

}  // namespace morvantis
