#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "northbound/mqtt/mqtt_client.h"
#include "northbound/mqtt/sparkplug_payload.h"

namespace morvantis::testing {

// A host application of the test's: subscribes to everything of the
// Sparkplug namespace on a broker and keeps what arrives, decoded with the
// station's own decoder, raw bytes beside it; it can send commands too.
class SparkplugListener {
 public:
  struct Message {
    std::string topic;
    std::string bytes;
    sparkplug::Payload payload;  // empty when it did not decode
    bool decoded = false;
    std::string type() const;    // NBIRTH, DDATA, ...
    std::string device() const;  // empty for the node's own
  };

  explicit SparkplugListener(mqtt::MqttClient::Options options);
  ~SparkplugListener();

  // Waits until `done` holds for what arrived, at most `limit`.
  bool waitFor(const std::function<bool(const std::vector<Message>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The first message of `type` (and `device`) from index `from`; -1 for none.
  int find(const std::string& type, const std::string& device = {}, std::size_t from = 0) const;
  bool waitForType(const std::string& type, const std::string& device = {}, std::size_t from = 0,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::vector<Message> messages() const;
  std::size_t count() const;
  void send(const std::string& topic, const sparkplug::Payload& payload);

 private:
  void run();
  mqtt::MqttClient::Options options_;
  std::unique_ptr<mqtt::MqttClient> client_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  std::vector<std::pair<std::string, std::string>> outgoing_;
  bool subscribed_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace morvantis::testing
