#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/scenario/line_parser.h"
#include "hosts/scenario/script.h"
#include "hosts/scenario/script_clock.h"
#include "project/project.h"
#include "station/alarms/alarm_engine.h"
#include "station/alarms/alarm_horn.h"
#include "station/alarms/alarm_inputs.h"

namespace morvantis::scenario {

class Driver;

// The alarm rules of `--alarms PROJECT` on the runtime's variables, in
// script time: it stands still until `advance MS`, so that delays, shelves
// and rates are exact. Every change of state is printed when it happens.
class AlarmSession {
 public:
  static Result<std::unique_ptr<AlarmSession>> open(const std::string& projectFile,
                                                    VariableStore& store);
  ~AlarmSession();

  AlarmEngine& engine() { return *engine_; }
  ScriptClock& clock() { return clock_; }
  AlarmInputs& inputs() { return *inputs_; }
  AlarmHorn* horn() { return horn_.get(); }
  // Prints what changed since it was last asked, a line each, through `say`.
  void tell(Driver& d);
  // Set by the driver: what the session hears between commands is told there.
  Driver* driver = nullptr;

 private:
  AlarmSession(const Project& project, VariableStore& store);
  Project project_;
  ScriptClock clock_;
  std::unique_ptr<AlarmEngine> engine_;
  std::unique_ptr<AlarmInputs> inputs_;
  std::unique_ptr<AlarmHorn> horn_;
};

// `advance MS`, `alarm ACTION N ...`, `alarms`.
Action advanceCommand(LineParser& args, PanelUse& panel);
Action alarmCommand(LineParser& args, PanelUse& panel);
Action alarmsCommand(LineParser& args, PanelUse& panel);

}  // namespace morvantis::scenario
