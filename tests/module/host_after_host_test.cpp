#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/panel_runtime.h"
#include "panel/names.h"
#include "runtime/channels/simulated/simulated_plc.h"

namespace morvantis {
namespace {

using namespace std::chrono_literals;

// Counts the panel's reports that reach one host.
struct Reports : ErrorSink {
  void report(double, const std::string&, const std::string&, const std::string&, bool) override {
    ++count;
  }
  void closeMe() override {}
  int count = 0;
};

// A runtime of machine 1 ("M1") whose simulated PLC holds `setValues`.
struct Line {
  explicit Line(std::array<int, 6> setValues) {
    auto host = std::make_unique<StandardHost>(StandardHost::Config{MORVANTIS_TREE, 3, 15, 15},
                                               Clock::real());
    host->errorSink = &reports;
    VariableStore& s = host->store();
    s.set(names::kOcxName, Value(""));
    s.set(names::kAufloesung, Value::integer(1024));
    s.set(names::kArabisch, Value::boolean(false));
    s.set(names::kAktuelleMaschine, Value::integer(1));
    s.set(names::maschinenbez(1), Value("M1"));
    s.set(names::kPasswort, Value::integer(3));
    s.set(names::kurvenAnzahl(1), Value::integer(7));
    s.set(names::kMaschinenanzahl, Value::integer(1));
    SimulatedPlcConfig config;
    SimulatedMachine m1;
    m1.designation = "M1";
    m1.setValues = setValues;
    config.machines = {m1};
    config.pace = 0ms;  // cycles only when stepped
    config.linkDropEvery = 0;
    plc = std::make_shared<SimulatedPlc>(config, host->dispatcher());
    auto started = PanelRuntime::start(std::move(host), {MORVANTIS_MODULE, plc, {}});
    EXPECT_TRUE(started) << started.error().text();
    if (started) runtime = std::move(*started);
  }

  // What a panel made for this runtime shows in its set-value fields after
  // one PLC cycle; its start-up misses the preset database and reports it.
  std::vector<double> shown() {
    auto created = runtime->createPanel();
    EXPECT_TRUE(created) << created.error().text();
    if (!created) return {};
    Panel panel = std::move(*created);
    panel->UserControl_Show();
    plc->step();
    runtime->host().dispatcher().runPending();
    std::vector<double> out;
    for (int k = 1; k <= 6; ++k) {
      Element* field = panel->element("Sollwert", k);
      const auto wert = field ? field->property("Wert") : std::nullopt;
      const Value* v = wert ? std::get_if<Value>(&*wert) : nullptr;
      out.push_back(v ? v->toDouble() : -1);
    }
    panel->UserControl_Terminate();
    return out;
  }

  Reports reports;
  std::shared_ptr<SimulatedPlc> plc;
  std::unique_ptr<PanelRuntime> runtime;
};

std::vector<double> of(const std::array<int, 6>& values) {
  return {values.begin(), values.end()};
}

// A plant PC may make its runtime anew within one process: each one's panel
// works on its own host, never on what the module kept of a host that ended.
TEST(HostAfterHost, EachRuntimesPanelShowsItsOwnPlc) {
  const std::array<std::array<int, 6>, 3> lines = {
      {{11, 22, 33, 44, 55, 66}, {71, 72, 73, 74, 75, 76}, {81, 82, 83, 84, 85, 86}}};
  for (const auto& values : lines) {
    SCOPED_TRACE(values[0]);
    Line line(values);
    ASSERT_TRUE(line.runtime);
    EXPECT_EQ(line.shown(), of(values));
    EXPECT_GT(line.reports.count, 0);
  }
}

// Nor on what it kept of a host that still lives: the panels made last
// work on their host, and each host's end lets go only of its own.
TEST(HostAfterHost, APanelForAnotherHostWhileTheFirstLivesShowsItsOwnPlc) {
  const std::array<int, 6> a = {11, 22, 33, 44, 55, 66}, b = {71, 72, 73, 74, 75, 76};
  Line first(a);
  ASSERT_TRUE(first.runtime);
  EXPECT_EQ(first.shown(), of(a));
  {
    Line second(b);
    ASSERT_TRUE(second.runtime);
    EXPECT_EQ(second.shown(), of(b));
    EXPECT_GT(second.reports.count, 0);
  }
  EXPECT_EQ(first.shown(), of(a));
}

}  // namespace
}  // namespace morvantis
