// The trends of values a pymodbus PLC serves: a sine and steps come back from
// the export exactly as the PLC sent them, and a link lost for 10 s is a gap
// in the store, in the columns the screen draws and in the export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "station/trends/trend_columns.h"
#include "station/trends/trend_export.h"
#include "station/trends/trend_recorder.h"
#include "tests/modbus/channel_harness.h"
#include "tests/modbus/server_process.h"

namespace morvantis {
namespace {

using namespace std::chrono_literals;
using testing::ChannelRuntime;
using testing::ServerProcess;
using testing::tagMap;

struct Csv {
  std::string time, tag, value, quality;
};

std::vector<Csv> rowsOf(const std::string& text) {
  std::vector<Csv> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "time,tag,value,quality");
  while (std::getline(in, line)) {
    Csv c;
    std::istringstream f(line);
    std::getline(f, c.time, ',');
    std::getline(f, c.tag, ',');
    std::getline(f, c.value, ',');
    std::getline(f, c.quality, ',');
    out.push_back(c);
  }
  return out;
}

TEST(ModbusTrends, ASineAndStepsComeBackExactlyAndALostLinkIsAGap) {
  ServerProcess server;
  auto sineAt = [](int i) { return 1000.0 * std::sin(i * 0.37) + 1.0 / 3.0; };
  auto stepAt = [](int i) { return (i / 8) * 25 - 50; };
  auto serve = [&](int i) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", sineAt(i));
    server.command("pack float64 big big 0 " + std::string(text));
    server.set("hr", 10, {stepAt(i) & 0xFFFF});
  };
  // The first values are there before the first poll.
  serve(0);
  ChannelRuntime rt;
  rt.open(
      tagMap(server.port(),
             R"({"var": "sine", "plc": "M1", "table": "holding", "address": 0, "type": "float64"},
                    {"var": "step", "plc": "M1", "table": "holding", "address": 10, "type": "int16"})"));
  auto dir = std::filesystem::path(testing::writeFile("trends.keep", "")).parent_path();
  const std::string db = (dir / "trends-state.db").string();
  std::filesystem::remove(db);
  TrendRecorder::Config config;
  config.plcOf = [&](const std::string& tag) { return rt.channel->plcOf(tag); };
  std::vector<TrendTag> tags(2);
  tags[0].name = "sine";
  tags[1].name = "step";
  auto file = TrendStore::open(db);
  ASSERT_TRUE(file) << file.error().text();
  auto rec = TrendRecorder::start(rt.store, tags, rt.clock, config, std::move(*file));
  std::size_t heard = 0;
  auto hearLinks = [&] {
    for (; heard < rt.linkEvents.size(); ++heard) rec->linkChanged(rt.linkEvents[heard]);
  };
  const WallMicros from = rec->now();
  // The PLC moves on only once the station has the value before.
  std::vector<double> sine;
  std::vector<int> steps;
  for (int i = 0; i < 40; ++i) {
    if (i > 0) serve(i);
    const double v = sineAt(i);
    const int step = stepAt(i);
    ASSERT_TRUE(rt.until([&] {
      return rt.store.held("sine") == Value::number(v) &&
             rt.store.held("step") == Value::integer(step);
    })) << i;
    sine.push_back(v);
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }

  ASSERT_TRUE(rec->flush());

  server.down();
  ASSERT_TRUE(rt.until([&] {
    hearLinks();
    return !rt.linkEvents.empty() && !rt.linkEvents.back().online;
  }));
  const WallMicros lost = rec->now();
  rt.clock.advance(10s);
  server.up();
  ASSERT_TRUE(rt.until([&] {
    hearLinks();
    return rt.linkEvents.back().online;
  }));
  const WallMicros back = rec->now();
  ASSERT_GE(back - lost, 10'000'000);
  ASSERT_TRUE(rec->flush());

  std::ostringstream csv;
  ASSERT_TRUE(writeTrendCsv(*rec->store(), {"sine", "step"}, from, back + 1, csv));
  std::vector<double> gotSine;
  std::vector<int> gotSteps;
  std::vector<std::string> sineQuality;
  for (const Csv& r : rowsOf(csv.str())) {
    if (r.tag == "sine") {
      sineQuality.push_back(r.quality);
      if (r.quality == "good") gotSine.push_back(std::strtod(r.value.c_str(), nullptr));
    } else if (r.quality == "good") {
      gotSteps.push_back(std::stoi(r.value));
    }
  }
  // Every value as the PLC sent it, to the last bit; after the outage the
  // last again, though it did not change.
  sine.push_back(sine.back());
  steps.push_back(steps.back());
  EXPECT_EQ(gotSine, sine);
  EXPECT_EQ(gotSteps, steps);
  // Bad: before the first poll, perhaps, and the outage.
  ASSERT_GE(sineQuality.size(), sine.size() + 1);
  EXPECT_LE(sineQuality.size(), sine.size() + 2);
  EXPECT_EQ(sineQuality[sineQuality.size() - 2], "bad");

  // The store's bad row begins the gap, the good one after it ends it.
  auto rows = rec->store()->samples("sine", lost - 1'000'000, back + 1);
  ASSERT_TRUE(rows);
  ASSERT_GE(rows->size(), 2u);
  EXPECT_FALSE((*rows)[rows->size() - 2].good);
  EXPECT_GE(rows->back().time - (*rows)[rows->size() - 2].time, 10'000'000);
  EXPECT_TRUE(rows->back().good);

  // The screen's columns over the outage, a second each: nothing drawn in it.
  const WallMicros gapFrom = (*rows)[rows->size() - 2].time;
  auto cols = readTrendColumns(*rec->store(), "sine", gapFrom, gapFrom + 10'000'000, 10);
  ASSERT_TRUE(cols);
  // (The columns' buckets are whole seconds: the first and last may hold
  // what came just before and after.)
  for (std::size_t c = 1; c + 1 < cols->size(); ++c) {
    EXPECT_FALSE((*cols)[c].min) << c;
    EXPECT_TRUE((*cols)[c].bad) << c;
  }
}

}  // namespace
}  // namespace morvantis
