/*
 * Publishes the devices' changes to an MQTT broker as a Sparkplug node and hands accepted commands
 * back through config_.command. One worker thread connects, sends the node and device births, then
 * drains buffer_ into data messages; the client's callbacks mostly set state that this loop acts
 * on. A birth has to come before data, because send() drops the values of devices not marked in
 * born_. While the broker is away buffer_ keeps collecting, and the birth after a reconnect sends
 * what it kept as historical data.
 */
#include "northbound/mqtt/bus_publisher.h"

#include <pthread.h>

#include <ctime>

namespace morvantis::mqtt {

namespace {

using sparkplug::DataType;
using sparkplug::Metric;
using sparkplug::Payload;
using sparkplug::Property;
using sparkplug::Scalar;

constexpr const char* kBdSeq = "bdSeq";
constexpr const char* kRebirth = "Node Control/Rebirth";
// The quality property's values (OPC's good and bad).
constexpr std::int64_t kGood = 192, kBad = 0;
// A historical replay goes out in messages of at most this many metrics.
constexpr std::size_t kMetricsPerMessage = 500;
// The wait doubles after each failed try: from the 500 ms set by an accepted connect it goes to 1,
// 2, 4 and 8 s, then stays at 10 s.
constexpr std::chrono::milliseconds kLongestBackOff{10000};

Property quality(bool good) {
  return {"Quality", DataType::Int32, Scalar(good ? kGood : kBad)};
}

}  // namespace

BusPublisher::BusPublisher(Config config, Clock& clock)
    : config_(std::move(config)),
      clock_(clock),
      buffer_(config_.devices, config_.buffer),
      born_(config_.devices.size(), false),
      devicesKnown_(!config_.devicesLater) {
  for (const BusDevice& d : config_.devices) goodSent_.emplace_back(d.metrics.size(), false);
}

void BusPublisher::setDevices(std::vector<BusDevice> devices) {
  {
    std::lock_guard lock(devicesMutex_);
    newDevices_ = std::move(devices);
  }
  client_->wake();
}

bool BusPublisher::devicesKnown() {
  std::lock_guard lock(devicesMutex_);
  if (newDevices_) {
    config_.devices = std::move(*newDevices_);
    newDevices_.reset();
    devicesKnown_ = true;
    // Hosts already hold births made from the old list, so a running session tells them anew.
    // born_ and goodSent_ keep the sizes the constructor gave them, so the new list must match the
    // old one in its numbers of devices and metrics.
    if (session_) rebirth_ = true;
  }
  return devicesKnown_;
}

Result<std::unique_ptr<BusPublisher>> BusPublisher::start(Config config, Clock& clock) {
  std::unique_ptr<BusPublisher> p(new BusPublisher(std::move(config), clock));
  p->client_ = MORVANTIS_TRY(MqttClient::create(p->config_.client));
  MqttClient& c = *p->client_;
  BusPublisher* self = p.get();
  c.onConnected = [self](bool accepted, const std::string& why) {
    if (accepted) {
      self->needBirth_ = true;
      self->backOff_ = std::chrono::milliseconds(500);
      return;
    }
    self->nextTry_ = self->clock_.now() + self->backOff_;
    self->backOff_ = std::min(self->backOff_ * 2, kLongestBackOff);
    if (!std::exchange(self->lostTold_, true))
      self->log("the broker " + self->config_.client.address() + " refused the station: " + why,
                true);
  };
  c.onLost = [self](const std::string& why) {
    // session_ is set by a birth, so a connection lost before its birth keeps its bdSeq_ for the
    // next try. The number wraps from 255 to 0.
    if (self->session_) {
      // The broker publishes this session's death; the next has its own.
      self->bdSeq_ = (self->bdSeq_ + 1) % 256;
      self->log("the broker " + self->config_.client.address() + " was lost: " + why +
                    "; changes are kept until it is back",
                true);
    }
    self->session_ = false;
    std::fill(self->born_.begin(), self->born_.end(), false);
  };
  c.onMessage = [self](const std::string& topic, std::string_view bytes) {
    self->received(topic, bytes);
  };
  if (p->config_.seed) p->config_.seed(p->buffer_);
  // Hooked up after seeding, so the seed does not call it, and before the thread starts, so the
  // worker finds everything in place.
  p->buffer_.onFirst = [self] { self->client_->wake(); };
  p->worker_ = std::thread([self] { self->run(); });
  return p;
}

BusPublisher::~BusPublisher() {
  // The flag goes first, so that the woken loop sees it and ends.
  stopping_ = true;
  if (client_) client_->wake();
  if (worker_.joinable()) worker_.join();
}

std::uint64_t BusPublisher::wallMs() const {
  return static_cast<std::uint64_t>(clock_.wallNow() / 1000);
}

BusPublisher::Counts BusPublisher::counts() const {
  std::lock_guard lock(countsMutex_);
  return counts_;
}

// CPU time used by the worker thread alone; zero when its clock cannot be read.
std::chrono::nanoseconds BusPublisher::cpuTime() const {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(const_cast<std::thread&>(worker_).native_handle(), &id) != 0 ||
      clock_gettime(id, &ts) != 0)
    return {};
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void BusPublisher::log(const std::string& text, bool problem) {
  if (config_.log) config_.log(text, problem);
}

// Used for the will and for the farewell in run(). Its bdSeq must equal the one in the session's
// NBIRTH, by which a host matches a death to its birth.
Payload BusPublisher::deathPayload() const {
  Payload p;
  p.timestamp = wallMs();
  Metric m;
  m.name = kBdSeq;
  m.timestamp = p.timestamp;
  m.type = DataType::Int64;
  m.value = static_cast<std::int64_t>(bdSeq_);
  p.metrics.push_back(std::move(m));
  return p;
}

void BusPublisher::tryConnect() {
  if (client_->open() || clock_.now() < nextTry_) return;
  // The will travels in the connect itself, so it is set anew before each try, with the current
  // bdSeq_. A will that cannot be set counts as a failed try and backs off the same way.
  auto will =
      client_->setWill(config_.topics.node_("NDEATH"), sparkplug::encode(deathPayload()), 1);
  auto connected = will ? client_->connect() : will;
  if (connected) return;
  nextTry_ = clock_.now() + backOff_;
  backOff_ = std::min(backOff_ * 2, kLongestBackOff);
  // Told once per outage: lostTold_ stays set until a birth clears it.
  if (!std::exchange(lostTold_, true)) log(connected.error().text(), true);
}

void BusPublisher::run() {
  while (!stopping_) {
    if (!client_->connected() && !needBirth_) {
      tryConnect();
      // The answer to a connect comes through run(); without a socket it
      // waits for the next try.
      client_->run(std::chrono::milliseconds(100));
      continue;
    }
    if (!client_->run(std::chrono::milliseconds(100))) {
      // A birth still due belonged to the connection that just failed; left set, the flag would
      // keep the loop out of tryConnect().
      needBirth_ = false;
      continue;
    }
    // Nothing goes out before the births can tell the devices as they are.
    if (!devicesKnown()) continue;
    if (needBirth_ || rebirth_) {
      birth();
      continue;
    }
    ChangeBuffer::Taken t = buffer_.take();
    if (!t.changes.empty()) send(t.changes, false);
  }
  if (client_->connected()) {
    // A death told before going, as the will would after a loss.
    Payload p = deathPayload();
    // A clean disconnect makes the broker discard the will, so the death is published here. NDEATH
    // carries no sequence number.
    publish(config_.topics.node_("NDEATH"), p, false);
    client_->disconnect();
  }
}

void BusPublisher::publish(const std::string& topic, Payload& payload, bool sequenced) {
  // Sequence numbers run from 0 to 255 and start over, so that a host can notice a lost message.
  // birth() resets them, so NBIRTH has 0 and the first DBIRTH after it 1.
  if (sequenced) {
    payload.seq = seq_;
    seq_ = (seq_ + 1) % 256;
  }
  std::string bytes = sparkplug::encode(payload);
  auto sent = client_->publish(topic, bytes, 0);
  if (!sent) log(sent.error().text(), true);
  std::lock_guard lock(countsMutex_);
  ++counts_.messages;
  counts_.bytes += bytes.size();
}

void BusPublisher::birth() {
  // Tells a new connection from a rebirth on the same one, so it is read before the flags are
  // cleared. Only a new connection needs to subscribe, and it does so ahead of NBIRTH so that a
  // command answering the birth is not missed.
  const bool first = needBirth_;
  needBirth_ = rebirth_ = false;
  if (first) {
    for (const char* type : {"NCMD", "DCMD"}) {
      std::string pattern = std::string(type) == "NCMD" ? config_.topics.node_("NCMD")
                                                        : config_.topics.device("DCMD", "+");
      if (auto s = client_->subscribe(pattern, 1); !s) log(s.error().text(), true);
    }
  }
  // Before the birth, so that what it holds is not sent again as news.
  ChangeBuffer::Taken kept = buffer_.take();
  // Comes after emptying the buffer: a change between the two calls is then sent once more at
  // worst. In the other order it could be lost, since the very first birth does not send what was
  // kept.
  const ChangeBuffer::Snapshot s = buffer_.snapshot();
  const std::uint64_t now = wallMs();

  Payload n;
  n.timestamp = now;
  seq_ = 0;
  Metric bd;
  bd.name = kBdSeq;
  bd.timestamp = now;
  bd.type = DataType::Int64;
  bd.value = static_cast<std::int64_t>(bdSeq_);
  n.metrics.push_back(bd);
  Metric rebirth;
  rebirth.name = kRebirth;
  rebirth.timestamp = now;
  rebirth.type = DataType::Boolean;
  rebirth.value = false;
  n.metrics.push_back(rebirth);
  Metric devices;
  devices.name = "Properties/Devices";
  devices.timestamp = now;
  devices.type = DataType::Int32;
  devices.value = static_cast<std::int64_t>(config_.devices.size());
  n.metrics.push_back(devices);
  publish(config_.topics.node_("NBIRTH"), n, true);
  {
    std::lock_guard lock(countsMutex_);
    ++counts_.births;
  }
  session_ = true;
  std::fill(born_.begin(), born_.end(), false);
  // A device that is down gets no birth; its values are skipped until a DeviceUp change brings
  // one.
  for (std::uint32_t d = 0; d < config_.devices.size(); ++d)
    if (s.up[d]) deviceBirth(d, s, now);

  if (first && everConnected_) {
    if (kept.dropped > 0)
      log(std::to_string(kept.dropped) + " changes were dropped while the broker was away (" +
              std::to_string(config_.buffer) + " are kept)",
          true);
    log("the broker " + config_.client.address() + " is back: " +
            std::to_string(kept.changes.size()) + " kept changes follow as historical data",
        false);
    send(kept.changes, true);
  } else {
    if (first)
      log("connected to the broker " + config_.client.address() + " as " + config_.topics.group +
              "/" + config_.topics.node + " (bdSeq " + std::to_string(bdSeq_) + ")",
          false);
    // Changes up to a first birth or a rebirth are in it.
    if (!first) send(kept.changes, false);
  }
  everConnected_ = true;
  lostTold_ = false;
}

void BusPublisher::deviceBirth(std::uint32_t d, const ChangeBuffer::Snapshot& s,
                               std::uint64_t now) {
  const BusDevice& dev = config_.devices[d];
  Payload p;
  p.timestamp = now;
  for (std::uint32_t i = 0; i < dev.metrics.size(); ++i) {
    const BusMetric& bm = dev.metrics[i];
    const MetricState& st = s.metrics[d][i];
    Metric m;
    m.name = bm.name;
    // A time of 0 means there is no change time to tell, so the birth's own time stands in.
    m.timestamp = st.time ? st.time : now;
    m.type = bm.type;
    m.value = st.value;
    m.properties = bm.properties;
    m.properties.push_back(quality(st.good));
    if (bm.writable) m.properties.push_back({"Writable", DataType::Boolean, Scalar(true)});
    goodSent_[d][i] = st.good;
    p.metrics.push_back(std::move(m));
  }
  publish(config_.topics.device("DBIRTH", dev.id), p, true);
  born_[d] = true;
}

void BusPublisher::deviceDeath(std::uint32_t d, std::uint64_t now) {
  Payload p;
  p.timestamp = now;
  publish(config_.topics.device("DDEATH", config_.devices[d].id), p, true);
  born_[d] = false;
}

// Values gather per device and go out as one DDATA at 500 metrics, before a change of the device's
// state, and at the end. So 1200 live values of one born device become messages of 500, 500 and
// 200.
void BusPublisher::send(const std::vector<ChangeBuffer::Change>& changes, bool historical) {
  using Kind = ChangeBuffer::Change::Kind;
  std::vector<Payload> pending(config_.devices.size());
  std::uint64_t metrics = 0;
  auto flush = [&](std::uint32_t d) {
    Payload& p = pending[d];
    if (p.metrics.empty()) return;
    p.timestamp = wallMs();
    metrics += p.metrics.size();
    publish(config_.topics.device("DDATA", config_.devices[d].id), p, true);
    p = Payload();
  };
  for (const ChangeBuffer::Change& c : changes) {
    if (c.kind != Kind::Value) {
      // A time away's comings and goings are in the new birth.
      if (historical) continue;
      // Values collected before the change of state must leave first; after a DDEATH they would
      // belong to a device that is gone.
      flush(c.device);
      if (c.kind == Kind::DeviceDown && born_[c.device]) deviceDeath(c.device, c.state.time);
      if (c.kind == Kind::DeviceUp && !born_[c.device])
        deviceBirth(c.device, buffer_.snapshot(), wallMs());
      continue;
    }
    if (!born_[c.device]) continue;
    const BusMetric& bm = config_.devices[c.device].metrics[c.metric];
    Metric m;
    m.name = bm.name;
    m.timestamp = c.state.time;
    m.type = bm.type;
    m.historical = historical;
    m.value = c.state.value;
    // Quality is told while bad and once when it is good again.
    if (!c.state.good || !goodSent_[c.device][c.metric])
      m.properties.push_back(quality(c.state.good));
    // Replayed values are older than the birth, which already noted the current quality, so they
    // must not overwrite it.
    if (!historical) goodSent_[c.device][c.metric] = c.state.good;
    pending[c.device].metrics.push_back(std::move(m));
    if (pending[c.device].metrics.size() >= kMetricsPerMessage) flush(c.device);
  }
  for (std::uint32_t d = 0; d < pending.size(); ++d) flush(d);
  std::lock_guard lock(countsMutex_);
  counts_.dataMetrics += metrics;
}

void BusPublisher::received(const std::string& topic, std::string_view bytes) {
  auto parsed = config_.topics.parse(topic);
  if (!parsed) return;
  auto payload = sparkplug::decode(bytes.data(), bytes.size());
  if (!payload) {
    log("a command on " + topic + " was refused: " + payload.error().message, true);
    return;
  }
  if (parsed->type == "NCMD") {
    for (const Metric& m : payload->metrics) {
      if (m.name == kRebirth) {
        // Only a Boolean true counts. As this just sets a flag, several requests before the loop's
        // next turn give one birth.
        if (const bool* yes = std::get_if<bool>(&m.value); yes && *yes) rebirth_ = true;
        continue;
      }
      log("an NCMD for \"" + m.name + "\" was refused: the node takes only " + kRebirth, true);
    }
    return;
  }
  if (parsed->type != "DCMD") return;
  // Ends at devices.size() when no id matches; that is tested per metric below, so each one gets
  // its own refusal in the log.
  std::uint32_t d = 0;
  while (d < config_.devices.size() && config_.devices[d].id != parsed->device) ++d;
  for (const Metric& m : payload->metrics) {
    const std::string what = "a DCMD for " + parsed->device + " \"" + m.name + "\" was refused: ";
    if (!config_.commands) {
      log(what + "commands from the bus are off", true);
      continue;
    }
    if (d == config_.devices.size()) {
      log(what + "no such device", true);
      continue;
    }
    const auto& ms = config_.devices[d].metrics;
    std::uint32_t i = 0;
    while (i < ms.size() && ms[i].name != m.name) ++i;
    if (i == ms.size() || !ms[i].writable) {
      log(what + (i == ms.size() ? "no such metric" : "only set values are written"), true);
      continue;
    }
    if (config_.command) config_.command(d, i, m.value);
  }
}

}  // namespace morvantis::mqtt
