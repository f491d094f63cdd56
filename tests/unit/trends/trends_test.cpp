// The trends as the station records, keeps, aggregates, draws and exports
// them: deadband and interval, gaps, the levels against the raw rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "persistence/persistence_fixture.h"
#include "runtime/variable_store.h"
#include "station/trends/trend_columns.h"
#include "station/trends/trend_export.h"
#include "station/trends/trend_pen_cache.h"
#include "station/trends/trend_recorder.h"
#include "station/trends/trend_tags.h"
#include "tests/support/manual_clock.h"

namespace morvantis::test {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// 2026-12-24T12:00:00Z.
constexpr WallMicros kNoon = 1'798'113'600'000'000;

struct Step {
  int afterMs;
  double value;  // NaN: a text, no number
};

struct FilterCase {
  const char* name;
  double deadband;
  int intervalMs;
  std::vector<Step> steps;
  std::vector<std::pair<int, double>> recorded;  // ms after the start, value
};

TEST(TrendRecorder, DeadbandAndIntervalHold) {
  const std::vector<FilterCase> cases = {
      {"every change without either",
       0,
       0,
       {{0, 1}, {10, 2}, {10, 2.5}},
       {{0, 1}, {10, 2}, {20, 2.5}}},
      {"within the deadband is not recorded, beyond it is",
       1.0,
       0,
       {{0, 10}, {100, 10.5}, {100, 11}, {100, 11.5}, {100, 8.9}},
       {{0, 10}, {300, 11.5}, {400, 8.9}}},
      {"the deadband is measured from the last recorded value",
       1.0,
       0,
       {{0, 0}, {100, 0.6}, {100, 1.2}, {100, 1.8}, {100, 2.4}},
       {{0, 0}, {200, 1.2}, {400, 2.4}}},
      {"the interval holds back the latest of its changes to its end, stamped then",
       0,
       1000,
       {{0, 1}, {200, 2}, {200, 3}, {200, 4}, {600, 5}, {1500, 6}},
       {{0, 1}, {1000, 4}, {2000, 5}, {3000, 6}}},
      {"a value back within the deadband is not held for the interval's end",
       0.5,
       1000,
       {{0, 1}, {200, 3}, {200, 1.2}, {1000, 1.3}},
       {{0, 1}}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock(kNoon);
    VariableStore store;
    TrendTag tag;
    tag.name = "v";
    tag.deadband = c.deadband;
    tag.interval = std::chrono::milliseconds(c.intervalMs);
    TempTree tree;
    auto file = TrendStore::open(tree.path("state.db"));
    ASSERT_TRUE(file) << file.error().text();
    TrendRecorder::Config config;
    store.set("v", Value::number(c.steps[0].value));
    auto rec = TrendRecorder::start(store, {tag}, clock, config, std::move(*file));
    for (std::size_t i = 1; i < c.steps.size(); ++i) {
      // Time goes on in steps of 100 ms at most, the timer's ticks between.
      for (int left = c.steps[i].afterMs; left > 0; left -= 100) {
        clock.advance(std::chrono::milliseconds(std::min(left, 100)));
        rec->tick();
      }
      store.set("v", Value::number(c.steps[i].value));
    }
    for (int i = 0; i < 30; ++i) {
      clock.advance(100ms);
      rec->tick();
    }
    ASSERT_TRUE(rec->flush());
    auto got = rec->store()->samples("v", 0, kNoon + 1'000'000'000);
    ASSERT_TRUE(got);
    std::vector<std::pair<int, double>> seen;
    for (const TrendSample& s : *got) {
      EXPECT_TRUE(s.good);
      seen.emplace_back(static_cast<int>((s.time - kNoon) / 1000), s.value);
    }
    EXPECT_EQ(seen, c.recorded);
  }
}

TEST(TrendRecorder, ALostLinkIsAGapAndItsEndTakesTheValueAgain) {
  ManualClock clock(kNoon);
  VariableStore store;
  TempTree tree;
  TrendRecorder::Config config;
  config.plcOf = [](const std::string& t) { return t == "a" ? std::string("M1") : std::string(); };
  TrendTag a, text;
  a.name = "a";
  text.name = "t";
  store.set("a", Value::number(7.25));
  store.set("t", Value::number(1));
  auto file = TrendStore::open(tree.path("state.db"));
  ASSERT_TRUE(file);
  auto rec = TrendRecorder::start(store, {a, text}, clock, config, std::move(*file));
  clock.advance(5s);
  rec->linkChanged({"M1", "", false, "refused", {}});
  // Not a number: as good as not received.
  store.set("t", Value("--"));
  clock.advance(10s);
  // Back with the value it had: the store raises no change, the recorder takes it all the same.
  rec->linkChanged({"M1", "", true, "", {}});
  clock.advance(1s);
  ASSERT_TRUE(rec->flush());
  const auto got = rec->store()->samples("a", kNoon, kNoon + 60'000'000);
  ASSERT_TRUE(got);
  const std::vector<TrendSample> want = {
      {kNoon, 7.25, true}, {kNoon + 5'000'000, 0, false}, {kNoon + 15'000'000, 7.25, true}};
  EXPECT_EQ(*got, want);
  const auto t = rec->store()->samples("t", kNoon, kNoon + 60'000'000);
  ASSERT_EQ(t->size(), 2u);
  EXPECT_FALSE((*t)[1].good);

  // Drawn over the minute at 60 px (a column a second): nothing in the outage.
  auto cols = readTrendColumns(*rec->store(), "a", kNoon, kNoon + 60'000'000, 60);
  ASSERT_TRUE(cols);
  for (int c = 0; c < 60; ++c) {
    SCOPED_TRACE(c);
    const TrendColumn& col = (*cols)[static_cast<std::size_t>(c)];
    if (c >= 5 && c < 15) {
      // The column the link went down in shows what came before.
      EXPECT_EQ(col.min.has_value(), c == 5);
      EXPECT_TRUE(col.bad);
    } else {
      EXPECT_EQ(col.min, 7.25);
    }
  }
  // And in the export: a bad row without a value.
  std::ostringstream csv;
  ASSERT_TRUE(writeTrendCsv(*rec->store(), {"a"}, kNoon, kNoon + 60'000'000, csv));
  EXPECT_EQ(csv.str(),
            "time,tag,value,quality\n"
            "2026-12-24T12:00:00.000000Z,a,7.25,good\n"
            "2026-12-24T12:00:05.000000Z,a,,bad\n"
            "2026-12-24T12:00:15.000000Z,a,7.25,good\n");
}

TEST(TrendStore, LevelsAgreeWithTheRawRows) {
  TempTree tree;
  auto store = TrendStore::open(tree.path("state.db"));
  ASSERT_TRUE(store);
  // Two tags over two hours, 1..40 samples a second with bad stretches,
  // appended in batches of a second as the recorder does.
  std::mt19937 random(27);
  std::uniform_int_distribution<int> gapMs(1, 1500), chance(0, 99);
  std::normal_distribution<double> walk(0, 1);
  WallMicros t[2] = {kNoon - 1, kNoon + 3};
  double v[2] = {0, 100};
  const WallMicros end = kNoon + 2 * 3'600'000'000ll;
  for (WallMicros batch = kNoon; batch < end; batch += 1'000'000) {
    std::vector<TrendStore::Row> rows;
    for (int k = 0; k < 2; ++k)
      while (t[k] + 1000 * gapMs(random) / (k + 1) < batch + 1'000'000) {
        t[k] += 1000 * gapMs(random) / (k + 1);
        if (t[k] >= batch + 1'000'000) break;
        v[k] += walk(random);
        rows.push_back({k ? "b" : "a", {t[k], v[k], chance(random) >= 3}});
      }
    ASSERT_TRUE((*store)->append(rows, batch));
  }
  for (const char* tag : {"a", "b"}) {
    auto raw = (*store)->samples(tag, 0, end + 1'000'000'000);
    ASSERT_TRUE(raw);
    ASSERT_GT(raw->size(), 1000u);
    for (std::size_t level = 0; level < kTrendLevelMicros.size(); ++level) {
      SCOPED_TRACE(std::string(tag) + " level " + std::to_string(level));
      const std::int64_t width = kTrendLevelMicros[level];
      std::vector<TrendBucket> want;
      for (const TrendSample& s : *raw) {
        if (want.empty() || want.back().index != s.time / width) {
          want.emplace_back();
          want.back().index = s.time / width;
        }
        fold(want.back(), s);
      }
      auto got = (*store)->buckets(tag, static_cast<int>(level), 0, end + 1'000'000'000);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, want);
    }
  }
}

TEST(TrendColumns, AWeekDrawsFromTheLevelThatServesItsColumns) {
  // Levels: finer than a second is raw; a week at 1280 px is the minute level.
  EXPECT_EQ(trendLevelFor(60'000'000 / 1280), -1);
  EXPECT_EQ(trendLevelFor(3'600'000'000 / 1280), 0);
  EXPECT_EQ(trendLevelFor(7 * 86'400'000'000ll / 1280), 2);
  // A pen held constant shows its value in every column, though no bucket
  // falls in most; a bad sample ends it.
  const std::vector<TrendBucket> buckets = {{0, 5, 5, 5, 1, 1},
                                            {10, 2, 9, 3, 4, 4},
                                            {20, std::nullopt, std::nullopt, std::nullopt, 1, 0}};
  const auto cols = trendColumns(std::nullopt, buckets, 1'000'000, 0, 30'000'000, 30);
  ASSERT_EQ(cols.size(), 30u);
  EXPECT_EQ(cols[0].min, 5);
  EXPECT_EQ(cols[9].max, 5);
  EXPECT_EQ(cols[10].min, 2);
  EXPECT_EQ(cols[10].max, 9);
  EXPECT_EQ(cols[10].last, 3);
  EXPECT_EQ(cols[19].min, 3);
  EXPECT_TRUE(cols[20].bad);
  EXPECT_EQ(cols[20].min, 3);  // what it showed up to the bad sample
  EXPECT_FALSE(cols[21].min);
  EXPECT_FALSE(cols[29].last);
}

// A pen's cache between reads gives the columns a read of the whole range
// gives, whichever way the view went since, and while samples still arrive.
TEST(TrendPenCache, GivesTheColumnsOfAWholeReadAfterEveryMove) {
  TempTree tree;
  auto store = TrendStore::open(tree.path("state.db"));
  ASSERT_TRUE(store);
  std::mt19937 random(31);
  std::uniform_int_distribution<int> gapMs(1, 3000), chance(0, 99);
  std::normal_distribution<double> walk(0, 1);
  WallMicros t = kNoon;
  double v = 0;
  // Samples up to `until`, in batches of a second as the recorder writes them.
  auto record = [&](WallMicros until) {
    std::vector<TrendStore::Row> rows;
    while (t < until) {
      t += 1000 * gapMs(random);
      v += walk(random);
      rows.push_back({"a", {t, v, chance(random) >= 30}});
      if (rows.size() == 10 || t >= until) {
        ASSERT_TRUE((*store)->append(rows, t));
        rows.clear();
      }
    }
  };
  constexpr WallMicros kMin = 60'000'000, kHour = 60 * kMin;
  // The last half minute arrives later, into the newest buckets read.
  record(kNoon + 2 * kHour - 30'000'000);
  struct Move {
    const char* what;
    WallMicros from, to;
    int pixels;
    WallMicros recordUntil = 0;  // samples that arrive before the view is read
  };
  const WallMicros e = kNoon + 2 * kHour;
  const Move moves[] = {
      {"an hour at the second level", e - kHour, e, 1280},
      {"panned on by a hundredth", e - kHour - 36'000'000, e - 36'000'000, 1280},
      {"panned on by another second", e - kHour - 35'000'000, e - 35'000'000, 1280},
      {"and by a few more", e - kHour - 31'000'000, e - 31'000'000, 1280},
      {"panned back by a third", e - kHour - 20 * kMin, e - 20 * kMin, 1280},
      {"panned back past all it held", kNoon, kNoon + kHour / 2, 640},
      {"zoomed out to the minute level", kNoon, e, 100},
      {"a minute of raw samples", e - 2 * kMin, e - kMin, 1280},
      {"raw samples panned on", e - 2 * kMin + 7'000'000, e - kMin + 7'000'000, 1280},
      {"and on again", e - 2 * kMin + 9'000'000, e - kMin + 9'000'000, 1280},
      {"and once more", e - 2 * kMin + 14'000'000, e - kMin + 14'000'000, 1280},
      {"raw samples panned back", e - 3 * kMin, e - 2 * kMin, 1280},
      {"the hour again, up to now", e - kHour, e, 1280},
      {"the same hour once more samples arrived in it", e - kHour, e, 1280, e + 1},
      {"following now as samples arrive", e - kHour + kMin, e + kMin, 1280, e + kMin},
      {"shorter at its end", e - kHour + kMin, e - 10 * kMin, 1280},
      {"longer at both ends", e - kHour - 10 * kMin, e + kMin, 1280},
  };
  TrendPenCache cache;
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    if (m.recordUntil) record(m.recordUntil);
    auto got = cache.columns(**store, "a", m.from, m.to, m.pixels);
    auto want = readTrendColumns(**store, "a", m.from, m.to, m.pixels);
    ASSERT_TRUE(got && want);
    EXPECT_EQ(*got, *want);
    // It holds what the view needs and no more.
    EXPECT_LE(cache.buckets(), static_cast<std::size_t>(10 * m.pixels + 1));
  }
}

TEST(TrendTags, SetValuesCamsAndTheProjectsNamesAndPatterns) {
  TrendSettings s;
  s.deadband = 0.5;
  TrendTagRule byName;
  byName.tag = "oven.temp";
  byName.unit = "degC";
  TrendTagRule pattern;
  pattern.tag = "line?.speed*";
  pattern.interval = 250ms;
  s.tags = {byName, pattern};
  const auto tags =
      trendTags(s, {{"M1", 2}}, {"line1.speed", "line2.speed_set", "line10.speed", "x"});
  std::vector<std::string> names;
  for (const TrendTag& t : tags) names.push_back(t.name);
  ASSERT_EQ(names.size(), 6u + 2u + 3u);
  EXPECT_EQ(names[8], "oven.temp");
  EXPECT_EQ(names[9], "line1.speed");
  EXPECT_EQ(names[10], "line2.speed_set");
  EXPECT_EQ(tags[0].deadband, 0.5);
  EXPECT_EQ(tags[8].unit, "degC");
  EXPECT_EQ(tags[9].interval, 250ms);
  s.setValues = s.cams = false;
  s.tags.clear();
  EXPECT_TRUE(trendTags(s, {{"M1", 2}}, {}).empty());
}

}  // namespace
}  // namespace morvantis::test
