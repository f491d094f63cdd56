#pragma once

#include <functional>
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
// its source. Runs on the runtime's thread.
class SetValueCommand {
 public:
  struct Config {
    int level = 0;              // the password level commands act at
    std::string source;         // the journal's user for these rows
    bool editPermitted = true;  // the station's permission is not 0
    bool journalRequired = false;
    // The set values' limits of a machine, read when a command comes.
    std::function<Result<std::array<SetValueLimits, 6>>(const std::string& designation)> limits;
    // Whether the operator is editing the machine's set values now.
    std::function<bool(const std::string& designation)> operatorEditing;
  };

  SetValueCommand(StandardHost& host, Config config);

  // Writes set value `field` (1..6) of machine `machine` (1-based); the
  // empty text when the PLC took it, else why not.
  std::string write(int machine, const std::string& designation, int field,
                    const sparkplug::Scalar& value);

 private:
  std::string check(const std::string& designation, int field, const std::string& name, double v);
  void journal(int machine, const std::string& name, const std::string& value,
               const std::string& before, const std::string& result);
  StandardHost& host_;
  Config config_;
};

}  // namespace morvantis::mqtt
