// The Modbus channel measured against raw libmodbus on the same server, in
// the same run:
//  - BM_LabelLatency: a register changed at the server until the panel's
//    label shows it, as a ratio to one raw read round trip plus poll_ms.
//  - BM_SustainedPolling: registers per second one poller reads over one
//    connection (poll_ms 0), as a ratio to a loop of raw reads of the same
//    registers in the same requests.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <modbus/modbus.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "hostkit/standard_host.h"
#include "platform/module.h"
#include "runtime/channels/channel_file.h"
#include "runtime/channels/modbus/plc_poller.h"
#include "server_process.h"

namespace morvantis {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ServerProcess;

constexpr int kPollMs = 20;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Mean time of one raw read of `count` registers at `address`.
double rawRoundTrip(int port, int address, int count, int reads) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (!ctx || modbus_connect(ctx) != 0) throw std::runtime_error("raw connect failed");
  std::vector<std::uint16_t> regs(static_cast<std::size_t>(count));
  modbus_read_registers(ctx, address, count, regs.data());  // warm up
  auto began = Clock::now();
  for (int i = 0; i < reads; ++i)
    if (modbus_read_registers(ctx, address, count, regs.data()) != count)
      throw std::runtime_error("raw read failed");
  double mean = seconds(Clock::now() - began) / reads;
  modbus_close(ctx);
  modbus_free(ctx);
  return mean;
}

std::string mapFor(int port) {
  std::ifstream in(MORVANTIS_EXAMPLE_MAP);
  nlohmann::json map = nlohmann::json::parse(in), plcs = nlohmann::json::array(),
                 tags = nlohmann::json::array();
  for (auto plc : map["plcs"])
    if (plc["name"] == "M1") {
      plc["port"] = port;
      plc["poll_ms"] = kPollMs;
      plcs.push_back(plc);
    }
  for (const auto& t : map["tags"])
    if (t["var"].get<std::string>().rfind("Ch1.M1_", 0) == 0) tags.push_back(t);
  map["plcs"] = plcs;
  map["tags"] = tags;
  std::string path = "/tmp/morvantis-bench-map-" + std::to_string(::getpid()) + ".json";
  std::ofstream(path) << map.dump();
  return path;
}

void BM_LabelLatency(benchmark::State& state) {
  ServerProcess server(200);
  server.set("hr", 0, {18, 52});
  double raw = rawRoundTrip(server.port(), 0, 6, 200);

  void* module = dlopen(MORVANTIS_MODULE, RTLD_NOW | RTLD_LOCAL);
  auto create = reinterpret_cast<CreatePanelFn>(dlsym(module, kCreatePanelSymbol));
  StandardHost host({MORVANTIS_EXAMPLE_TREE});
  auto& store = host.store();
  store.set("Ch-1.intern<.ocxname>", Value(""));
  store.set("parameter<.aufloesung>", Value::integer(1280));
  store.set("Ch-1.param_client<.arabisch>", Value::boolean(false));
  store.set("Ch-1.intern<.aktuelle_maschine>", Value::integer(1));
  store.set("parameter<.maschinenbez_1>", Value("M1"));
  store.set("Ch-1.intern<.passwort>", Value::integer(3));
  store.set("parameter<.kurven_anzahl_1>", Value::integer(7));
  store.set("parameter<.maschinenanzahl>", Value::integer(2));
  auto channel = loadChannelFile(mapFor(server.port()), host.dispatcher());
  store.attach(channel);
  channel->start([&](const std::string& n, const Value& v) { store.set(n, v); });
  std::string error;
  std::unique_ptr<PanelInstance> panel(create(kModuleAbiVersion, &host, &error));
  panel->UserControl_Show();
  Element* label = panel->element("EingangIstwert", 2);
  auto caption = [&] { return std::get<Value>(*label->property("Caption")).toString(); };

  double total = 0;
  int changes = 0, value = 52;
  std::mt19937 random(7);
  for (auto _ : state) {
    // Changes fall anywhere in the poll interval, not just after a poll.
    host.dispatcher().runFor(std::chrono::milliseconds(random() % kPollMs));
    value = value == 52 ? 53 : 52;
    server.set("hr", 1, {value});
    auto began = Clock::now();
    std::string want = std::to_string(value);
    while (caption() != want) host.dispatcher().runFor(std::chrono::milliseconds(1));
    double took = seconds(Clock::now() - began);
    state.SetIterationTime(took);
    total += took;
    ++changes;
  }
  channel->stop();
  panel->UserControl_Terminate();
  panel.reset();
  double mean = total / changes;
  state.counters["latency_ms"] = mean * 1000;
  state.counters["raw_rtt_ms"] = raw * 1000;
  state.counters["poll_ms"] = kPollMs;
  state.counters["ratio"] = mean / (raw + kPollMs / 1000.0);
}
BENCHMARK(BM_LabelLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_SustainedPolling(benchmark::State& state) {
  ServerProcess server(1000);
  constexpr int kRequests = 4, kPerRequest = 125;
  std::vector<modbus::TagConfig> tags;
  for (int r = 0; r < kRequests; ++r) {
    modbus::TagConfig t;
    t.var = "block" + std::to_string(r);
    t.address = static_cast<std::uint16_t>(r * kPerRequest);
    t.count = 123;  // two tags a request: 123 + 2 registers
    tags.push_back(t);
    t.var += "tail";
    t.address = static_cast<std::uint16_t>(t.address + 123);
    t.count = 2;
    tags.push_back(t);
  }
  modbus::PlcConfig plc;
  plc.name = "bench";
  plc.host = "127.0.0.1";
  plc.port = server.port();
  plc.pollMs = 0;
  // Windows of the two alternate, so that the machine's other load falls
  // on both alike.
  const auto window = std::chrono::milliseconds(500);
  constexpr int kWindows = 4;

  double channelRate = 0, rawRate = 0;
  for (auto _ : state) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", server.port());
    modbus_connect(ctx);
    std::vector<std::uint16_t> regs(kPerRequest);
    double channelTime = 0, rawTime = 0;
    std::uint64_t cycles = 0;
    long reads = 0;
    for (int w = 0; w < kWindows; ++w) {
      std::atomic<std::uint64_t> writes{0};
      modbus::PlcPoller poller(plc, tags, writes);
      poller.start([](modbus::PollResult) {}, [](modbus::PollResult) {});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // connected and warm
      auto c0 = poller.cycles();
      auto t0 = Clock::now();
      std::this_thread::sleep_for(window);
      cycles += poller.cycles() - c0;
      channelTime += seconds(Clock::now() - t0);
      poller.stop();

      auto r0 = Clock::now();
      while (Clock::now() - r0 < window) {
        for (int r = 0; r < kRequests; ++r)
          modbus_read_registers(ctx, r * kPerRequest, kPerRequest, regs.data());
        ++reads;
      }
      rawTime += seconds(Clock::now() - r0);
    }
    channelRate = static_cast<double>(cycles) * kRequests * kPerRequest / channelTime;
    rawRate = static_cast<double>(reads) * kRequests * kPerRequest / rawTime;
    modbus_close(ctx);
    modbus_free(ctx);
    state.SetIterationTime(channelTime);
  }
  state.counters["channel_regs_per_s"] = channelRate;
  state.counters["raw_regs_per_s"] = rawRate;
  state.counters["ratio"] = channelRate / rawRate;
}
BENCHMARK(BM_SustainedPolling)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvantis

BENCHMARK_MAIN();
