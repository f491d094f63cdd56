#include "runtime/channels/simulated/simulated_plc.h"

#include <mutex>
#include <utility>

#include "panel/names.h"
#include "platform/failure.h"

namespace morvantis {

using names::Glied;
using names::Kanal;

// What the runtime's thread knows of the channel: the values last received
// and where they go. Work still queued after stop() finds `publish` empty.
// Cycles the runtime has not taken yet wait merged in `waiting` (the latest
// value per variable), so a runtime held up, e.g. by an open message box,
// finds one change per variable and not a queue that grows with time.
struct SimulatedPlc::Delivery {
  std::map<std::string, Value> received;
  Publish publish;
  std::mutex waitingMutex;
  std::map<std::string, Value> waiting;
  bool posted = false;
};

namespace {

constexpr Kanal kKanaele[] = {Kanal::Eingang, Kanal::Ausgang, Kanal::Merker};

std::uint8_t rotl(std::uint8_t v, int n) {
  n &= 7;
  return static_cast<std::uint8_t>((v << n) | (v >> ((8 - n) & 7)));
}

// The cam layout of a machine with extended cam data: cams 1..12 each own
// two display slots; every cam but 4, 6, 9 and 10 has one of them marked.
void camLayout(std::vector<double>& offset, std::vector<double>& anzahl,
               std::vector<double>& anzeige) {
  offset.assign(40, 0);
  anzahl.assign(40, 0);
  anzeige.assign(12, 0);
  for (int c = 1; c <= 12; ++c) {
    int firstSlot = 2 * (c - 1) + 1;
    offset[c - 1] = 170 + 2 * (firstSlot - 1);
    anzahl[c - 1] = 2;
    if (c == 4 || c == 6 || c == 9 || c == 10) continue;
    int slot = firstSlot + (c % 2);  // odd cams mark their second slot
    int w = (slot - 1) / 16, b = (slot - 1) % 16;
    anzeige[w] = static_cast<double>(static_cast<int>(anzeige[w]) | (1 << b));
  }
}

}  // namespace

SimulatedPlc::SimulatedPlc(SimulatedPlcConfig config, Dispatcher& dispatcher)
    : config_(std::move(config)), dispatcher_(dispatcher) {
  links_.resize(config_.machines.size(), Link{false, false, dispatcher_.clock().wallNow()});
  for (const auto& m : config_.machines) {
    prefixes_.push_back(names::status(m.designation, ""));
    prefixes_.push_back(names::kurven(m.designation, ""));
    for (int k = 1; k <= 6; ++k)
      plc_[names::sollwert(m.designation, k)] =
          Value::integer(static_cast<std::int16_t>(m.setValues[static_cast<std::size_t>(k - 1)]));
  }
  std::map<std::string, Value> first;
  cycle(first);
}

SimulatedPlc::~SimulatedPlc() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool SimulatedPlc::owns(const std::string& name) const {
  for (const auto& p : prefixes_)
    if (name.compare(0, p.size(), p) == 0) return true;
  return false;
}

int SimulatedPlc::machineOf(const std::string& name) const {
  // Two prefixes per machine, in machine order.
  for (std::size_t i = 0; i < prefixes_.size(); ++i)
    if (name.compare(0, prefixes_[i].size(), prefixes_[i]) == 0) return static_cast<int>(i / 2);
  return -1;
}

PlcLink SimulatedPlc::linkOf(std::size_t machine) const {
  const Link& l = links_[machine];
  return {config_.machines[machine].designation, "simulated", !l.down,
          l.down ? "link interrupted (simulated)" : "", l.since};
}

std::vector<PlcLink> SimulatedPlc::links() const {
  std::lock_guard lock(mutex_);
  std::vector<PlcLink> all;
  for (std::size_t m = 0; m < links_.size(); ++m) all.push_back(linkOf(m));
  return all;
}

TagRange SimulatedPlc::typeOf(const std::string& name) const {
  if (!owns(name)) return {};
  return {true, true, -32768, 32767};
}

std::string SimulatedPlc::plcOf(const std::string& name) const {
  int m = machineOf(name);
  return m < 0 ? std::string() : config_.machines[static_cast<std::size_t>(m)].designation;
}

void SimulatedPlc::watchLinks(LinkChanged changed) {
  linkChanged_ = std::move(changed);
}

void SimulatedPlc::announce(std::size_t machine) {
  PlcLink link;
  {
    std::lock_guard lock(mutex_);
    link = linkOf(machine);
  }
  std::weak_ptr<Delivery> target;
  {
    std::lock_guard lock(mutex_);
    target = target_;
  }
  // Heard on the runtime's thread, after the values of the same cycle.
  dispatcher_.post([this, target, link] {
    auto d = target.lock();
    if (d && d->publish && linkChanged_) linkChanged_(link);
  });
}

void SimulatedPlc::setLinkDown(std::size_t machine, bool down) {
  if (machine >= links_.size()) return;
  {
    std::lock_guard lock(mutex_);
    Link& l = links_[machine];
    if (l.down == down) return;
    l.down = down;
    l.scheduled = false;
    l.since = dispatcher_.clock().wallNow();
  }
  step();
  announce(machine);
}

Value SimulatedPlc::read(const std::string& name) {
  if (int m = machineOf(name); m >= 0) {
    std::lock_guard lock(mutex_);
    if (links_[static_cast<std::size_t>(m)].down)
      throw Failure(failures::kReadFailed,
                    "PLC " + config_.machines[static_cast<std::size_t>(m)].designation +
                        " (simulated) is offline: link interrupted",
                    "SimulatedPlc");
  }
  if (delivery_) {
    auto it = delivery_->received.find(name);
    if (it != delivery_->received.end()) return it->second;
  }
  throw Failure(failures::kReadFailed, "The PLC has not sent '" + name + "'", "SimulatedPlc");
}

void SimulatedPlc::write(const std::string& name, const Value& value) {
  bool soll = false;
  for (const auto& m : config_.machines)
    for (int k = 1; k <= 6; ++k)
      if (name == names::sollwert(m.designation, k)) soll = true;
  if (!soll)
    throw Failure(failures::kWriteFailed, "The PLC does not take writes to '" + name + "'",
                  "SimulatedPlc");
  {
    std::lock_guard lock(mutex_);
    if (int m = machineOf(name); m >= 0 && links_[static_cast<std::size_t>(m)].down)
      throw Failure(failures::kWriteFailed,
                    "PLC " + config_.machines[static_cast<std::size_t>(m)].designation +
                        " (simulated) is offline: link interrupted",
                    "SimulatedPlc");
    plc_[name] = value;
  }
  // The PLC answers with the value it took, as with every other change.
  deliver({{name, value}});
}

void SimulatedPlc::start(Publish publish) {
  stop();
  delivery_ = std::make_shared<Delivery>();
  delivery_->publish = std::move(publish);
  {
    std::lock_guard lock(mutex_);
    target_ = delivery_;
  }
  // The first cycle's values are there before anyone reads.
  std::map<std::string, Value> now;
  {
    std::lock_guard lock(mutex_);
    now = plc_;
  }
  for (auto& [n, v] : now) {
    delivery_->received[n] = v;
    delivery_->publish(n, v);
  }
  if (config_.pace.count() > 0) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = false;
    }
    worker_ = std::thread([this] { run(); });
  }
}

void SimulatedPlc::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    target_.reset();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (delivery_) delivery_->publish = nullptr;
  delivery_.reset();
}

void SimulatedPlc::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (wake_.wait_for(lock, config_.pace, [this] { return stopping_; })) break;
    lock.unlock();
    step();
    lock.lock();
  }
}

void SimulatedPlc::step() {
  std::vector<std::size_t> turned;
  if (config_.outageEvery > 0 && config_.outageMachine >= 1 &&
      static_cast<std::size_t>(config_.outageMachine) <= links_.size()) {
    auto m = static_cast<std::size_t>(config_.outageMachine - 1);
    std::lock_guard lock(mutex_);
    bool down = tick_ % config_.outageEvery >= config_.outageEvery - config_.outageCycles;
    Link& l = links_[m];
    if (down != l.down && (down || l.scheduled)) {
      l.down = down;
      l.scheduled = down;
      l.since = dispatcher_.clock().wallNow();
      turned.push_back(m);
    }
  }
  std::map<std::string, Value> changed;
  cycle(changed);
  if (!changed.empty()) deliver(std::move(changed));
  for (std::size_t m : turned) announce(m);
}

long SimulatedPlc::cycles() const {
  std::lock_guard lock(mutex_);
  return tick_;
}

Value SimulatedPlc::plcValue(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = plc_.find(name);
  return it == plc_.end() ? Value() : it->second;
}

void SimulatedPlc::deliver(std::map<std::string, Value> values) {
  std::shared_ptr<Delivery> d;
  {
    std::lock_guard lock(mutex_);
    d = target_.lock();
  }
  if (!d) return;
  {
    std::lock_guard lock(d->waitingMutex);
    for (auto& [n, v] : values) d->waiting[n] = std::move(v);
    if (std::exchange(d->posted, true)) return;
  }
  // Runs on the runtime's thread; a value equal to the last received one is
  // not published again.
  dispatcher_.post([target = std::weak_ptr<Delivery>(d)] {
    auto d = target.lock();
    if (!d) return;
    std::map<std::string, Value> values;
    {
      std::lock_guard lock(d->waitingMutex);
      values.swap(d->waiting);
      d->posted = false;
    }
    if (!d->publish) return;
    for (const auto& [n, v] : values) {
      auto it = d->received.find(n);
      if (it != d->received.end() && it->second == v) continue;
      d->received[n] = v;
      d->publish(n, v);
      if (!d->publish) return;  // a listener stopped the channel
    }
  });
}

void SimulatedPlc::cycle(std::map<std::string, Value>& out) {
  std::lock_guard lock(mutex_);
  long t = tick_++;
  auto put = [&](const std::string& n, const Value& v) {
    auto it = plc_.find(n);
    if (it != plc_.end() && it->second == v) return;
    plc_[n] = v;
    out[n] = v;
  };
  for (std::size_t mi = 0; mi < config_.machines.size(); ++mi) {
    const auto& m = config_.machines[mi];
    const std::string& b = m.designation;
    if (links_[mi].down) {
      // Nothing of the machine arrives: every byte is not received, the
      // last values stand.
      for (int kanal = 0; kanal < 3; ++kanal)
        for (int k = 1; k <= 2; ++k)
          put(names::status(b, kKanaele[kanal], Glied::Kon, k), Value::boolean(true));
      continue;
    }
    long phase = t + static_cast<long>(mi) * 7;
    // Inputs: a part travels past eight light barriers; the second byte holds
    // end switches and the door contact.
    std::uint8_t ein1 = static_cast<std::uint8_t>(1u << ((phase / 2) % 8));
    if ((phase / 16) % 2 == 0) ein1 |= 0x80;
    std::uint8_t ein2 = static_cast<std::uint8_t>(((phase / 5) % 2 ? 0x05 : 0x0A) | 0x40);
    if ((phase / 30) % 4 == 3) ein2 &= static_cast<std::uint8_t>(~0x40);  // door open now and then
    // Not from the start: a line starts healthy.
    if (config_.faultEvery > 0 &&
        (t + static_cast<long>(mi) * config_.faultEvery / 3) % config_.faultEvery >=
            config_.faultEvery - config_.faultCycles)
      ein2 |= 0x10;  // motor overload
    // Outputs follow the inputs: conveyor sections and the motor steps.
    std::uint8_t aus1 = rotl(ein1, 1);
    static constexpr std::uint8_t kSchritte[] = {0x11, 0x21, 0x41, 0x81, 0x03};
    std::uint8_t aus2 = kSchritte[(phase / 3) % 5];
    // Flags: the cycle counter and the step chain.
    std::uint8_t mer1 = static_cast<std::uint8_t>(phase & 0xFF);
    std::uint8_t mer2 = static_cast<std::uint8_t>(1u << ((phase / 4) % 8));
    const std::uint8_t ist[6] = {ein1, ein2, aus1, aus2, mer1, mer2};
    for (int kanal = 0; kanal < 3; ++kanal)
      for (int k = 1; k <= 2; ++k)
        put(names::status(b, kKanaele[kanal], Glied::Ist, k),
            Value::integer(ist[kanal * 2 + k - 1]));

    // One byte at a time is not received for three cycles.
    int verloren = -1;
    if (config_.linkDropEvery > 0) {
      long every = config_.linkDropEvery + static_cast<long>(mi) * 5;
      if (t % every >= every - 3)
        verloren = static_cast<int>((t / every + static_cast<long>(mi)) % 6);
    }
    for (int kanal = 0; kanal < 3; ++kanal)
      for (int k = 1; k <= 2; ++k)
        put(names::status(b, kKanaele[kanal], Glied::Kon, k),
            Value::boolean(verloren == kanal * 2 + k - 1));

    // Cams: the first ones move by a degree or two per cycle.
    for (int c = 1; c <= 40; ++c) {
      int base = (c * 37 + static_cast<int>(mi) * 11) % 360;
      int pos = c <= m.cams ? static_cast<int>((base + phase * (1 + c % 3)) % 360) : base;
      put(names::kurvStell(b, static_cast<std::int16_t>(c)),
          Value::integer(static_cast<std::int16_t>(pos)));
    }
    if (m.extendedCams && t == 0) {
      std::vector<double> offset, anzahl, anzeige;
      camLayout(offset, anzahl, anzeige);
      put(names::kurvOffset(b), Value::array(offset));
      put(names::kurvAnzahl(b), Value::array(anzahl));
      put(names::kurvAnzeige(b), Value::array(anzeige));
    }
  }
}

}  // namespace morvantis
