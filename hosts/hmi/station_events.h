#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/standard_host.h"
#include "project/project.h"
#include "runtime/serial_worker.h"
#include "station/alarms/alarm_engine.h"
#include "station/alarms/alarm_events.h"
#include "station/alarms/alarm_horn.h"
#include "station/alarms/alarm_inputs.h"
#include "station/alarms/alarm_journal.h"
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
    // The signed-in operator's password level: out of service needs 5.
    std::function<int()> level;
    // How an alarm's change reads in the event list (the station's language).
    AlarmEvents::Words words;
    // The event's text of a silenced horn.
    std::function<std::string()> silenced;
  };
  // Fails when the list cannot open. An alarm rule on a variable no PLC
  // has is told to `errors`.
  static Result<std::unique_ptr<StationEvents>> open(StandardHost& host, const Project& project,
                                                     ErrorLog& errors, Config config);
  ~StationEvents();

  EventLog& log() { return log_; }
  // Something is wrong now: a PLC offline, an alarm active or unknown.
  bool wrongNow() const;
  // The list's entries and the alarms waiting for an acknowledgement.
  int unacknowledged() const;
  // Acknowledges in the name of who is signed in; false (nothing changed)
  // while sign-in is needed first.
  bool acknowledge(const std::vector<std::int64_t>& ids);
  // An entry's text as this station shows it (an alarm's change is worded
  // in the station's language when it happens).
  std::string textOf(const Event& e) const { return e.text; }
  bool mayAcknowledge() const { return !config_.signInNeeded || !config_.signInNeeded(); }
  // The alarm rules' states; null without rules.
  const AlarmEngine* alarmEngine() const { return engine_.get(); }
  // A rule's text in the station's language.
  const std::string& alarmText(std::size_t rule) const {
    return engine_->rules()[rule].text(language_);
  }
  // In the name of who is signed in; why not, when refused.
  Result<void> acknowledgeAlarm(std::size_t rule);
  // In the name of `who`, signed in elsewhere (the web view).
  Result<void> acknowledgeAlarmAs(std::size_t rule, const std::string& who);
  Result<void> shelveAlarm(std::size_t rule, const std::string& reason, Clock::Duration duration);
  Result<void> unshelveAlarm(std::size_t rule);
  // Out of service and back: at password level 5, with a reason.
  Result<void> removeAlarmFromService(std::size_t rule, const std::string& reason);
  Result<void> returnAlarmToService(std::size_t rule);
  bool mayTakeOutOfService() const {
    return mayAcknowledge() && config_.level && config_.level() >= 5;
  }
  // Acknowledges each that asks for it; the first refusal.
  Result<void> acknowledgeAlarms(const std::vector<std::size_t>& rules);
  // The horn; null without one in the project.
  const AlarmHorn* horn() const { return horn_.get(); }
  // Silences it in the name of who is signed in; the silence is an event.
  Result<void> silenceHorn();
  // Moves delays and shelves on to the clock's now and records what changed
  // (the station's timer does so four times a second).
  void tick();
  // Waits until the alarm changes given so far are in the record.
  void drainAlarms();
  // Hears every change of the list.
  [[nodiscard]] Subscription listen(std::function<void()> changed) {
    return changed_.listen(std::move(changed));
  }

 private:
  StationEvents(StandardHost& host, ErrorLog& errors, Config config, EventLog& log);
  void failed(const std::string& why);
  void openAlarms(const Project& project, Clock& clock);
  // Records what changed of the alarms' states, as one batch, on the
  // record's worker.
  void recordAlarms();
  // From the worker: told on the runtime's thread.
  void alarmFailed(const std::string& why);
  std::string signedInName() const;
  // The horn's PLC output and sound follow whether it sounds.
  void sound(bool on);

  StandardHost& host_;
  ErrorLog& errors_;
  Config config_;
  EventLog& log_;
  Hook<> changed_;
  Subscription failures_, logChanged_;
  std::unique_ptr<AlarmEngine> engine_;
  std::unique_ptr<AlarmInputs> inputs_;
  std::unique_ptr<AlarmJournal> alarmJournal_;
  std::unique_ptr<ClockTimer> alarmTick_;
  std::unique_ptr<ClockTimer> writeTick_;
  std::unique_ptr<AlarmHorn> horn_;
  Project::AlarmHandling::Horn hornConfig_;
  std::unique_ptr<ClockTimer> hornSound_;
  Subscription linkChanged_;
  Clock* clock_ = nullptr;
  std::string language_;
  bool recordQueued_ = false;
  bool adding_ = false;  // the alarms' entries of one batch go to the list
  // Gone with this object: a queued recording then does nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool failing_ = false;  // a failure to keep an entry is told once a run
  // Last: the record is the worker's alone, its jobs done before it goes.
  std::unique_ptr<SerialWorker> alarmWriter_;
};

}  // namespace morvantis::hmi
