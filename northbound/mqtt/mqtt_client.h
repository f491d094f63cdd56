#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

struct mosquitto;

namespace morvantis::mqtt {

// One connection to an MQTT broker; the only code that calls libmosquitto.
// Not thread-safe: one thread makes every call and runs `run`, and the
// callbacks are heard there. `wake` may be called from any thread.
class MqttClient {
 public:
  struct Options {
    std::string host;
    int port = 1883;
    std::string clientId;
    std::chrono::seconds keepAlive{10};
    std::string caFile, certFile, keyFile;  // TLS with a CA; a client certificate if given
    std::string user, password;
    std::string address() const { return host + ":" + std::to_string(port); }
  };

  static Result<std::unique_ptr<MqttClient>> create(const Options& options);
  ~MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // The message the broker publishes when this client goes without saying
  // goodbye; takes effect at the next connect.
  Result<void> setWill(const std::string& topic, const std::string& payload, int qos);
  // Opens the connection; `onConnected` hears the broker's answer.
  Result<void> connect();
  // Says goodbye: the broker drops the will.
  void disconnect();
  bool connected() const { return connected_; }
  // A connection is open or being opened.
  bool open() const { return open_; }

  Result<void> publish(const std::string& topic, const std::string& payload, int qos,
                       bool retain = false);
  Result<void> subscribe(const std::string& pattern, int qos);

  // Moves data for up to `timeout` or until woken; false once the
  // connection is gone (then connect() again).
  bool run(std::chrono::milliseconds timeout);
  // Ends a `run` early, from any thread.
  void wake();

  std::function<void(bool accepted, const std::string& why)> onConnected;
  std::function<void(const std::string& why)> onLost;
  std::function<void(const std::string& topic, std::string_view payload)> onMessage;

 private:
  explicit MqttClient(Options options);
  Options options_;
  mosquitto* mosq_ = nullptr;
  int wakeFd_ = -1;
  bool connected_ = false;
  bool open_ = false;  // a socket is open, accepted or not yet
};

}  // namespace morvantis::mqtt
