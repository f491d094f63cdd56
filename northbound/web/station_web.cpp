/*
 * Feeds the web server from the runtime's thread. The constructor turns the project's machines
 * into devices and metrics and fills a change buffer with their first state; start() then runs the
 * server and hooks up the store, the PLC links, write results, events and alarms. A change goes
 * through update(), which compares it with what was last told and pushes differences into the
 * buffer, whose onFirst wakes the server's thread. Events and alarms bypass the buffer and are
 * handed over as whole lists. The other way, the server's journal entries and acknowledgements are
 * posted to the dispatcher, so members are touched on the runtime's thread.
 */
#include "northbound/web/station_web.h"

#include "panel/names.h"
#include "station/alarms/alarm_state.h"

namespace morvantis::web {

namespace {

// How the host words a write the PLC may hold but did not confirm.
constexpr std::string_view kNotConfirmed = "not confirmed: ";

}  // namespace

// Builds the tables that the later calls index by device and metric: devices_, plcs_ and told_ run
// in the same order. Nothing is subscribed here, so nothing can call back before start() has a
// server.
StationWeb::StationWeb(StandardHost& host, const Project& project, Hooks hooks)
    : host_(host), hooks_(std::move(hooks)) {
  std::vector<mqtt::MachineLimits> limits;
  for (const SimulatedMachine& m : project.machines) {
    // A machine whose limits cannot be read still gets its entry, since the list goes to
    // stationDevices() side by side with the machines.
    mqtt::MachineLimits l;
    if (hooks_.limits) {
      if (auto read = hooks_.limits(m.designation)) {
        l.limits = *read;
        l.known = true;
      } else if (hooks_.log) {
        hooks_.log("the web view shows no limits of " + m.designation + ": " + read.error().text(),
                   true);
      }
    }
    limits.push_back(l);
  }
  devices_ =
      mqtt::stationDevices(project.machines, limits, project.alarms, project.language, false);
  links_ = host_.links();
  std::vector<mqtt::BusDevice> bus;
  for (std::uint32_t d = 0; d < devices_.size(); ++d) {
    const mqtt::StationDevice& dev = devices_[d];
    bus.push_back(dev.bus);
    // One variable of the device is enough to find its PLC; link() and linkChanged() go by this
    // name.
    plcs_.push_back(
        host_.plcOf(names::status(dev.designation, names::Kanal::Eingang, names::Glied::Ist, 1)));
    told_.emplace_back(dev.bindings.size());
    for (std::uint32_t m = 0; m < dev.bindings.size(); ++m) {
      const mqtt::MetricBinding& b = dev.bindings[m];
      // A metric is looked at again when either of its two variables changes, and a variable
      // shared by several metrics lists them all.
      for (const std::string* v : {&b.variable, &b.notReceived})
        if (!v->empty()) users_[*v].emplace_back(d, m);
    }
  }
  // Nothing is dropped: a page that falls behind gets a snapshot instead.
  buffer_ = std::make_unique<mqtt::ChangeBuffer>(bus, std::size_t{1} << 20);
  for (std::uint32_t d = 0; d < devices_.size(); ++d)
    for (std::uint32_t m = 0; m < told_[d].size(); ++m) {
      // told_ and the buffer start from the same state, so a first page gets a full snapshot and
      // update() has something true to compare with.
      told_[d][m] =
          mqtt::metricState(devices_[d].bindings[m], host_.store(), link(plcs_[d]), now());
      buffer_->seed(d, m, told_[d][m]);
    }
}

// The order matters: the server must stand before onFirst is set, and onFirst before the
// subscriptions, because these are what push into the buffer. If the server cannot start, the
// half-made view is destroyed on return.
Result<std::unique_ptr<StationWeb>> StationWeb::start(StandardHost& host, const Project& project,
                                                      Hooks hooks) {
  if (!project.web) return std::unique_ptr<StationWeb>();
  std::unique_ptr<StationWeb> web(new StationWeb(host, project, hooks));
  StationWeb* self = web.get();
  WebServer::Config c;
  c.settings = *project.web;
  c.devices = web->devices_;
  c.languages = project.languages;
  c.language = project.language;
  c.buffer = web->buffer_.get();
  c.clock = &host.clock();
  Dispatcher& dispatcher = host.dispatcher();
  // Told on the server's thread; said on the runtime's, where the hook was given.
  auto log = std::make_shared<std::function<void(const std::string&, bool)>>(hooks.log);
  // The log function has a shared pointer of its own and needs no StationWeb, so a message posted
  // by a failed start or just before the end is still told.
  c.log = [log, &dispatcher](const std::string& text, bool problem) {
    dispatcher.post([log, text, problem] {
      if (*log) (*log)(text, problem);
    });
  };
  c.openUsers = hooks.openUsers;
  c.stateDatabase = hooks.stateDatabase;
  c.sessions.idle = std::chrono::minutes(project.web->sessionMinutes);
  // Posted work checks this on the runtime's thread, where the view is also destroyed, so it
  // cannot vanish between the check and the call.
  std::weak_ptr<bool> alive = web->alive_;
  // Both told on the server's thread, done on the runtime's.
  c.journal = [alive, self, &dispatcher](WriteJournal::Entry e) {
    dispatcher.post([alive, self, e = std::move(e)]() mutable {
      if (alive.lock()) self->journal(std::move(e));
    });
  };
  if (hooks.alarms && hooks.acknowledge)
    c.acknowledge = [alive, self, &dispatcher](std::size_t rule, const WebSession& by,
                                               std::function<void(std::string)> done) {
      dispatcher.post([alive, self, rule, by, done = std::move(done)] {
        if (alive.lock()) self->acknowledge(rule, by, done);
      });
    };
  web->server_ = MORVANTIS_TRY(WebServer::start(std::move(c)));
  web->buffer_->onFirst = [server = web->server_.get()] { server->wake(); };
  // users_ has each variable once, so a variable behind three metrics costs one subscription and
  // variableChanged() updates all three.
  for (const auto& [variable, users] : web->users_)
    web->tokens_.push_back(host.store().subscribe(
        variable, [self, v = variable](const Value&) { self->variableChanged(v); }));
  web->heard_.push_back(
      host.onLinkChanged.listen([self](const PlcLink& l) { self->linkChanged(l); }));
  web->heard_.push_back(host.onWriteResult.listen(
      [self](const std::string& name, const Value&, const std::string& error) {
        // Marks are 0 written, 1 failed, 2 not confirmed. Only the beginning of the text decides:
        // "not confirmed: timeout" gives 2, "timeout" gives 1.
        self->marked(name, error.empty()                                                ? 0
                           : error.compare(0, kNotConfirmed.size(), kNotConfirmed) == 0 ? 2
                                                                                        : 1);
      }));
  if (hooks.events) {
    web->heard_.push_back(hooks.events->onChanged.listen([self] { self->eventsChanged(); }));
    // Called once by hand, because pages would otherwise see an empty list until the next event.
    web->eventsChanged();
  }
  if (hooks.alarms && hooks.listenAlarms) {
    web->heard_.push_back(hooks.listenAlarms([self] { self->alarmsChanged(); }));
    web->alarmsChanged();
  }
  // A set value read again shows what the PLC really holds, so the mark of an earlier failed write
  // goes.
  web->heard_.push_back(
      host.onRead.listen([self](const std::string& name, const Value&) { self->marked(name, 0); }));
  return web;
}

StationWeb::~StationWeb() {
  // First of all, so that work still waiting in the dispatcher finds the view gone and does
  // nothing.
  alive_.reset();
  heard_.clear();
  for (VariableStore::Token t : tokens_) host_.store().unsubscribe(t);
  // The server stops before the buffer it takes from goes.
  server_.reset();
}

std::uint64_t StationWeb::now() const {
  return static_cast<std::uint64_t>(host_.clock().wallNow() / 1000);
}

// Null without a PLC or when it is not listed. The pointer is into links_, so it is not kept past
// the next linkChanged().
const PlcLink* StationWeb::link(const std::string& plc) const {
  if (plc.empty()) return nullptr;
  for (const PlcLink& l : links_)
    if (l.plc == plc) return &l;
  return nullptr;
}

void StationWeb::update(std::uint32_t d, std::uint32_t m) {
  const mqtt::MetricBinding& b = devices_[d].bindings[m];
  mqtt::MetricState s = mqtt::metricState(b, host_.store(), link(plcs_[d]), now());
  if (b.setValue != 0)
    if (auto it = marks_.find(b.variable); it != marks_.end()) s.mark = it->second;
  mqtt::MetricState& told = told_[d][m];
  // The time alone counts as a change only for a link metric: 21.5 received again with a newer
  // time is not sent, a link with a new time is.
  const bool linkTime = b.from == mqtt::MetricBinding::From::LinkOnline && s.time != told.time;
  if (s.value == told.value && s.good == told.good && s.mark == told.mark && !linkTime) return;
  // Copied before the push, which moves the state away.
  told = s;
  buffer_->push(d, m, std::move(s));
}

void StationWeb::variableChanged(const std::string& variable) {
  auto it = users_.find(variable);
  if (it == users_.end()) return;
  for (auto [d, m] : it->second) update(d, m);
}

void StationWeb::linkChanged(const PlcLink& l) {
  // Before the updates, since they read the link back out of links_.
  keepLink(links_, l);
  for (std::uint32_t d = 0; d < devices_.size(); ++d)
    if (plcs_[d] == l.plc)
      for (std::uint32_t m = 0; m < told_[d].size(); ++m) update(d, m);
}

// Sends the whole shown list each time, so a page never has to merge. Times go from microseconds
// to milliseconds, and an ackedAt of 0 stands for not acknowledged.
void StationWeb::eventsChanged() {
  // The newest entries are what a shift lead looks at; the station keeps the rest.
  constexpr std::size_t kShown = 200;
  auto ms = [](WallMicros t) { return static_cast<std::uint64_t>(t / 1000); };
  std::vector<WebEvent> rows;
  for (const Event* e : hooks_.events->newestFirst()) {
    if (rows.size() == kShown) break;
    WebEvent w;
    w.id = e->id;
    w.kind = Event::word(e->kind);
    w.alarm = e->alarm;
    w.ongoing = e->ongoing();
    w.time = ms(e->time);
    w.ackedAt = e->ackedAt ? ms(*e->ackedAt) : 0;
    w.machine = e->machine;
    w.text = hooks_.textOf ? hooks_.textOf(*e) : e->text;
    w.ackedBy = e->ackedBy;
    rows.push_back(std::move(w));
  }
  server_->events(std::move(rows));
}

void StationWeb::alarmsChanged() {
  const AlarmEngine& engine = *hooks_.alarms;
  auto ms = [](const std::optional<WallMicros>& t) {
    return t ? static_cast<std::uint64_t>(*t / 1000) : std::uint64_t{0};
  };
  std::vector<WebAlarm> rows;
  for (std::size_t i = 0; i < engine.rules().size(); ++i) {
    const AlarmEngine::Status& s = engine.status(i);
    WebAlarm a;
    // The rule's index is its name towards the page, which sends it back to acknowledge.
    a.rule = i;
    a.machine = engine.machine(i);
    a.state = alarmStateWord(s.state);
    a.priority = engine.rules()[i].priority;
    a.needsAck = alarmNeedsAck(s.state);
    a.activatedAt = ms(s.activatedAt);
    a.ackedAt = ms(s.ackedAt);
    a.ackedBy = s.ackedBy;
    a.texts = engine.rules()[i].texts;
    rows.push_back(std::move(a));
  }
  server_->alarms(std::move(rows));
}

// The rule number comes from a browser, so it is checked against the engine's rules before it is
// used as an index. Both outcomes are journalled; `done` gets an empty text for success, else the
// reason.
void StationWeb::acknowledge(std::size_t rule, const WebSession& by,
                             std::function<void(std::string)> done) {
  const AlarmEngine& engine = *hooks_.alarms;
  Result<void> r = rule < engine.rules().size() ? hooks_.acknowledge(rule, by.user)
                                                : Result<void>(Error::of("no such alarm rule"));
  WriteJournal::Entry e;
  e.time = WriteJournal::timeText(host_.clock().wallNow());
  e.action = WriteJournal::kAcknowledge;
  e.user = by.user;
  e.passwordLevel = std::to_string(by.level);
  e.value = "web " + by.remote;
  if (rule < engine.rules().size()) {
    e.machine = engine.machine(rule);
    e.variable = engine.rules()[rule].var;
  }
  e.result = r ? "OK" : "refused: " + r.error().text();
  journal(std::move(e));
  done(r ? std::string() : r.error().text());
}

void StationWeb::journal(WriteJournal::Entry e) {
  WriteJournal* j = host_.journal();
  if (!j) return;
  e.station = j->station();
  // A row that cannot be kept is the journal's state, told as for the keypad's.
  if (auto done = j->append(e); !done) host_.onJournalFailure(done.error().message);
}

// Reads report 0 for names without a mark, and those return early. Otherwise the mark is changed
// first, because update() takes it from marks_.
void StationWeb::marked(const std::string& name, int mark) {
  auto it = marks_.find(name);
  if (mark == 0 && it == marks_.end()) return;
  if (mark == 0)
    marks_.erase(it);
  else
    marks_[name] = mark;
  variableChanged(name);
}

}  // namespace morvantis::web
