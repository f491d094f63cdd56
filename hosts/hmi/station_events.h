#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "project/project.h"
#include "station/alarms/alarm_engine.h"
#include "station/alarms/alarm_inputs.h"
#include "station/alarms/alarm_journal.h"
#include "station/events/alarm_monitor.h"
#include "station/events/event_log.h"

namespace morvantis::hmi {

class ClockTimer;
class ErrorLog;

// The station's event list and its alarm rules: opened in the state
// database, fed by the host, watched by the header and the events screen.
class StationEvents {
 public:
  struct Config {
    std::string file;  // the state database
    // Who acknowledges: the signed-in user's name; `signInNeeded` while the
    // project has sign-in and nobody is signed in.
    std::function<QString()> user;
    std::function<bool()> signInNeeded;
  };
  // Fails when the list cannot open. An alarm rule on a variable no PLC
  // has is told to `errors`.
  static Result<std::unique_ptr<StationEvents>> open(StandardHost& host, const Project& project,
                                                     ErrorLog& errors, Config config);
  ~StationEvents();

  EventLog& log() { return log_; }
  // Something is wrong now: a PLC offline or an alarm rule on.
  bool wrongNow() const;
  int unacknowledged() const { return log_.unacknowledgedAlarms(); }
  // Acknowledges in the name of who is signed in; false (nothing changed)
  // while sign-in is needed first.
  bool acknowledge(const std::vector<std::int64_t>& ids);
  // An entry's text as this station shows it (alarms in its language).
  std::string textOf(const Event& e) const { return alarms_ ? alarms_->textOf(e) : e.text; }
  bool mayAcknowledge() const { return !config_.signInNeeded || !config_.signInNeeded(); }
  // The alarm rules' states; null without rules.
  const AlarmEngine* alarmEngine() const { return engine_.get(); }
  // In the name of who is signed in; why not, when refused.
  Result<void> acknowledgeAlarm(std::size_t rule);
  // In the name of `who`, signed in elsewhere (the web view).
  Result<void> acknowledgeAlarmAs(std::size_t rule, const std::string& who);
  Result<void> shelveAlarm(std::size_t rule, const std::string& reason, Clock::Duration duration);
  Result<void> unshelveAlarm(std::size_t rule);
  // Hears every change of the list.
  [[nodiscard]] Subscription listen(std::function<void()> changed) {
    return changed_.listen(std::move(changed));
  }

 private:
  StationEvents(StandardHost& host, ErrorLog& errors, Config config, EventLog& log);
  void failed(const std::string& why);
  void openAlarms(const Project& project, Clock& clock);
  // Records what changed of the alarms' states, as one batch.
  void recordAlarms();
  std::string signedInName() const;

  StandardHost& host_;
  ErrorLog& errors_;
  Config config_;
  EventLog& log_;
  Hook<> changed_;
  Subscription failures_, logChanged_;
  std::unique_ptr<AlarmMonitor> alarms_;
  std::unique_ptr<AlarmEngine> engine_;
  std::unique_ptr<AlarmInputs> inputs_;
  std::unique_ptr<AlarmJournal> alarmJournal_;
  std::unique_ptr<ClockTimer> alarmTick_;
  std::unique_ptr<ClockTimer> writeTick_;
  Subscription linkChanged_;
  Clock* clock_ = nullptr;
  bool failing_ = false;  // a failure to keep an entry is told once a run
};

}  // namespace morvantis::hmi
