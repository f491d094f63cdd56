// The alarm engine at plant size: 10,000 rules on 1,250 status bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "station/alarms/alarm_engine.h"
#include "station/alarms/alarm_journal.h"
#include "station/alarms/alarm_list.h"
#include "tests/support/manual_clock.h"

namespace {

using namespace morvantis;
using namespace std::chrono_literals;

std::vector<AlarmRule> plantRules(std::size_t n) {
  std::vector<AlarmRule> rules;
  for (std::size_t i = 0; i < n; ++i) {
    AlarmRule r;
    r.var = "Ch1.M" + std::to_string(1 + i % 10) + "_T_status<b" + std::to_string(i / 80) + ">";
    r.bit = static_cast<int>(i % 8);
    r.texts = {{"en", "alarm " + std::to_string(i)}};
    // 80 / 15 / 5 as a plant aims at.
    r.priority = i % 20 == 0 ? 1 : i % 20 < 4 ? 3 : 4;
    r.onDelay = i % 3 == 0 ? 500ms : 0ms;
    r.trip = i % 10 == 0;
    rules.push_back(std::move(r));
  }
  return rules;
}

std::vector<std::string> machines() {
  std::vector<std::string> m;
  for (int k = 1; k <= 10; ++k) m.push_back("M" + std::to_string(k));
  return m;
}

// One bit change of 100 a second: the engine's work for it, the delays run
// out on the way and, once a second, the second's changes written as one batch.
void BM_BitChange(benchmark::State& state) {
  morvantis::testing::ManualClock clock;
  AlarmEngine engine(plantRules(10000), machines(), {}, clock);
  const std::string db =
      (std::filesystem::temp_directory_path() / "morvantis-bench-alarms.db").string();
  std::filesystem::remove(db);
  auto journal = state.range(0) ? AlarmJournal::open(db)
                                : Result<std::unique_ptr<AlarmJournal>>(Error::of("no journal"));
  std::mt19937 random(7);
  std::vector<bool> bits(10000);
  std::int64_t n = 0;
  for (auto _ : state) {
    const std::size_t i = random() % 10000;
    bits[i] = !bits[i];
    clock.advance(10ms);
    engine.input(i, bits[i], clock.now());
    if (++n % 100 == 0) {
      auto changes = engine.takeChanges();
      if (journal) {
        std::vector<AlarmRecord> rows;
        for (const AlarmChange& c : changes) rows.push_back(AlarmJournal::of(engine, c));
        benchmark::DoNotOptimize((*journal)->record(rows));
      }
    }
    // Operators keep up: what asks for acknowledgement is acknowledged.
    if (n % 50 == 0)
      for (std::size_t k = 0; k < 10000; k += 97)
        if (alarmNeedsAck(engine.state(k))) benchmark::DoNotOptimize(engine.acknowledge(k, "ann"));
  }
  state.counters["per_10min"] = engine.perTenMinutes();
  std::filesystem::remove(db);
}
BENCHMARK(BM_BitChange)->Arg(0)->Arg(1)->ArgName("journal");

// 1,000 alarms in one second (20 polls of 50), recorded as one batch, then
// what a frame asks: the banner's most urgent alarm and the list's first page.
void BM_Burst(benchmark::State& state) {
  const auto rules = plantRules(10000);
  const std::string db =
      (std::filesystem::temp_directory_path() / "morvantis-bench-burst.db").string();
  std::filesystem::remove(db);
  auto journal = AlarmJournal::open(db);
  double frameMax = 0;
  for (auto _ : state) {
    state.PauseTiming();
    morvantis::testing::ManualClock clock;
    AlarmEngine engine(rules, machines(), {}, clock);
    state.ResumeTiming();
    for (std::size_t k = 0; k < 1000; ++k) {
      if (k % 50 == 0) clock.advance(50ms);
      engine.input(k * 7 % 10000, true, clock.now());
    }
    engine.tick(clock.now() + 1s);
    std::vector<AlarmRecord> rows;
    for (const AlarmChange& c : engine.takeChanges()) rows.push_back(AlarmJournal::of(engine, c));
    benchmark::DoNotOptimize((*journal)->record(rows));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine.mostUrgent());
    benchmark::DoNotOptimize(AlarmList::of(engine, {}, 0, 50));
    frameMax =
        std::max(frameMax,
                 std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  state.counters["frame_us_max"] = frameMax;
  std::filesystem::remove(db);
}
BENCHMARK(BM_Burst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
