// The Modbus channel measured against raw libmodbus on the same server, in
// the same run:
//  - BM_LabelLatency: a register changed at the server until the panel's
//    label shows it, as a ratio to one raw read round trip plus poll_ms.
//  - BM_SustainedPolling: registers per second one poller reads over one
//    connection (poll_ms 0), as a ratio to a loop of raw reads of the same
//    registers in the same requests: the median of alternating rounds.
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <tuple>

#include "hostkit/panel_module.h"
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

  auto module = PanelModule::open(MORVANTIS_MODULE);
  if (!module) throw std::runtime_error(module.error().text());
  StandardHost host({MORVANTIS_EXAMPLE_TREE}, morvantis::Clock::real());
  auto& store = host.store();
  store.set("Ch-1.intern<.ocxname>", Value(""));
  store.set("parameter<.aufloesung>", Value::integer(1280));
  store.set("Ch-1.param_client<.arabisch>", Value::boolean(false));
  store.set("Ch-1.intern<.aktuelle_maschine>", Value::integer(1));
  store.set("parameter<.maschinenbez_1>", Value("M1"));
  store.set("Ch-1.intern<.passwort>", Value::integer(3));
  store.set("parameter<.kurven_anzahl_1>", Value::integer(7));
  store.set("parameter<.maschinenanzahl>", Value::integer(2));
  host.connect(loadChannelFile(mapFor(server.port()), host.dispatcher()).value());
  auto created = (*module)->create(host);
  if (!created) throw std::runtime_error(created.error().text());
  Panel panel = std::move(*created);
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
  host.disconnect();
  panel->UserControl_Terminate();
  panel.reset();
  double mean = total / changes;
  state.counters["latency_ms"] = mean * 1000;
  state.counters["raw_rtt_ms"] = raw * 1000;
  state.counters["poll_ms"] = kPollMs;
  state.counters["ratio"] = mean / (raw + kPollMs / 1000.0);
}
BENCHMARK(BM_LabelLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// CPU time of the whole process and of the calling thread, in seconds.
double cpu(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The value below which a fraction `q` of `v` lies (0.5: the median).
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  double at = q * static_cast<double>(v.size() - 1);
  auto low = static_cast<std::size_t>(at);
  std::size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

// One timed window of one side: full poll cycles, their wall time and the
// client's CPU time.
struct Window {
  double cycles = 0, seconds = 0, cpuSeconds = 0;
};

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
  // Both sides alike: a fresh connection each window, the same unit and
  // timeouts, warmed up untimed before the window. Short windows alternate,
  // raw, channel, raw, ..., raw; each channel window is compared with the
  // raw windows either side of it, so that drift and the machine's other
  // load fall on both alike, and the ratio is the median of those.
  const auto warm = std::chrono::milliseconds(30);
  const auto window = std::chrono::milliseconds(100);
  constexpr int kRounds = 51;

  auto channelWindow = [&] {
    std::atomic<std::uint64_t> writes{0};
    modbus::PlcPoller poller(plc, tags, writes, morvantis::Clock::real());
    poller.start([](modbus::PollResult) {}, [](modbus::PollResult) {});
    std::this_thread::sleep_for(warm);
    // Timed from one cycle's end to another's, as the raw loop is.
    auto boundary = [&] {
      auto c = poller.cycles();
      while (poller.cycles() == c) std::this_thread::sleep_for(std::chrono::microseconds(20));
      return std::tuple(poller.cycles(), Clock::now(), cpu(CLOCK_PROCESS_CPUTIME_ID),
                        cpu(CLOCK_THREAD_CPUTIME_ID));
    };
    auto [c0, t0, p0, m0] = boundary();
    std::this_thread::sleep_for(window);
    auto [c1, t1, p1, m1] = boundary();
    poller.stop();
    if (poller.cycles() < 2) throw std::runtime_error("the poller did not poll");
    // The poller's CPU time: the process's less this waiting thread's.
    return Window{static_cast<double>(c1 - c0), seconds(t1 - t0), (p1 - p0) - (m1 - m0)};
  };
  auto rawLoop = [&] {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", server.port());
    if (!ctx || modbus_connect(ctx) != 0) throw std::runtime_error("raw connect failed");
    modbus_set_slave(ctx, plc.unit);
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(plc.timeoutMs / 1000),
                                static_cast<uint32_t>(plc.timeoutMs % 1000) * 1000);
    modbus_set_byte_timeout(ctx, static_cast<uint32_t>(plc.timeoutMs / 1000),
                            static_cast<uint32_t>(plc.timeoutMs % 1000) * 1000);
    std::vector<std::uint16_t> regs(kPerRequest);
    auto poll = [&] {
      for (int r = 0; r < kRequests; ++r)
        if (modbus_read_registers(ctx, r * kPerRequest, kPerRequest, regs.data()) != kPerRequest)
          throw std::runtime_error("raw read failed");
    };
    for (auto w0 = Clock::now(); Clock::now() - w0 < warm;) poll();
    double cycles = 0;
    double m0 = cpu(CLOCK_THREAD_CPUTIME_ID);
    auto t0 = Clock::now(), t1 = t0;
    for (; t1 - t0 < window; t1 = Clock::now()) {
      poll();
      ++cycles;
    }
    double m1 = cpu(CLOCK_THREAD_CPUTIME_ID);
    modbus_close(ctx);
    modbus_free(ctx);
    return Window{cycles, seconds(t1 - t0), m1 - m0};
  };
  // On a thread of its own, as the poller is, while this one waits.
  auto rawWindow = [&] {
    Window w;
    std::exception_ptr failed;
    std::thread([&] {
      try {
        w = rawLoop();
      } catch (...) {
        failed = std::current_exception();
      }
    }).join();
    if (failed) std::rethrow_exception(failed);
    return w;
  };

  std::vector<double> ratios, channelRates, rawRates, channelCpu, rawCpu;
  double channelTime = 0;
  auto rate = [&](const Window& w) { return w.cycles * kRequests * kPerRequest / w.seconds; };
  auto cpuPerPoll = [](const Window& w) { return w.cpuSeconds / w.cycles * 1e6; };
  for (auto _ : state) {
    Window before = rawWindow();
    rawRates.push_back(rate(before));
    rawCpu.push_back(cpuPerPoll(before));
    for (int round = 0; round < kRounds; ++round) {
      Window c = channelWindow(), after = rawWindow();
      channelRates.push_back(rate(c));
      channelCpu.push_back(cpuPerPoll(c));
      rawRates.push_back(rate(after));
      rawCpu.push_back(cpuPerPoll(after));
      ratios.push_back(rate(c) / ((rate(before) + rate(after)) / 2));
      channelTime += c.seconds;
      before = after;
    }
    state.SetIterationTime(channelTime);
  }
  state.counters["channel_regs_per_s"] = quantile(channelRates, 0.5);
  state.counters["raw_regs_per_s"] = quantile(rawRates, 0.5);
  state.counters["ratio"] = quantile(ratios, 0.5);
  // The middle half of the rounds' ratios: how far to trust the median.
  state.counters["ratio_q1"] = quantile(ratios, 0.25);
  state.counters["ratio_q3"] = quantile(ratios, 0.75);
  // Client CPU per poll cycle of four requests: the channel's own cost,
  // which the server's pace does not hide.
  state.counters["channel_cpu_us"] = quantile(channelCpu, 0.5);
  state.counters["raw_cpu_us"] = quantile(rawCpu, 0.5);
}
BENCHMARK(BM_SustainedPolling)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvantis

BENCHMARK_MAIN();
