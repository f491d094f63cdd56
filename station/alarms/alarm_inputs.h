#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "runtime/variable_store.h"
#include "station/alarms/alarm_engine.h"

namespace morvantis {

// Feeds an engine from the runtime's store: each rule's bit and its design
// condition. Every change heard in one turn of the runtime's thread (one
// poll's values) gets the same time, so that alarms of one poll are seen as
// simultaneous and never given an order the PLC did not tell.
class AlarmInputs {
 public:
  struct Config {
    // Runs work after the current turn (the dispatcher's post); without it
    // every change is stamped on its own.
    std::function<void(std::function<void()>)> later;
    // The PLC of a variable, whose link the rules on it follow.
    std::function<std::string(const std::string& var)> plcOf;
    // After each change heard, once the engine has it.
    std::function<void()> heard;
  };
  AlarmInputs(VariableStore& store, AlarmEngine& engine, Clock& clock, Config config);
  ~AlarmInputs();
  AlarmInputs(const AlarmInputs&) = delete;
  AlarmInputs& operator=(const AlarmInputs&) = delete;

  // A PLC's link went down or came back: its rules' states are unknown
  // until their bits are heard again.
  void link(const std::string& plc, bool online);

 private:
  void changed(std::size_t watch, const Value& value);
  Clock::TimePoint turn();

  VariableStore& store_;
  AlarmEngine& engine_;
  Clock& clock_;
  Config config_;
  struct Watch {
    std::vector<std::size_t> rules, conditions;
  };
  std::vector<std::pair<std::string, Watch>> watched_;
  std::vector<std::string> plc_;  // of each rule
  std::vector<VariableStore::Token> tokens_;
  std::shared_ptr<std::optional<Clock::TimePoint>> turnAt_;
};

}  // namespace morvantis
