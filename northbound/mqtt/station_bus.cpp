/*
 * Joins the runtime's variable store and PLC links to the bus publisher. Construction lays out the
 * devices and an index from variable to metrics; start then makes the publisher and subscribes to
 * those variables. A change becomes a metric state, is compared with the last one told, and goes
 * into the publisher's buffer only if value or quality differ. Commands and log texts come the
 * other way through the dispatcher and are dropped once the bus is gone. Metrics are addressed by
 * device and metric index throughout, so both orders must stay fixed after construction.
 */
#include "northbound/mqtt/station_bus.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "panel/names.h"

namespace morvantis::mqtt {

namespace {

using sparkplug::Scalar;

// The broker's password: the file's first line. It goes to the client only.
Result<std::string> password(const std::string& file) {
  std::ifstream in(file);
  if (!in)
    return Error::in(file,
                     "the broker's password cannot be read: " + std::string(std::strerror(errno)));
  std::string line;
  std::getline(in, line);
  // getline leaves the carriage return of a CRLF file in place, and it would otherwise count as
  // part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return Error::in(file, "the broker's password file is empty");
  return line;
}

}  // namespace

StationBus::StationBus(StandardHost& host, const Project& project, Hooks hooks)
    : host_(host),
      hooks_(std::move(hooks)),
      machines_(project.machines),
      alarms_(project.alarms),
      language_(project.language),
      commandsOn_(project.mqtt->commands),
      alive_(std::make_shared<StationBus*>(this)) {
  // The limits follow from the reader (readLimits); the births wait for them.
  devices_ = stationDevices(machines_, {}, alarms_, language_, commandsOn_);
  links_ = host_.links();
  for (std::uint32_t d = 0; d < devices_.size(); ++d) {
    const StationDevice& dev = devices_[d];
    // The PLC is found through the machine's first input byte, so the whole device follows the
    // link of the PLC that serves that variable.
    plcs_.push_back(
        host_.plcOf(names::status(dev.designation, names::Kanal::Eingang, names::Glied::Ist, 1)));
    told_.emplace_back(dev.bindings.size());
    for (std::uint32_t m = 0; m < dev.bindings.size(); ++m) {
      const MetricBinding& b = dev.bindings[m];
      // One variable can serve many metrics: a status byte decides its own metric and its eight
      // bits, and its not-received partner decides the quality of the same nine.
      for (const std::string* v : {&b.variable, &b.notReceived})
        if (!v->empty()) users_[*v].emplace_back(d, m);
    }
  }
}

Result<std::unique_ptr<StationBus>> StationBus::start(StandardHost& host, const Project& project,
                                                      Hooks hooks) {
  // A project without "mqtt" is no error: the result holds a null pointer, which the caller has to
  // check for.
  if (!project.mqtt) return std::unique_ptr<StationBus>();
  const MqttSettings& s = *project.mqtt;
  std::unique_ptr<StationBus> bus(new StationBus(host, project, hooks));
  StationBus* self = bus.get();

  BusPublisher::Config c;
  c.client.host = s.host;
  c.client.port = s.port;
  c.client.clientId = s.clientId.empty() ? "morvantis-" + s.group + "-" + s.node : s.clientId;
  c.client.keepAlive = s.keepAlive;
  c.client.caFile = s.caFile;
  c.client.certFile = s.certFile;
  c.client.keyFile = s.keyFile;
  c.client.user = s.user;
  if (!s.passwordFile.empty()) c.client.password = MORVANTIS_TRY(password(s.passwordFile));
  c.topics = {s.group, s.node};
  for (const StationDevice& d : bus->devices_) c.devices.push_back(d.bus);
  c.buffer = s.buffer;
  c.commands = s.commands;
  // With a limits hook the devices given here are provisional; readLimits hands over the final
  // ones through setDevices.
  c.devicesLater = static_cast<bool>(hooks.limits);
  // The callbacks hold only a weak reference and lock it inside the posted task, on the runtime's
  // thread, so a task still queued when the bus ends does nothing.
  std::weak_ptr<StationBus*> alive = bus->alive_;
  Dispatcher& dispatcher = host.dispatcher();
  c.log = [alive, &dispatcher](const std::string& text, bool problem) {
    dispatcher.post([alive, text, problem] {
      if (auto b = alive.lock(); b && (*b)->hooks_.log) (*b)->hooks_.log(text, problem);
    });
  };
  c.command = [alive, &dispatcher](std::uint32_t d, std::uint32_t m, Scalar value) {
    dispatcher.post([alive, d, m, value] {
      if (auto b = alive.lock()) (*b)->command(d, m, value);
    });
  };
  // Seeding fills told_ and the buffer with the same states, so later changes are compared with
  // what the publisher really has. A device whose PLC link is unknown counts as online, as in
  // metricState.
  c.seed = [self](ChangeBuffer& buffer) {
    for (std::uint32_t d = 0; d < self->devices_.size(); ++d) {
      for (std::uint32_t m = 0; m < self->told_[d].size(); ++m) {
        self->told_[d][m] = self->stateOf(d, m);
        buffer.seed(d, m, self->told_[d][m]);
      }
      const PlcLink* l = self->link(self->plcs_[d]);
      buffer.seedDevice(d, !l || l->online);
    }
  };

  SetValueCommand::Config sc;
  sc.level = s.commandLevel;
  sc.source = "mqtt " + s.address();
  sc.editPermitted = project.permission != 0;
  sc.journalRequired = project.journalRequired;
  sc.limits = hooks.limits;
  sc.operatorEditing = hooks.operatorEditing;
  // Made before the publisher that delivers commands, since command() uses commands_ without a
  // null check.
  bus->commands_ = std::make_unique<SetValueCommand>(host, std::move(sc));

  bus->publisher_ = MORVANTIS_TRY(BusPublisher::start(std::move(c), host.clock()));
  bus->readLimits();
  // Subscribing comes after the publisher is in place because variableChanged pushes into its
  // buffer without a null check. The variable's name is copied into the callback.
  for (const auto& [variable, users] : bus->users_)
    bus->tokens_.push_back(host.store().subscribe(
        variable, [self, v = variable](const Value&) { self->variableChanged(v); }));
  return bus;
}

// Asks for each machine's limits and shares one result vector and one countdown among the answers,
// which may come in any order. With three machines the countdown goes 3, 2, 1, 0, and only the
// answer that reaches 0 rebuilds the devices.
void StationBus::readLimits() {
  if (!hooks_.limits) return;
  auto limits = std::make_shared<std::vector<MachineLimits>>(machines_.size());
  auto left = std::make_shared<std::size_t>(machines_.size());
  std::weak_ptr<StationBus*> alive = alive_;
  for (std::size_t i = 0; i < machines_.size(); ++i) {
    const std::string bez = machines_[i].designation;
    hooks_.limits(
        bez, [alive, limits, left, i, bez](const Result<std::array<SetValueLimits, 6>>& read) {
          auto b = alive.lock();
          if (!b) return;
          StationBus& bus = **b;
          if (read) {
            (*limits)[i] = {*read, true};
          } else if (bus.hooks_.log) {
            bus.hooks_.log("the bus tells no limits of " + bez + ": " + read.error().text(), true);
          }
          // A failed read counts down as well, so one unreadable machine does not hold back the
          // others; its entry stays unknown and its set values go out without limit properties.
          if (--*left > 0) return;
          // The same devices and metrics, their set values' properties now known.
          const auto known =
              stationDevices(bus.machines_, *limits, bus.alarms_, bus.language_, bus.commandsOn_);
          std::vector<BusDevice> told;
          for (std::size_t d = 0; d < known.size(); ++d) {
            // Only the bus side is replaced. Limits change properties but neither the number nor
            // the order of metrics, so bindings, users_ and told_ keep their indexes.
            bus.devices_[d].bus = known[d].bus;
            told.push_back(known[d].bus);
          }
          bus.publisher_->setDevices(std::move(told));
        });
  }
}

// The order matters: unsubscribing first keeps variableChanged from reaching a publisher that is
// gone, and the publisher ends while the members its seed callback uses still exist. Releasing
// alive_ then turns tasks still queued into no-ops.
StationBus::~StationBus() {
  for (VariableStore::Token t : tokens_) host_.store().unsubscribe(t);
  publisher_.reset();
  alive_.reset();
}

// The pointer leads into links_, so use it at once and do not keep it across linkChanged. Null
// means that no link is known, which the callers treat as online.
const PlcLink* StationBus::link(const std::string& plc) const {
  if (plc.empty()) return nullptr;
  for (const PlcLink& l : links_)
    if (l.plc == plc) return &l;
  return nullptr;
}

MetricState StationBus::stateOf(std::size_t d, std::size_t m) const {
  // publisher_ is null until BusPublisher::start has returned, so a state asked for before that
  // carries time 0.
  MetricState s = metricState(devices_[d].bindings[m], host_.store(), link(plcs_[d]),
                              publisher_ ? publisher_->wallMs() : 0);
  // The bus stamps a metric with when it changed, the link's too.
  s.time = publisher_ ? publisher_->wallMs() : 0;
  return s;
}

void StationBus::variableChanged(const std::string& variable) {
  auto it = users_.find(variable);
  if (it == users_.end()) return;
  for (auto [d, m] : it->second) {
    MetricState s = stateOf(d, m);
    MetricState& told = told_[d][m];
    // Time is left out of the comparison, as it would make every state look new. When a byte goes
    // from 4 to 5, the byte and its bit 0 are pushed, while bits 1 to 7 are skipped.
    if (s.value == told.value && s.good == told.good) continue;
    told = s;
    publisher_->buffer().push(d, m, std::move(s));
  }
}

void StationBus::linkChanged(const PlcLink& l) {
  // The stored link is updated first because stateOf looks it up in links_ for each metric below.
  keepLink(links_, l);
  for (std::uint32_t d = 0; d < devices_.size(); ++d) {
    if (plcs_[d] != l.plc) continue;
    // Going down, the device's state enters the buffer ahead of its metrics; coming back, the
    // metrics go first, so their fresh states are already there when the device is told to be
    // online.
    if (!l.online) publisher_->buffer().device(d, false, publisher_->wallMs());
    // Every metric's quality follows the link; a birth tells them all.
    for (std::uint32_t m = 0; m < told_[d].size(); ++m) {
      MetricState s = stateOf(d, m);
      if (s.value == told_[d][m].value && s.good == told_[d][m].good) continue;
      told_[d][m] = s;
      publisher_->buffer().push(d, m, std::move(s));
    }
    if (l.online) publisher_->buffer().device(d, true, publisher_->wallMs());
  }
}

// Takes a command by the publisher's indexes and passes it on as a machine and set value number:
// "Set values/3" has setValue 3. An index out of range or a metric that is no set value is dropped
// without a log entry.
void StationBus::command(std::uint32_t d, std::uint32_t m, Scalar value) {
  if (d >= devices_.size() || m >= devices_[d].bindings.size()) return;
  const StationDevice& dev = devices_[d];
  const int field = dev.bindings[m].setValue;
  if (field == 0) return;
  const std::string what = "DCMD " + dev.designation + " \"" + dev.bus.metrics[m].name + "\"";
  commands_->write(dev.machine, dev.designation, field, value,
                   [this, what](const std::string& why) {
                     if (!hooks_.log) return;
                     // An empty reason means the value was written; any other text is the reason
                     // for the refusal.
                     if (why.empty())
                       hooks_.log(what + " written", false);
                     else
                       hooks_.log(what + " refused: " + why, true);
                   });
}

}  // namespace morvantis::mqtt
