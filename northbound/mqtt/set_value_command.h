#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hostkit/set_value_limits.h"
#include "northbound/mqtt/sparkplug_payload.h"
#include "platform/result.h"

namespace morvantis {
class StandardHost;
}

namespace morvantis::mqtt {

// A set value written from the bus, held to what the operator's keypad
// holds it to: the station's edit permission, the level the set value
// needs (PRESET_DEFS Pass) against the configured level, its limits (a
// value outside is refused, not taken to the nearest limit: nobody sees
// it happen), what the PLC variable can hold, and the conflict rule (not
// while the operator edits that machine's set values). Then the PLC's
// answer. Every outcome, refusals included, is a row of the journal with
// its source. Runs on the runtime's thread; the limits are read on a worker
// and the command goes on when they are back.
class SetValueCommand {
 public:
  struct Config {
    int level = 0;              // the password level commands act at
    std::string source;         // the journal's user for these rows
    bool editPermitted = true;  // the station's permission is not 0
    bool journalRequired = false;
    // Reads the set values' limits of a machine when a command comes; they
    // are handed to the second argument on the runtime's thread.
    using Limits = std::function<void(const Result<std::array<SetValueLimits, 6>>&)>;
    std::function<void(const std::string& designation, Limits)> limits;
    // Whether the operator is editing the machine's set values now.
    std::function<bool(const std::string& designation)> operatorEditing;
  };

  SetValueCommand(StandardHost& host, Config config);

  // Writes set value `field` (1..6) of machine `machine` (1-based); `done`
  // hears the empty text when the PLC took it, else why not, on the
  // runtime's thread, unless this object went before.
  void write(int machine, const std::string& designation, int field, const sparkplug::Scalar& value,
             std::function<void(const std::string&)> done);

 private:
  std::string check(const std::string& designation, int field, const std::string& name, double v,
                    const Result<std::array<SetValueLimits, 6>>& limits);
  std::string writeChecked(int machine, const std::string& designation, int field,
                           const std::string& name, double v, const std::string& before,
                           const Result<std::array<SetValueLimits, 6>>& limits);
  void journal(int machine, const std::string& name, const std::string& value,
               const std::string& before, const std::string& result);
  StandardHost& host_;
  Config config_;
  // Limits read back after this object went find it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvantis::mqtt
