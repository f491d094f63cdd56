#pragma once

#include <optional>
#include <string>

namespace morvantis {

// The states of an alarm as alarm management names them; "unknown" is an
// alarm whose PLC cannot be heard, which is never taken for normal.
enum class AlarmState {
  Normal,              // A
  Unacknowledged,      // B: active, not acknowledged
  Acknowledged,        // C: active, acknowledged
  ReturnedUnacked,     // D: normal again, not acknowledged
  Latched,             // E: normal again, held until reset
  Shelved,             // F
  SuppressedByDesign,  // G
  OutOfService,        // H
  Unknown,
};

const char* alarmStateWord(AlarmState s);
std::optional<AlarmState> alarmStateOf(const std::string& word);
// Whether an operator is still asked to act (acknowledge or reset).
inline bool alarmNeedsAck(AlarmState s) {
  return s == AlarmState::Unacknowledged || s == AlarmState::ReturnedUnacked ||
         s == AlarmState::Latched;
}
inline bool alarmActive(AlarmState s) {
  return s == AlarmState::Unacknowledged || s == AlarmState::Acknowledged;
}

}  // namespace morvantis
