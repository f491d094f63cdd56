// The publisher at plant size: 1,000 metrics each changing at 10 Hz into a
// mosquitto broker of its own; a subscriber in the process decodes every
// DDATA and takes the time from the change to its arrival. Prints the
// publisher thread's CPU, latency p50/p99 and bytes per change.
//   build-h/bin/morvantis_mqtt_bench [seconds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "northbound/mqtt/bus_publisher.h"
#include "tests/support/mosquitto_broker.h"

using namespace morvantis;
using Steady = std::chrono::steady_clock;

// Three threads of work meet here: this one pushes rounds of values into the publisher's buffer,
// the publisher sends them through the broker, and the subscriber thread decodes what arrives. The
// value of each metric is its round number, which leads the receiver back to that round's push
// time. The subscriber has to be listening before the publisher starts, and pushing waits for the
// device's birth. Figures are differences between counters read before the first round and after
// the last.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  constexpr int kMetrics = 1000;
  constexpr auto kPeriod = std::chrono::milliseconds(100);
  auto dir = std::filesystem::temp_directory_path() / "morvantis-mqtt-bench";
  std::filesystem::remove_all(dir);
  testing::MosquittoBroker broker(dir);

  mqtt::BusPublisher::Config c;
  c.client.host = "127.0.0.1";
  c.client.port = broker.port();
  c.client.clientId = "bench-node";
  c.topics = {"Bench", "Node"};
  mqtt::BusDevice d;
  d.id = "Line";
  for (int i = 0; i < kMetrics; ++i)
    d.metrics.push_back({"Values/" + std::to_string(i), sparkplug::DataType::Int32, {}, false});
  c.devices.push_back(d);

  // Round r's changes were pushed at pushed[r]; each metric carries r.
  std::vector<Steady::time_point> pushed(static_cast<std::size_t>(seconds * 10 + 10));
  std::mutex m;
  std::vector<double> latencies;
  std::atomic<bool> born{false};
  // Copied before c is moved into the publisher. The id must differ, since an MQTT broker drops
  // the older connection when a second one uses the same client id.
  mqtt::MqttClient::Options so = c.client;
  so.clientId = "bench-host";
  auto sub = mqtt::MqttClient::create(so).value();
  // Subscribing on each connect also restores the subscription after the loop below reconnects.
  sub->onConnected = [&](bool, const std::string&) { (void)sub->subscribe("spBv1.0/Bench/#", 0); };
  sub->onMessage = [&](const std::string& topic, std::string_view bytes) {
    // Taken before decoding, so the subscriber's own parsing does not count as latency.
    const auto now = Steady::now();
    if (topic.find("/DBIRTH/") != std::string::npos) born = true;
    if (topic.find("/DDATA/") == std::string::npos) return;
    auto p = sparkplug::decode(bytes.data(), bytes.size());
    if (!p) return;
    std::lock_guard lock(m);
    for (const auto& metric : p->metrics) {
      auto r = static_cast<std::size_t>(std::get<std::int64_t>(metric.value));
      latencies.push_back(std::chrono::duration<double, std::milli>(now - pushed[r]).count());
    }
  };
  (void)sub->connect();
  std::atomic<bool> stop{false};
  std::thread subscriber([&] {
    while (!stop) {
      if (!sub->run(std::chrono::milliseconds(20)) && !sub->open()) (void)sub->connect();
    }
  });
  // Time to connect and subscribe: a DBIRTH missed here would leave the wait on born without an
  // end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto publisher = mqtt::BusPublisher::start(std::move(c), Clock::real()).value();
  while (!born) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Read after the birth, which keeps connecting and the birth message out of the results.
  const auto cpu0 = publisher->cpuTime();
  const auto counts0 = publisher->counts();
  const auto start = Steady::now();
  for (int r = 1; r <= seconds * 10; ++r) {
    // Deadlines count from start, so a late round does not delay the following ones: round 25 is
    // due at 2.5 s.
    const auto at = start + r * kPeriod;
    std::this_thread::sleep_until(at);
    pushed[static_cast<std::size_t>(r)] = Steady::now();
    for (std::uint32_t i = 0; i < kMetrics; ++i)
      publisher->buffer().push(0, i, {std::int64_t{r}, true, publisher->wallMs()});
  }
  // Lets the last round arrive. This half second is part of wall, so 10 s of rounds are divided by
  // about 10.5 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto cpu = publisher->cpuTime() - cpu0;
  const auto counts = publisher->counts();
  const double wall = std::chrono::duration<double>(Steady::now() - start).count();
  publisher.reset();
  stop = true;
  subscriber.join();

  std::lock_guard lock(m);
  std::sort(latencies.begin(), latencies.end());
  // The index is cut to a whole number: with 100 samples, 0.99 * 99 = 98.01 picks element 98.
  auto pct = [&](double q) {
    return latencies.empty() ? 0.0
                             : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))];
  };
  const double changes = static_cast<double>(counts.dataMetrics - counts0.dataMetrics);
  std::printf("changes sent     %.0f (%.0f/s), received %zu\n", changes, changes / wall,
              latencies.size());
  std::printf("publisher CPU    %.1f %% of one core\n",
              100.0 * std::chrono::duration<double>(cpu).count() / wall);
  std::printf("latency p50/p99  %.2f / %.2f ms\n", pct(0.5), pct(0.99));
  std::printf("bytes per change %.1f (payload bytes / metrics, %llu messages)\n",
              static_cast<double>(counts.bytes - counts0.bytes) / changes,
              static_cast<unsigned long long>(counts.messages - counts0.messages));
  return 0;
}
