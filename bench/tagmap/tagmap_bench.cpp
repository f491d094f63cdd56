// Time to read and check a tag map of N PLCs with 200 registers each,
// against nlohmann-json parsing the same file into its own tree. Both read
// the file; each iteration times one of each in turn, so that a loaded
// machine slows both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "runtime/channels/modbus/tag_map.h"

namespace morvantis {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kRegisters = 200;

// A map as an integrator writes one: a PLC a line, a tag a line.
std::string tagMapFile(int plcs) {
  std::string path = "/tmp/morvantis-bench-tagmap-" + std::to_string(::getpid()) + "-" +
                     std::to_string(plcs) + ".json";
  std::ofstream out(path);
  out << "{\n  \"plcs\": [\n";
  for (int p = 1; p <= plcs; ++p)
    out << "    {\"name\": \"M" << p << "\", \"host\": \"127.0.0.1\", \"port\": " << 1500 + p
        << ", \"unit\": 1, \"poll_ms\": 100, \"timeout_ms\": 500}" << (p < plcs ? ",\n" : "\n");
  out << "  ],\n  \"tags\": [\n";
  for (int p = 1; p <= plcs; ++p)
    for (int r = 0; r < kRegisters; ++r) {
      out << "    {\"var\": \"Ch1.M" << p << "_T_status<.mM" << p << "_wert_" << r
          << ">\", \"plc\": \"M" << p << "\", \"table\": \"holding\", \"address\": " << r
          << ", \"type\": \"uint16\"}" << (p < plcs || r + 1 < kRegisters ? ",\n" : "\n");
    }
  out << "  ]\n}\n";
  return path;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double since(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void BM_TagMapLoad(benchmark::State& state) {
  const int plcs = static_cast<int>(state.range(0));
  const std::string path = tagMapFile(plcs);
  double plain = 0, tagMap = 0;
  for (auto _ : state) {
    auto start = Steady::now();
    auto tree = nlohmann::json::parse(contents(path));
    benchmark::DoNotOptimize(tree);
    plain += since(start);

    start = Steady::now();
    auto map = modbus::readTagMap(path);
    tagMap += since(start);
    if (!map) {
      state.SkipWithError(map.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(map);
    state.SetIterationTime(since(start));
  }
  std::remove(path.c_str());
  const double n = static_cast<double>(state.iterations());
  state.counters["tags"] = plcs * kRegisters;
  state.counters["plain_ms"] = 1000 * plain / n;
  state.counters["tagmap_ms"] = 1000 * tagMap / n;
  state.counters["ratio"] = tagMap / plain;  // target at most 3
}
BENCHMARK(BM_TagMapLoad)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvantis

BENCHMARK_MAIN();
