/*
 * Records the Sparkplug traffic of a broker for a test and publishes what the test sends. A worker
 * thread drives the MQTT client in run(); its callbacks append to messages_ and signal changed_,
 * on which waitFor() sleeps. send() goes the other way: it queues encoded bytes in outgoing_ and
 * wakes the client, and the worker publishes them. mutex_ guards both lists and the two flags.
 */
#include "tests/support/sparkplug_listener.h"

#include <stdexcept>

namespace morvantis::testing {

namespace {
// Returns the topic's part number `n`, counted from zero. In "spBv1.0/plant/DDATA/node/M1" part 2
// is "DDATA" and part 4 is "M1"; without a fifth part the search runs out of slashes and the
// result is empty. For the last part find() gives npos, and substr() cuts the huge length at the
// end.
std::string part(const std::string& topic, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = topic.find('/', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  return topic.substr(at, topic.find('/', at) - at);
}
}  // namespace

std::string SparkplugListener::Message::type() const {
  return part(topic, 2);
}
std::string SparkplugListener::Message::device() const {
  return part(topic, 4);
}

SparkplugListener::SparkplugListener(mqtt::MqttClient::Options options)
    : options_(std::move(options)) {
  auto c = mqtt::MqttClient::create(options_);
  if (!c) throw std::runtime_error(c.error().text());
  client_ = std::move(*c);
  client_->onConnected = [this](bool ok, const std::string&) {
    if (!ok) return;
    (void)client_->subscribe("spBv1.0/#", 1);
    std::lock_guard lock(mutex_);
    subscribed_ = true;
    changed_.notify_all();
  };
  client_->onMessage = [this](const std::string& topic, std::string_view bytes) {
    // The bytes are copied and decoded before the lock is taken, so a waiting test is not held up
    // by the decoding.
    Message m;
    m.topic = topic;
    m.bytes = std::string(bytes);
    if (auto p = sparkplug::decode(bytes.data(), bytes.size())) {
      m.payload = std::move(*p);
      m.decoded = true;
    }
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
    changed_.notify_all();
  };
  worker_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; }))
    throw std::runtime_error("the test's subscriber did not connect");
  lock.unlock();
  // The subscription is answered before anything is published.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

SparkplugListener::~SparkplugListener() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Cuts short the client's current wait, so the worker sees stopping_ sooner.
  client_->wake();
  worker_.join();
}

void SparkplugListener::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    if (!client_->open()) {
      if (!client_->connect()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Called without mutex_, since the callbacks lock it and it is not recursive.
    client_->run(std::chrono::milliseconds(20));
    std::vector<std::pair<std::string, std::string>> out;
    {
      std::lock_guard lock(mutex_);
      // Swapped out under the lock and published after it, so send() never waits for the network.
      // Messages go out in the order they were queued.
      out.swap(outgoing_);
    }
    for (auto& [topic, bytes] : out) (void)client_->publish(topic, bytes, 1);
  }
  client_->disconnect();
}

void SparkplugListener::send(const std::string& topic, const sparkplug::Payload& payload) {
  {
    std::lock_guard lock(mutex_);
    outgoing_.emplace_back(topic, sparkplug::encode(payload));
  }
  client_->wake();
}

bool SparkplugListener::waitFor(const std::function<bool(const std::vector<Message>&)>& done,
                                std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // `done` runs with mutex_ held and must not call find(), count() or messages(), which lock it
  // too. That is why waitForType() searches the list it is given.
  return changed_.wait_for(lock, limit, [&] { return done(messages_); });
}

int SparkplugListener::find(const std::string& type, const std::string& device,
                            std::size_t from) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = from; i < messages_.size(); ++i)
    if (messages_[i].type() == type && (device.empty() || messages_[i].device() == device))
      return static_cast<int>(i);
  return -1;
}

bool SparkplugListener::waitForType(const std::string& type, const std::string& device,
                                    std::size_t from, std::chrono::milliseconds limit) {
  return waitFor(
      [&](const std::vector<Message>& ms) {
        for (std::size_t i = from; i < ms.size(); ++i)
          if (ms[i].type() == type && (device.empty() || ms[i].device() == device)) return true;
        return false;
      },
      limit);
}

std::vector<SparkplugListener::Message> SparkplugListener::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::size_t SparkplugListener::count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

}  // namespace morvantis::testing
