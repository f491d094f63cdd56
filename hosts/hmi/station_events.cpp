/*
 * Keeps the station's event list and, when the project has alarm rules, runs an alarm engine on
 * the PLC values and links. open() opens the list first and then sets up the engine, its inputs,
 * the journal worker and the timers. PLC batches, link changes, a periodic tick and operator calls
 * change the engine's state, and recordAlarms() carries the pending changes on to the journal, the
 * list, the horn and changed_(). Journal writing runs on its own worker, and its failures come
 * back through the host's dispatcher. Without alarm rules engine_ stays null, which the alarm
 * methods test before they use it.
 */
#include "hosts/hmi/station_events.h"

#include <QApplication>
#include <algorithm>

#include "hosts/hmi/clock_timer.h"
#include "hosts/hmi/error_log.h"
#include "platform/failure.h"

namespace morvantis::hmi {

// A list that cannot be opened ends the start here, before any object exists. An alarm whose
// variable no PLC has is only reported, and the station starts with it.
Result<std::unique_ptr<StationEvents>> StationEvents::open(StandardHost& host,
                                                           const Project& project, ErrorLog& errors,
                                                           Config config) {
  EventLog::Options options;
  options.capacity = project.eventsKept;
  MORVANTIS_TRY_VOID(host.openEventLog(config.file, options));
  // config is moved from here on, so config.file had to be read before. host.events() is
  // dereferenced on the strength of the successful openEventLog() above.
  std::unique_ptr<StationEvents> s(
      new StationEvents(host, errors, std::move(config), *host.events()));
  for (std::size_t i = 0; i < project.alarms.size(); ++i)
    if (host.plcOf(project.alarms[i].var).empty()) {
      // Told at start rather than never raised unseen.
      const std::string why = project.file + ": alarm " + std::to_string(i + 1) + ": no PLC has " +
                              project.alarms[i].var;
      errors.report(failures::kReadFailed, why, "Events", why, errors.count() == 0);
    }
  s->openAlarms(project, host.clock());
  return s;
}

void StationEvents::openAlarms(const Project& project, Clock& clock) {
  if (project.alarms.empty()) return;
  clock_ = &clock;
  language_ = project.language;
  std::vector<std::string> machines;
  for (const SimulatedMachine& m : project.machines) machines.push_back(m.designation);
  AlarmEngine::Options o;
  o.floodPer10Min = project.alarmHandling.floodPer10Min;
  o.chatterPerMinute = project.alarmHandling.chatterPerMinute;
  engine_ = std::make_unique<AlarmEngine>(project.alarms, std::move(machines), o, clock);
  // The record is opened and written on a worker of its own: a synced commit
  // per batch would hold up the screen. A failure comes back to be told here.
  alarmWriter_ = std::make_unique<SerialWorker>();
  // Posted before any batch, so alarmJournal_ is set by the time the first rows reach the worker.
  // If opening fails it stays empty and later batches return at once, so the failure is told once
  // and not per batch.
  alarmWriter_->post([this] {
    if (auto j = AlarmJournal::open(config_.file); j)
      alarmJournal_ = std::move(*j);
    else
      alarmFailed(j.error().text());
  });
  AlarmInputs::Config c;
  // The values of one batch of the PLC reach the store in one turn of Qt's
  // loop: they share one time, so alarms of one poll are simultaneous.
  c.later = [](std::function<void()> f) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
  };
  c.plcOf = [this](const std::string& var) { return host_.plcOf(var); };
  // What one batch of PLC values changed is recorded once, after the batch.
  c.heard = [this] {
    // The exchange runs only if there are changes, so a batch without any leaves recordQueued_
    // alone. If 20 values arrive and the first changes an alarm, that call queues the recording
    // and the other 19 return.
    if (!engine_ || !engine_->hasChanges() || std::exchange(recordQueued_, true)) return;
    QMetaObject::invokeMethod(
        qApp,
        [this, alive = std::weak_ptr<int>(alive_)] {
          // The queued call can outlive this object; the weak pointer is checked before any member
          // is touched.
          if (alive.expired()) return;
          // Cleared before recording, so a change heard from here on can queue a new turn.
          recordQueued_ = false;
          recordAlarms();
        },
        Qt::QueuedConnection);
  };
  inputs_ = std::make_unique<AlarmInputs>(host_.store(), *engine_, clock, std::move(c));
  linkChanged_ = host_.onLinkChanged.listen([this](const PlcLink& l) {
    inputs_->link(l.plc, l.online);
    recordAlarms();
  });
  // Delays and shelves run out on the clock; changes are written a batch at a time.
  alarmTick_ = std::make_unique<ClockTimer>(clock);
  alarmTick_->onTimeout = [this] { tick(); };
  alarmTick_->start(std::chrono::milliseconds(250));
  // Must be set before the first recordAlarms(), which words the list's entries with it.
  if (!config_.words) config_.words = AlarmEvents::plain(project.language);
  // With a priority of 0 or less horn_ and hornSound_ stay null: nothing sounds and silenceHorn()
  // returns an error.
  if (project.alarmHandling.horn.priority > 0) {
    hornConfig_ = project.alarmHandling.horn;
    horn_ = std::make_unique<AlarmHorn>(hornConfig_.priority);
    hornSound_ = std::make_unique<ClockTimer>(clock);
    hornSound_->onTimeout = [] { QApplication::beep(); };
  }
  recordAlarms();
}

void StationEvents::tick() {
  if (!engine_) return;
  engine_->tick(clock_->now());
  recordAlarms();
}

// Does nothing without pending changes, so callers may call it after any engine action, failed
// ones included.
void StationEvents::recordAlarms() {
  if (!engine_ || !engine_->hasChanges()) return;
  std::vector<AlarmRecord> rows;
  const std::vector<AlarmChange> changes = engine_->takeChanges();
  // The rows are built here, not in the job, so the worker never reads the engine while this side
  // changes it.
  for (const AlarmChange& c : changes) rows.push_back(AlarmJournal::of(*engine_, c));
  alarmWriter_->post([this, rows = std::move(rows)] {
    if (!alarmJournal_) return;
    if (auto done = alarmJournal_->record(rows); !done) alarmFailed(done.error().text());
  });
  {
    // A burst's entries are told once, below: each would redo the list's page and the banner.
    const bool outer = !std::exchange(adding_, true);
    if (auto done = AlarmEvents::add(log_, *engine_, changes, config_.words); !done)
      failed(done.error().text());
    if (outer) adding_ = false;
  }
  if (horn_ && horn_->heard(*engine_, changes)) sound(true);
  changed_();
}

// Drives the PLC variable and the station's own beep independently; a project may have both.
void StationEvents::sound(bool on) {
  if (!hornConfig_.var.empty()) {
    // Through the channel and its journal, as every write of the station.
    try {
      auto access = host_.createVariableAccess();
      Value v = Value::whole(on ? 1 : 0);
      // With a bit set the other bits of the held value are kept: held 5 and bit 1 give mask 2, so
      // on writes 7 and off writes 5. A held value that is not numeric counts as 0. Without a bit
      // the whole variable becomes 1 or 0.
      if (hornConfig_.bit) {
        const Value held = host_.store().held(hornConfig_.var);
        const long long now = held.isNumeric() ? static_cast<long long>(held.toDouble()) : 0;
        const long long mask = 1LL << *hornConfig_.bit;
        v = Value::whole(on ? (now | mask) : (now & ~mask));
      }
      access->VariableSchreiben(hornConfig_.var, v);
    } catch (const std::exception& e) {
      errors_.report(
          failures::kWriteFailed,
          std::string("The horn could not be ") + (on ? "sounded: " : "silenced: ") + e.what(),
          "Alarms", e.what(), errors_.count() == 0);
    }
  }
  if (hornSound_) {
    if (on) {
      // The timer first fires after a second, so the first beep is given here.
      QApplication::beep();
      hornSound_->start(std::chrono::seconds(1));
    } else {
      hornSound_->stop();
    }
  }
}

Result<void> StationEvents::silenceHorn() {
  if (!horn_) return Error::of("no horn");
  const std::string who = signedInName();
  // If the horn refuses, the output and the beep stay as they are and no event is written.
  MORVANTIS_TRY_VOID(horn_->silence(who));
  sound(false);
  Event e;
  e.kind = Event::Kind::Report;
  e.source = who;
  e.text = config_.silenced ? config_.silenced() : std::string("horn silenced");
  if (auto id = log_.add(std::move(e)); !id) failed(id.error().text());
  changed_();
  return {};
}

int StationEvents::unacknowledged() const {
  return log_.unacknowledgedAlarms() + (engine_ ? engine_->unacknowledged() : 0);
}

Result<void> StationEvents::removeAlarmFromService(std::size_t rule, const std::string& reason) {
  if (!engine_) return Error::of("no alarm rules");
  // A missing level function counts as no permission.
  if (!config_.level || config_.level() < 5)
    return Error::of("taking an alarm out of service needs password level 5");
  auto done = engine_->removeFromService(rule, signedInName(), reason);
  recordAlarms();
  return done;
}

Result<void> StationEvents::returnAlarmToService(std::size_t rule) {
  if (!engine_) return Error::of("no alarm rules");
  if (!config_.level || config_.level() < 5)
    return Error::of("returning an alarm to service needs password level 5");
  auto done = engine_->returnToService(rule, signedInName(), "");
  recordAlarms();
  return done;
}

// Goes on after a refusal and returns the first error. For rules 2, 4 and 7 with 4 refused, 7 is
// still acknowledged and 4's error is returned. Rules that need no acknowledgement are skipped,
// and all changes are recorded as one batch.
Result<void> StationEvents::acknowledgeAlarms(const std::vector<std::size_t>& rules) {
  if (!engine_) return Error::of("no alarm rules");
  Result<void> first;
  for (std::size_t r : rules)
    if (alarmNeedsAck(engine_->state(r)))
      if (auto done = engine_->acknowledge(r, signedInName()); !done && first) first = done;
  recordAlarms();
  return first;
}

void StationEvents::alarmFailed(const std::string& why) {
  // Called from jobs on the alarm worker, so the report is handed to the dispatcher; it is dropped
  // if this object has gone by then.
  host_.dispatcher().post([this, why, alive = std::weak_ptr<int>(alive_)] {
    if (alive.lock()) failed(why);
  });
}

void StationEvents::drainAlarms() {
  if (alarmWriter_) alarmWriter_->drain();
}

// Empty means the user may not acknowledge; the engine and the horn are then given an empty name.
std::string StationEvents::signedInName() const {
  if (!mayAcknowledge()) return {};
  const std::string name = config_.user ? config_.user().toStdString() : std::string();
  // A station without sign-in acts in its own name.
  return name.empty() ? std::string("station") : name;
}

Result<void> StationEvents::acknowledgeAlarm(std::size_t rule) {
  return acknowledgeAlarmAs(rule, signedInName());
}

// who goes to the engine as given, without the mayAcknowledge() test that signedInName() makes.
Result<void> StationEvents::acknowledgeAlarmAs(std::size_t rule, const std::string& who) {
  if (!engine_) return Error::of("no alarm rules");
  auto done = engine_->acknowledge(rule, who);
  recordAlarms();
  return done;
}

Result<void> StationEvents::shelveAlarm(std::size_t rule, const std::string& reason,
                                        Clock::Duration duration) {
  if (!engine_) return Error::of("no alarm rules");
  auto done = engine_->shelve(rule, signedInName(), reason, duration);
  recordAlarms();
  return done;
}

Result<void> StationEvents::unshelveAlarm(std::size_t rule) {
  if (!engine_) return Error::of("no alarm rules");
  auto done = engine_->unshelve(rule, signedInName(), "");
  recordAlarms();
  return done;
}

// log_ is held by reference, so the log must outlive this object.
StationEvents::StationEvents(StandardHost& host, ErrorLog& errors, Config config, EventLog& log)
    : host_(host), errors_(errors), config_(std::move(config)), log_(log) {
  failures_ = host_.onEventsFailure.listen([this](const std::string& why) { failed(why); });
  logChanged_ = log_.onChanged.listen([this] {
    if (!adding_) changed_();
  });
  // The list's changes wait at most this long for the file.
  writeTick_ = std::make_unique<ClockTimer>(host_.clock());
  writeTick_->onTimeout = [this] {
    if (auto done = log_.flush(); !done) failed(done.error().text());
  };
  writeTick_->start(std::chrono::duration_cast<std::chrono::milliseconds>(EventLog::kWriteEvery));
}

StationEvents::~StationEvents() {
  // tick() can end in a post to alarmWriter_, so its timer stops before the worker is destroyed.
  if (alarmTick_) alarmTick_->stop();
  writeTick_->stop();
  // The batches given are written before the record goes.
  alarmWriter_.reset();
}

void StationEvents::failed(const std::string& why) {
  // Once failing_ is set further failures are swallowed; otherwise a file that cannot be written
  // would be reported again at each write tick.
  if (std::exchange(failing_, true)) return;
  const std::string what = "An event could not be kept: " + why;
  errors_.report(failures::kDatabase, what, "Events", what, errors_.count() == 0);
}

// An alarm in state Unknown counts as wrong, as does a single PLC link that is offline.
bool StationEvents::wrongNow() const {
  const auto links = host_.links();
  bool alarm = false;
  if (engine_)
    for (std::size_t i = 0; i < engine_->rules().size() && !alarm; ++i)
      alarm = alarmActive(engine_->state(i)) || engine_->state(i) == AlarmState::Unknown;
  return alarm ||
         std::any_of(links.begin(), links.end(), [](const PlcLink& l) { return !l.online; });
}

// The result tells whether the user was allowed to, not whether the list took it: a log failure
// goes to failed() and still returns true. Here by may be empty, with no "station" put in its
// place.
bool StationEvents::acknowledge(const std::vector<std::int64_t>& ids) {
  if (!mayAcknowledge()) return false;
  const std::string by = config_.user ? config_.user().toStdString() : std::string();
  if (auto done = log_.acknowledge(ids, by); !done) failed(done.error().text());
  return true;
}

}  // namespace morvantis::hmi
