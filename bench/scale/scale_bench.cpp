// The Modbus channel at plant size, against raw libmodbus reads of the same
// requests on one thread per PLC, in alternating windows of the same run:
//
//   morvantis_bench_scale [--plcs 1,10,50] [--runs 3] [--window-ms 1500] [--poll-ms 100]
//
// N pymodbus servers (one process per PLC, free loopback ports, 200 holding
// registers each), values static or all changing every 50 ms. For each N and
// case: the process's CPU per second of both sides and their ratio, the poll
// cycle's p50/p99/max and the cycles that began late, and the tag map's load
// time. Each run alternates raw, channel, raw, channel, raw, channel; the
// figures are min/median/max over the runs.
#include <modbus/modbus.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/channels/channel_file.h"
#include "runtime/channels/modbus/modbus_channel.h"
#include "runtime/channels/modbus/tag_map.h"
#include "runtime/dispatcher.h"
#include "runtime/variable_store.h"
#include "server_process.h"

namespace {

using namespace morvantis;
using Steady = std::chrono::steady_clock;
using testing::ServerProcess;

// Sizes the servers and the tag map. The raw side's two requests, 125 + 75, add up to it by hand
// and must be changed along with it.
constexpr int kRegisters = 200;
constexpr int kChangeMs = 50;
// A cycle that begins this much after it was due counts as late.
constexpr auto kLate = std::chrono::milliseconds(10);

struct Options {
  std::vector<int> plcs{1, 10, 50};
  int runs = 3;
  std::chrono::milliseconds window{1500};
  int pollMs = 100;
};

// Covers all threads of this process and nothing else; the servers are processes of their own and
// stay out of the figure.
double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double seconds(Steady::duration d) {
  return std::chrono::duration<double>(d).count();
}
double ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// What one side did in one window.
struct Window {
  double cpuPerSecond = 0;  // of one core
  std::vector<double> cyclesMs;
  long late = 0;
};

// Writes one PLC entry per server and one tag per register, and returns the file's path. The
// process id in the name keeps two benches apart; a later N overwrites the file of the one before.
std::string tagMapFor(const std::vector<std::unique_ptr<ServerProcess>>& servers, int pollMs) {
  std::ostringstream m;
  m << R"({"plcs": [)";
  for (std::size_t p = 0; p < servers.size(); ++p)
    m << (p ? "," : "") << R"({"name": "P)" << p << R"(", "host": "127.0.0.1", "port": )"
      << servers[p]->port() << R"(, "poll_ms": )" << pollMs << R"(, "timeout_ms": 1000})";
  m << R"(], "tags": [)";
  for (std::size_t p = 0; p < servers.size(); ++p)
    for (int r = 0; r < kRegisters; ++r)
      m << (p || r ? "," : "") << R"({"var": "Ch1.P)" << p << "_r<.v" << r << R"(>", "plc": "P)"
        << p << R"(", "table": "holding", "address": )" << r << R"(, "type": "uint16"})";
  m << "]}";
  std::string path = "/tmp/morvantis-bench-scale-" + std::to_string(::getpid()) + ".json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // anyone reads it.
  std::ofstream(path) << m.str();
  return path;
}

// Raw libmodbus: one thread per PLC reading the same two requests (125 and
// 75 registers) each period, doing nothing with them.
Window rawWindow(const std::vector<std::unique_ptr<ServerProcess>>& servers, const Options& o) {
  std::atomic<bool> measuring{false}, stopping{false};
  std::mutex mutex;
  Window w;
  std::vector<std::thread> threads;
  for (const auto& s : servers) {
    // The port is copied into the thread; the rest is captured by reference, which holds because
    // the threads are joined before the function returns.
    threads.emplace_back([&, port = s->port()] {
      modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
      // A failed connection or read ends the whole process, so no figures are printed for a run
      // with a PLC missing.
      if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "raw connect to %d failed\n", port);
        std::exit(1);
      }
      modbus_set_slave(ctx, 1);
      // One second, the same as timeout_ms in the tag map.
      modbus_set_response_timeout(ctx, 1, 0);
      std::vector<std::uint16_t> regs(125);
      // Kept per thread and merged under the mutex at the end, so the threads do not contend for a
      // lock while they are measured.
      std::vector<double> cycles;
      long late = 0;
      const auto period = std::chrono::milliseconds(o.pollMs);
      auto due = Steady::now();
      while (!stopping) {
        auto began = Steady::now();
        bool wasLate = began - due > kLate;
        if (modbus_read_registers(ctx, 0, 125, regs.data()) != 125 ||
            modbus_read_registers(ctx, 125, 75, regs.data()) != 75) {
          std::fprintf(stderr, "raw read failed: %s\n", modbus_strerror(errno));
          std::exit(1);
        }
        // The flag is looked at when the cycle ends, so one that began just before the window
        // still counts.
        if (measuring) {
          cycles.push_back(ms(Steady::now() - began));
          late += wasLate;
        }
        // Counted from the actual start, so a delay is not carried on. With a 100 ms period, a
        // cycle of 130 ms makes the next one begin 30 ms late, which counts, and that one sets a
        // fresh due time.
        due = began + period;
        std::this_thread::sleep_until(due);
      }
      modbus_close(ctx);
      modbus_free(ctx);
      std::lock_guard lock(mutex);
      w.cyclesMs.insert(w.cyclesMs.end(), cycles.begin(), cycles.end());
      w.late += late;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected and warm
  // CPU and clock are read on both sides of the window and divided by the time really elapsed, as
  // a sleep may overrun: 0.03 s of CPU in 1.5 s gives 0.02, or 2 % of a core.
  double cpu0 = processCpu();
  auto t0 = Steady::now();
  measuring = true;
  std::this_thread::sleep_for(o.window);
  measuring = false;
  double cpu1 = processCpu();
  auto t1 = Steady::now();
  // Set after the second CPU reading, so disconnecting is not measured. A sleeping thread notices
  // it at its next due time.
  stopping = true;
  for (auto& t : threads) t.join();
  w.cpuPerSecond = (cpu1 - cpu0) / seconds(t1 - t0);
  return w;
}

// The channel as a host runs it: pollers, the dispatcher and the store on
// this thread as the runtime's.
Window channelWindow(const std::string& map, std::size_t plcs, const Options& o) {
  Dispatcher dispatcher{Clock::real()};
  VariableStore store;
  auto loaded = modbus::readTagMap(map);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
    std::exit(1);
  }
  auto channel = std::make_shared<modbus::ModbusChannel>(std::move(*loaded), dispatcher);
  std::atomic<bool> measuring{false};
  // One slot per PLC, so callbacks for different PLCs write to different vectors. They are merged
  // after stop().
  std::vector<std::vector<double>> cycles(plcs);
  std::vector<long> late(plcs, 0);
  // Registered before start(), and it refers to locals of this function, so the channel must be
  // stopped before they go away.
  channel->observeCycles([&](std::size_t p, Clock::Duration took, Clock::Duration lateBy) {
    if (!measuring) return;
    cycles[p].push_back(ms(took));
    late[p] += lateBy > kLate;
  });
  store.attach(channel);
  channel->start(store);
  // The same 300 ms of warming up as on the raw side. runFor works on this thread, so the
  // dispatcher's share is part of the channel's CPU.
  dispatcher.runFor(std::chrono::milliseconds(300));
  double cpu0 = processCpu();
  auto t0 = Steady::now();
  measuring = true;
  dispatcher.runFor(o.window);
  measuring = false;
  double cpu1 = processCpu();
  auto t1 = Steady::now();
  channel->stop();
  Window w;
  w.cpuPerSecond = (cpu1 - cpu0) / seconds(t1 - t0);
  for (std::size_t p = 0; p < plcs; ++p) {
    w.cyclesMs.insert(w.cyclesMs.end(), cycles[p].begin(), cycles[p].end());
    w.late += late[p];
  }
  return w;
}

// Gathers one figure per run. `text` needs a format with exactly three floating-point conversions,
// for minimum, median and maximum: 2.1, 1.9 and 2.4 with "%.2f/%.2f/%.2f" give 1.90/2.10/2.40.
struct Spread {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  std::string text(const char* format) const {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, quantile(v, 0), quantile(v, 0.5), quantile(v, 1));
    return buf;
  }
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--plcs") {
      // The list given replaces the default counts and does not add to them.
      o.plcs.clear();
      std::stringstream list(v);
      for (std::string n; std::getline(list, n, ',');) o.plcs.push_back(std::stoi(n));
    } else if (a == "--runs") {
      o.runs = std::stoi(v);
    } else if (a == "--window-ms") {
      o.window = std::chrono::milliseconds(std::stoi(v));
    } else if (a == "--poll-ms") {
      o.pollMs = std::stoi(v);
    } else {
      std::fprintf(stderr,
                   "usage: morvantis_bench_scale [--plcs 1,10,50] [--runs 3] [--window-ms 1500] "
                   "[--poll-ms 100]\n");
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::printf("poll %d ms, windows of %lld ms, %d runs; min / median / max over the runs\n",
              o.pollMs, static_cast<long long>(o.window.count()), o.runs);
  for (int n : o.plcs) {
    // One server process per PLC, started side by side. A server ends with
    // the thread that started it, so each starter lives until the end.
    std::vector<std::unique_ptr<ServerProcess>> servers(static_cast<std::size_t>(n));
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    bool done = false;
    std::vector<std::thread> starters;
    for (auto& s : servers)
      starters.emplace_back([&] {
        // Each starter fills its own slot of a vector that is not resized. The lock taken next
        // makes the write visible to the main thread, which reads the slots after it has seen
        // `ready` reach n.
        s = std::make_unique<ServerProcess>(kRegisters);
        std::unique_lock lock(m);
        ++ready;
        // The starters and the main thread wait on the same condition variable, so waking just one
        // could wake another starter and leave the main thread asleep.
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
        lock.unlock();  // stopped side by side, not one after the other
        s.reset();
      });
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return ready == n; });
    }
    // Lets the starters go and joins them on leaving the loop body, also by the early return
    // below; destroying a thread still joinable would terminate the process. Being declared after
    // the mutex, the servers and the threads, it is destroyed before them.
    struct Ender {
      std::mutex& m;
      std::condition_variable& cv;
      bool& done;
      std::vector<std::thread>& starters;
      ~Ender() {
        {
          std::lock_guard lock(m);
          done = true;
        }
        cv.notify_all();
        for (auto& t : starters) t.join();
      }
    } ender{m, cv, done, starters};
    std::string map = tagMapFor(servers, o.pollMs);
    Spread load;
    for (int r = 0; r < 5; ++r) {
      auto began = Steady::now();
      // This `m` is the loaded map and hides the mutex of the same name.
      auto m = modbus::readTagMap(map);
      load.add(ms(Steady::now() - began));
      if (!m) return 1;
    }
    std::printf("\nN = %d: tag map of %d tags loads in %s ms\n", n, n * kRegisters,
                load.text("%.1f / %.1f / %.1f").c_str());
    // Static values must come first: the animation is switched on for the second case and nothing
    // here switches it off again.
    for (bool changing : {false, true}) {
      if (changing)
        for (auto& s : servers) s->command("animate " + std::to_string(kChangeMs));
      Spread ratio, channelCpu, rawCpu, p50, p99, max, rawP50, rawP99, rawMax, late, rawLate;
      for (int run = 0; run < o.runs; ++run) {
        double c = 0, r = 0;
        std::vector<double> cCycles, rCycles;
        long cLate = 0, rLate = 0;
        for (int pair = 0; pair < 3; ++pair) {
          // The windows must not overlap, because both sides measure the CPU of the same process.
          // Each call has stopped its pollers before it returns.
          Window rw = rawWindow(servers, o);
          Window cw = channelWindow(map, servers.size(), o);
          r += rw.cpuPerSecond;
          c += cw.cpuPerSecond;
          rCycles.insert(rCycles.end(), rw.cyclesMs.begin(), rw.cyclesMs.end());
          cCycles.insert(cCycles.end(), cw.cyclesMs.begin(), cw.cyclesMs.end());
          rLate += rw.late;
          cLate += cw.late;
        }
        // A ratio of the sums over three pairs, not a mean of three ratios: 0.06 against 0.03
        // gives 2.00.
        ratio.add(c / r);
        // The 3 is the number of pairs above: a sum of 0.06 is 0.02 per window, printed as 2 %.
        channelCpu.add(c / 3 * 100);
        rawCpu.add(r / 3 * 100);
        // Quantiles of the cycles of the run's three windows and all PLCs taken together.
        p50.add(quantile(cCycles, 0.5));
        p99.add(quantile(cCycles, 0.99));
        max.add(quantile(cCycles, 1));
        rawP50.add(quantile(rCycles, 0.5));
        rawP99.add(quantile(rCycles, 0.99));
        rawMax.add(quantile(rCycles, 1));
        // A total over the three windows and all PLCs, so it grows with N and the window's length.
        late.add(static_cast<double>(cLate));
        rawLate.add(static_cast<double>(rLate));
      }
      std::printf("  %s values:\n", changing ? "changing" : "static");
      std::printf("    CPU %% of a core: channel %s, raw %s; ratio %s\n",
                  channelCpu.text("%.2f/%.2f/%.2f").c_str(), rawCpu.text("%.2f/%.2f/%.2f").c_str(),
                  ratio.text("%.2f / %.2f / %.2f").c_str());
      std::printf("    cycle ms channel: p50 %s, p99 %s, max %s; late cycles %s\n",
                  p50.text("%.2f/%.2f/%.2f").c_str(), p99.text("%.2f/%.2f/%.2f").c_str(),
                  max.text("%.1f/%.1f/%.1f").c_str(), late.text("%.0f/%.0f/%.0f").c_str());
      std::printf("    cycle ms raw:     p50 %s, p99 %s, max %s; late cycles %s\n",
                  rawP50.text("%.2f/%.2f/%.2f").c_str(), rawP99.text("%.2f/%.2f/%.2f").c_str(),
                  rawMax.text("%.1f/%.1f/%.1f").c_str(), rawLate.text("%.0f/%.0f/%.0f").c_str());
      // Shows a finished case at once even when the output goes to a file or a pipe.
      std::fflush(stdout);
    }
  }
  return 0;
}
