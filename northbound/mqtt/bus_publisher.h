#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "northbound/mqtt/change_buffer.h"
#include "northbound/mqtt/mqtt_client.h"
#include "northbound/mqtt/sparkplug_topics.h"
#include "platform/clock.h"
#include "platform/result.h"

namespace morvantis::mqtt {

// The Sparkplug B edge node on its own thread: connects (NDEATH as the
// will, with the session's bdSeq), births the node and every device up,
// sends what the buffer holds as DDATA, DDEATH and DBIRTH as devices go
// and come, rebirths on "Node Control/Rebirth", and after a time away
// sends what was kept meanwhile as historical data after the new birth.
// Nothing here waits for the runtime, nor the runtime for it.
class BusPublisher {
 public:
  struct Config {
    MqttClient::Options client;
    sparkplug::Topics topics;
    std::vector<BusDevice> devices;
    std::size_t buffer = 100000;
    bool commands = false;  // DCMDs are handed on; else refused
    // The devices' properties come later (setDevices): no birth before.
    bool devicesLater = false;
    // Fills the buffer's first state before the thread starts.
    std::function<void(ChangeBuffer&)> seed;
    // Both heard on the publisher's thread.
    std::function<void(const std::string& text, bool problem)> log;
    std::function<void(std::uint32_t device, std::uint32_t metric, sparkplug::Scalar value)>
        command;
  };

  // The retry's back-off and the time stamps on `clock`.
  static Result<std::unique_ptr<BusPublisher>> start(Config config, Clock& clock);
  // Says goodbye with an NDEATH, then disconnects.
  ~BusPublisher();
  BusPublisher(const BusPublisher&) = delete;
  BusPublisher& operator=(const BusPublisher&) = delete;

  // Where the runtime leaves every change, from any thread.
  ChangeBuffer& buffer() { return buffer_; }
  // The same devices and metrics with their properties as now known, from
  // any thread: the births go out with them (a session already born is
  // born again).
  void setDevices(std::vector<BusDevice> devices);
  std::uint64_t wallMs() const;

  // What went out so far (for the benchmark and the docs' figures).
  struct Counts {
    std::uint64_t messages = 0, bytes = 0, dataMetrics = 0, births = 0;
  };
  Counts counts() const;
  // The publisher thread's CPU time so far.
  std::chrono::nanoseconds cpuTime() const;

 private:
  BusPublisher(Config config, Clock& clock);
  void run();
  void tryConnect();
  void birth();
  // Takes the devices setDevices left; false while they are still awaited.
  bool devicesKnown();
  void deviceBirth(std::uint32_t d, const ChangeBuffer::Snapshot& s, std::uint64_t now);
  void deviceDeath(std::uint32_t d, std::uint64_t now);
  // Changes as DDATA, per device, in order; `historical` after a time away.
  void send(const std::vector<ChangeBuffer::Change>& changes, bool historical);
  void publish(const std::string& topic, sparkplug::Payload& payload, bool sequenced);
  void received(const std::string& topic, std::string_view bytes);
  sparkplug::Payload deathPayload() const;
  void log(const std::string& text, bool problem);

  Config config_;
  Clock& clock_;
  ChangeBuffer buffer_;
  std::unique_ptr<MqttClient> client_;
  std::vector<bool> born_;                   // per device: its DBIRTH is the latest word on it
  std::vector<std::vector<bool>> goodSent_;  // the quality last told per metric
  std::uint64_t bdSeq_ = 0;
  std::uint64_t seq_ = 0;
  bool needBirth_ = false, rebirth_ = false, everConnected_ = false, lostTold_ = false;
  bool session_ = false;  // a birth went out on this connection
  Clock::TimePoint nextTry_{};
  std::chrono::milliseconds backOff_{500};
  std::atomic<bool> stopping_{false};
  std::mutex devicesMutex_;
  std::optional<std::vector<BusDevice>> newDevices_;  // from setDevices
  bool devicesKnown_ = true;
  mutable std::mutex countsMutex_;
  Counts counts_;
  std::thread worker_;
};

}  // namespace morvantis::mqtt
