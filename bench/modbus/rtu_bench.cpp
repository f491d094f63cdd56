// An RTU poll cycle of 12 holding registers (one request) against the
// floor the wire sets: the request's and the answer's characters at the
// line's baud rate, plus the silence before each frame. The slave
// (paced_slave.py) keeps the wire's time over a pseudo-terminal pair.
//
//   morvantis_bench_rtu [--cycles N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/channels/modbus/modbus_channel.h"
#include "runtime/channels/modbus/tag_map.h"
#include "runtime/dispatcher.h"
#include "server_process.h"

using namespace morvantis;
using namespace morvantis::modbus;

int main(int argc, char** argv) {
  int cycles = 300;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cycles") == 0) cycles = std::stoi(argv[i + 1]);
  std::printf("%8s %10s %10s %10s %10s %7s\n", "baud", "floor ms", "median ms", "p90 ms", "max ms",
              "ratio");
  for (int baud : {19200, 115200}) {
    testing::ServerProcess slave(0, MORVANTIS_PACED_SLAVE, {"--baud", std::to_string(baud)});
    std::string map = R"({"plcs": [{"name": "M1", "rtu": {"device": ")" + slave.device() +
                      R"(", "baud": )" + std::to_string(baud) +
                      R"(}, "unit": 1, "poll_ms": 0, "timeout_ms": 1000}],
      "tags": [{"var": "r", "plc": "M1", "table": "holding", "address": 0, "type": "uint16", "count": 12}]})";
    auto parsed = parseTagMap(map, "bench.json");
    if (!parsed) {
      std::fprintf(stderr, "%s\n", parsed.error().text().c_str());
      return 1;
    }
    const SerialLine line = *parsed->plcs[0].rtu;
    Dispatcher dispatcher{Clock::real()};
    ModbusChannel channel(std::move(*parsed), dispatcher);
    std::mutex m;
    std::vector<double> took;
    channel.observeCycles([&](std::size_t, Clock::Duration d, Clock::Duration) {
      std::lock_guard lock(m);
      took.push_back(std::chrono::duration<double, std::milli>(d).count());
    });
    channel.start([](const std::string&, const Value&) {});
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::lock_guard lock(m);
      if (static_cast<int>(took.size()) >= cycles + 10) break;
    }
    channel.stop();
    // The first cycles open the line and settle; the rest are the steady state.
    std::vector<double> steady(took.begin() + 10, took.end());
    std::sort(steady.begin(), steady.end());
    // Request: unit, function, address, count, CRC = 8 bytes; answer: unit,
    // function, byte count, 24 data bytes, CRC = 29 bytes.
    double floorMs = ((8 + 29) * line.characterSeconds() + line.frameGapSeconds()) * 1000;
    double median = steady[steady.size() / 2];
    std::printf("%8d %10.2f %10.2f %10.2f %10.2f %7.3f\n", baud, floorMs, median,
                steady[steady.size() * 9 / 10], steady.back(), median / floorMs);
  }
  return 0;
}
