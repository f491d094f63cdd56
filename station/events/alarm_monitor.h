#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/value.h"
#include "runtime/variable_store.h"
#include "station/events/alarm_rule.h"
#include "station/events/event.h"

namespace morvantis {

class EventLog;

// Raises an alarm in the event log when its rule's variable turns it on and
// ends it when it goes off, on the runtime's thread as the store tells
// changes. A value that is no number (not yet received) changes nothing.
class AlarmMonitor {
 public:
  struct Config {
    std::vector<AlarmRule> rules;
    std::string language;                                     // of the texts
    std::vector<std::string> machines;                        // designations
    std::function<void(const std::string& error)> onFailure;  // an entry not stored
  };
  AlarmMonitor(VariableStore& store, EventLog& events, Config config);
  ~AlarmMonitor();
  AlarmMonitor(const AlarmMonitor&) = delete;
  AlarmMonitor& operator=(const AlarmMonitor&) = delete;

  // Whether a rule is on now.
  bool anyActive() const;
  // The condition's name of rule `index`, as the event log keeps it.
  static std::string condition(std::size_t index);
  // The entry's text in the monitor's language when it is one of the
  // rules' alarms (stored in the language of the station that raised it),
  // else as stored.
  std::string textOf(const Event& e) const;
  // What an entry of the rule names as its source: "VAR bit N" or "VAR".
  static std::string sourceOf(const AlarmRule& rule);
  // Whether `value` turns `rule` on.
  static bool active(const AlarmRule& rule, const Value& value);
  // The machine whose variable `var` is ("Ch1.M1_..." is M1's); empty: none.
  static std::string machineOf(const std::string& var, const std::vector<std::string>& machines);

 private:
  void changed(std::size_t index, const Value& value);

  VariableStore& store_;
  EventLog& events_;
  Config config_;
  std::vector<VariableStore::Token> tokens_;
  std::vector<bool> on_;
};

}  // namespace morvantis
