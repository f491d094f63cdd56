#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hostkit/panel_runtime.h"
#include "hostkit/standard_host.h"
#include "platform/hook.h"
#include "platform/result.h"
#include "project/project.h"
#include "runtime/variable_store.h"

namespace morvantis {
class SimulatedPlc;
}  // namespace morvantis

namespace morvantis::hmi {

class HmiHost;
class PictureFaults;

// What the station runs its panels on: the host with the project's texts
// and variables, the PLC channel the project names (or the simulated PLC),
// and the panel module. No widget of its own.
class StationRuntime {
 public:
  // `modulePath` empty: the project's module. The last loaded presets of a
  // plant database are kept in `stateFolder`. `wakeUp` is called from the
  // channel's thread when work waits for the runtime's. All of it runs on
  // `clock`.
  static Result<std::unique_ptr<StationRuntime>> start(const Project& project, Clock& clock,
                                                       const std::string& modulePath,
                                                       const std::string& stateFolder,
                                                       std::function<void()> wakeUp);
  ~StationRuntime();
  StationRuntime(const StationRuntime&) = delete;
  StationRuntime& operator=(const StationRuntime&) = delete;

  StandardHost& host() const { return runtime_->host(); }
  SimulatedPlc* simulatedPlc() const { return simulated_; }
  Result<Panel> createPanel() const { return runtime_->createPanel(); }
  // Which of the panel's pictures could not be loaded.
  PictureFaults& pictureFaults() const;
  // The work of one event is done: what comes next looks at the tree's files again.
  void nextTurn();

  // The selected machine or password level was set or written.
  Hook<> onSelection;

 private:
  StationRuntime() = default;
  static void definePanelVariables(const Project& project, StandardHost& host);

  HmiHost* hmiHost_ = nullptr;  // the host, as made here; owned by runtime_
  SimulatedPlc* simulated_ = nullptr;
  std::unique_ptr<PanelRuntime> runtime_;
  VariableStore::Token machineToken_ = 0, levelToken_ = 0;
  Subscription written_;
};

}  // namespace morvantis::hmi
