// The trends' costs:
//  - recording: one second of 100 tags changing at 10 Hz, into a real state
//    database written once a second, against the same second without the
//    recorder; the CPU time per iteration over one second is the share of a
//    core;
//  - drawing: a week of six pens at one sample a second (3.6 million
//    samples) panned across at 1280 px (the whole week cannot pan: it is
//    drawn anew, as a view that follows now is each second): each frame
//    reads its columns from the aggregate levels through the pens' caches
//    (as the screen's reader does on its thread) and paints them (as the
//    UI thread does), with the first (whole) read, the median, p99 and
//    slowest as counters, and the memory the frame takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "hosts/hmi/screens/trend_view.h"
#include "station/trends/trend_pen_cache.h"
#include "station/trends/trend_recorder.h"
#include "tests/support/manual_clock.h"

namespace morvantis {
namespace {

using namespace std::chrono_literals;

struct Folder : bench::TempFolder {
  Folder() : TempFolder("trends-bench") {}
};

void recording(benchmark::State& state, bool record) {
  Folder folder;
  testing::ManualClock clock;
  VariableStore store;
  std::vector<std::string> names;
  std::vector<TrendTag> tags;
  for (int i = 0; i < 100; ++i) {
    names.push_back("tag" + std::to_string(i));
    TrendTag t;
    t.name = names.back();
    tags.push_back(t);
  }
  int heard = 0;
  for (const auto& n : names) store.subscribe(n, [&heard](const Value&) { ++heard; });
  std::unique_ptr<TrendRecorder> recorder;
  if (record) {
    auto file = TrendStore::open(folder.path + "/state.db");
    if (!file) {
      state.SkipWithError(file.error().text().c_str());
      return;
    }
    recorder = TrendRecorder::start(store, tags, clock, {}, std::move(*file));
  }
  long cycle = 0;
  for (auto _ : state)
    for (int c = 0; c < 10; ++c, ++cycle) {
      clock.advance(100ms);
      for (std::size_t i = 0; i < names.size(); ++i)
        store.set(names[i], Value::number(std::sin(0.01 * double(cycle) + double(i))));
      if (recorder) recorder->tick();
    }
  benchmark::DoNotOptimize(heard);
  if (recorder) state.counters["samples"] = double(recorder->recorded());
}

void recordingNone(benchmark::State& s) {
  recording(s, false);
}
void recordingTrends(benchmark::State& s) {
  recording(s, true);
}
BENCHMARK(recordingNone)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(recordingTrends)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr WallMicros kStart = 1'798'113'600'000'000;  // 2026-12-24T12:00Z
constexpr WallMicros kWeek = 7 * 86'400'000'000ll;

// A week of six pens at 1 s, made once: a sine, steps, noise, and an hour's
// outage each day.
const std::string& weekFile() {
  static Folder folder;
  static std::string file = [] {
    const std::string path = folder.path + "/state.db";
    auto store = TrendStore::open(path, {std::chrono::hours(24 * 8), 1ll << 34});
    std::vector<TrendStore::Row> rows;
    for (WallMicros s = 0; s < kWeek / 1'000'000; ++s) {
      const bool out = s % 86'400 >= 40'000 && s % 86'400 < 43'600;
      for (int p = 0; p < 6; ++p) {
        const double v = p % 3 == 0   ? 100 * std::sin(double(s) / (600.0 * (p + 1)))
                         : p % 3 == 1 ? double((s / 900) % 7) * 10
                                      : std::fmod(double(s) * 0.618 * (p + 1), 50.0);
        rows.push_back({"pen" + std::to_string(p), {kStart + s * 1'000'000, out ? 0 : v, !out}});
      }
      if (rows.size() >= 6 * 3600) {
        (void)(*store)->append(rows, kStart + s * 1'000'000);
        rows.clear();
      }
    }
    (void)(*store)->append(rows, kStart + kWeek);
    return path;
  }();
  return file;
}

// The process's resident memory now: the week's making peaks far above
// the screen, so the high-water mark says nothing of it.
long residentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void drawing(benchmark::State& state) {
  const WallMicros span = state.range(0) * 1'000'000ll;
  auto store = TrendStore::openToRead(weekFile());
  if (!store) {
    state.SkipWithError(store.error().text().c_str());
    return;
  }
  // The view's own asks are answered into nothing: the frames drawn are the
  // ones read below, on this thread, so that each frame's read is timed.
  TrendReader reader(weekFile(), [](std::function<void()>) {});
  const long rssBefore = residentKb();
  long rssPeak = rssBefore;
  hmi::TrendView view(
      reader, [] { return kStart + kWeek; }, nullptr);
  view.resize(1280 + 300, 760);
  std::vector<hmi::TrendView::Pen> pens;
  for (int p = 0; p < 6; ++p) {
    TrendTag t;
    t.name = "pen" + std::to_string(p);
    pens.push_back({t, QString::fromStdString(t.name), QColor::fromHsv(p * 60, 200, 180)});
  }
  view.setPens(pens);
  QImage image(1280 + 300, 760, QImage::Format_RGB32);
  const int pixels = view.plotArea(image.rect()).width();
  // Each pen's buckets kept between frames, as the reader keeps them.
  std::vector<TrendPenCache> caches(pens.size());
  std::vector<double> reads, paints, frames;
  long frame = 0;
  for (auto _ : state) {
    // Panned by 1/100 of the span per frame, back and forth within the week.
    const WallMicros end =
        kStart + span + (frame++ * span / 100) % std::max<WallMicros>(kWeek - span, 1);
    view.showRange(end, span);
    const auto t0 = std::chrono::steady_clock::now();
    TrendReader::Frame f;
    f.view = {{}, end - span, end, pixels};
    for (std::size_t p = 0; p < pens.size(); ++p) {
      f.view.tags.push_back(pens[p].tag.name);
      auto cols = caches[p].columns(**store, pens[p].tag.name, end - span, end, pixels);
      f.pens.push_back(cols ? std::move(*cols) : std::vector<TrendColumn>{});
    }
    const auto t1 = std::chrono::steady_clock::now();
    view.take(std::move(f));
    QPainter painter(&image);
    view.paint(painter, image.rect());
    painter.end();
    const auto t2 = std::chrono::steady_clock::now();
    reads.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    paints.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    frames.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    rssPeak = std::max(rssPeak, residentKb());
  }
  auto stat = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
  };
  state.counters["read_p50_ms"] = stat(reads, 0.5);
  state.counters["paint_p50_ms"] = stat(paints, 0.5);
  // The first frame reads the whole range: the others only what moved in.
  state.counters["frame_first_ms"] = frames.empty() ? 0 : frames.front();
  state.counters["frame_min_ms"] = stat(frames, 0);
  state.counters["frame_p50_ms"] = stat(frames, 0.5);
  state.counters["frame_p99_ms"] = stat(frames, 0.99);
  state.counters["frame_max_ms"] = stat(frames, 1.0);
  state.counters["frame_kb"] =
      double(6 * pixels * sizeof(TrendColumn) + sizeof(TrendReader::Frame)) / 1024.0;
  std::size_t held = 0;
  for (const auto& c : caches) held += c.buckets();
  state.counters["cache_kb"] = double(held * sizeof(TrendBucket)) / 1024.0;
  // The view, its frames, the pens' caches, the picture and SQLite's pages.
  state.counters["screen_peak_kb"] = double(rssPeak - rssBefore);
}
BENCHMARK(drawing)
    ->Arg(60)
    ->Arg(3600)
    ->Arg(86'400)
    ->Arg(6 * 86'400)
    ->Arg(7 * 86'400)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvantis

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
