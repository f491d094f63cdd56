// The bit history's costs:
//  - recording: one second of a machine whose twelve status variables change
//    at 100 Hz, into the ring and a real state database written once a
//    second, against the same second without the recorder; the CPU time per
//    iteration over one second is the share of a core;
//  - the timeline: frames of a scroll over one day of two machines (96 bit
//    rows) at 10 changes a second per byte, painted into a 1280 x 760 picture,
//    with the median, p99 and slowest frame as counters.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "hosts/hmi/screens/timeline_view.h"
#include "panel/names.h"
#include "station/history/history_recorder.h"
#include "tests/support/manual_clock.h"

namespace morvantis {
namespace {

using namespace std::chrono_literals;

struct Folder : bench::TempFolder {
  Folder() : TempFolder("history-bench") {}
};

// One second of a PLC cycle of 10 ms: every value byte changes each cycle,
// a not-received flag now and then.
void liveSecond(VariableStore& store, testing::ManualClock& clock,
                const std::vector<std::string>& values, const std::vector<std::string>& flags,
                long& tick) {
  for (int c = 0; c < 100; ++c, ++tick) {
    clock.advance(10ms);
    for (std::size_t b = 0; b < values.size(); ++b)
      store.set(values[b], Value::integer(static_cast<std::int16_t>((tick * (b + 1)) & 0xFF)));
    for (std::size_t b = 0; b < flags.size(); ++b)
      store.set(flags[b], Value::boolean((tick + static_cast<long>(b) * 50) % 300 < 3));
  }
}

void recording(benchmark::State& state, bool record) {
  Folder folder;
  testing::ManualClock clock;
  VariableStore store;
  std::vector<std::string> values, flags;
  for (int b = 0; b < kStatusBytes; ++b) {
    values.push_back(names::status("M1", kanalOf(b), names::Glied::Ist, byteNumberOf(b)));
    flags.push_back(names::status("M1", kanalOf(b), names::Glied::Kon, byteNumberOf(b)));
  }
  // What the panel's servers cost anyway: one listener per variable.
  int heard = 0;
  for (const auto& n : values) store.subscribe(n, [&heard](const Value&) { ++heard; });
  std::unique_ptr<HistoryRecorder> recorder;
  if (record) {
    auto file = HistoryStore::open(folder.path + "/state.db");
    if (!file) state.SkipWithError(file.error().text().c_str());
    auto made = HistoryRecorder::start(store, {"M1"}, clock, {}, std::move(*file));
    if (!made) state.SkipWithError(made.error().text().c_str());
    recorder = std::move(*made);
  }
  long tick = 0;
  for (auto _ : state) liveSecond(store, clock, values, flags, tick);
  benchmark::DoNotOptimize(heard);
  if (recorder) state.counters["rows"] = double(recorder->store()->rows());
}

void BM_LiveSecondAt100Hz(benchmark::State& state) {
  recording(state, false);
}
void BM_LiveSecondAt100HzRecorded(benchmark::State& state) {
  recording(state, true);
}
BENCHMARK(BM_LiveSecondAt100Hz)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LiveSecondAt100HzRecorded)->Unit(benchmark::kMillisecond)->MinTime(3);

// 2026-12-24 00:00 UTC and one day of two machines at 10 changes a second
// per byte, each change one bit (now and then the byte not received).
constexpr WallMicros kDayStart = 1'798'070'400'000'000;
constexpr WallMicros kDay = 86'400'000'000;

const HistoryRing& dayOfChanges() {
  static const std::unique_ptr<HistoryRing> ring = [] {
    HistoryBounds bounds;
    bounds.memoryBytes = 1ll << 32;
    bounds.age = std::chrono::hours(48);
    auto r = std::make_unique<HistoryRing>(bounds);
    std::mt19937 random(7);
    for (const char* m : {"M1", "M2"}) {
      const int machine = r->machine(m);
      for (int b = 0; b < kStatusBytes; ++b) {
        ByteChange c{kDayStart, 0, false};
        for (WallMicros t = kDayStart; t < kDayStart + kDay; t += 100'000) {
          const std::uint32_t x = random();
          c.time = t + (x >> 20) % 50'000;
          c.value = static_cast<std::uint8_t>(c.value ^ (1u << (x % 8)));
          c.missing = (x >> 8) % 2000 == 0 ? !c.missing : c.missing;
          r->append(machine, b, c);
        }
      }
    }
    return r;
  }();
  return *ring;
}

void scroll(benchmark::State& state, WallMicros span) {
  const HistoryRing& ring = dayOfChanges();
  hmi::TimelineView view(
      ring, [] { return kDayStart + kDay; }, nullptr);
  view.setMachines({0, 1});
  view.resize(1280, 760);
  QImage picture(1280, 760, QImage::Format_RGB32);
  // The end walks from one end of the day to the other, 1/100 of it a frame.
  WallMicros end = kDayStart + span;
  std::vector<double> frames;
  for (auto _ : state) {
    view.showRange(end, span);
    const auto start = std::chrono::steady_clock::now();
    {
      QPainter p(&picture);
      view.paint(p, picture.rect());
    }
    frames.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    end += kDay / 100;
    if (end > kDayStart + kDay) end = kDayStart + span;
  }
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) {
    return frames[std::min(frames.size() - 1, std::size_t(q * frames.size()))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = frames.back();
}

void BM_TimelineScrollDayInView(benchmark::State& state) {
  scroll(state, kDay);
}
void BM_TimelineScrollHourInView(benchmark::State& state) {
  scroll(state, kDay / 24);
}
void BM_TimelineScrollMinuteInView(benchmark::State& state) {
  scroll(state, 60'000'000);
}
BENCHMARK(BM_TimelineScrollDayInView)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_TimelineScrollHourInView)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_TimelineScrollMinuteInView)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
}  // namespace morvantis

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
