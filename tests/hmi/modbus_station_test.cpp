// The station against a pymodbus server: what the operator sees while the
// PLC is stopped, when it is back, and when its set value changes there.
#include <fstream>
#include <regex>
#include <sstream>

#include "panel/names.h"
#include "platform/runtime_elements.h"
#include "station_fixture.h"
#include "tests/modbus/server_process.h"

namespace morvantis::hmi::test {
namespace {

using Mark = PanelView::Mark;
using morvantis::testing::ServerProcess;

class ModbusStationTest : public StationTest {
 protected:
  VarIn& field(int k) { return static_cast<VarIn&>(element("Sollwert", k)); }
  int shown(int k) {
    Value v = field(k).Wert();
    return v.isNumeric() ? v.toInt32() : -1;
  }
  // The example map on the test's servers, with short reconnect waits.
  void startOn(ServerProcess& m1, ServerProcess& m2) {
    std::ifstream in(MORVANTIS_EXAMPLE_MAP);
    std::stringstream text;
    text << in.rdbuf();
    std::string map = std::regex_replace(text.str(), std::regex("\"port\": 1502"),
                                         "\"port\": " + std::to_string(m1.port()));
    map = std::regex_replace(map, std::regex("\"port\": 1503"),
                             "\"port\": " + std::to_string(m2.port()));
    map = std::regex_replace(map, std::regex("\"reconnect_max_ms\": \\d+"),
                             "\"reconnect_max_ms\": 200");
    std::ofstream(dir_ / "map.json") << map;
    start([&](Project& p) {
      p.simulated = false;
      p.channelFile = (dir_ / "map.json").string();
    });
  }
};

TEST_F(ModbusStationTest, StoppedPlcMarksItsValuesStaleAndItsReturnReadsTheFieldsAgain) {
  ServerProcess m1(200), m2(200);
  m1.set("hr", 10, {100, 50, 60, 20, 120, 10});
  startOn(m1, m2);
  // The first poll brings the set values into the idle fields.
  ASSERT_TRUE(waitFor([&] { return shown(1) == 100; })) << shown(1);
  EXPECT_FALSE(station_->view()->marked(field(1), Mark::Stale));

  m1.down();
  ASSERT_TRUE(waitFor([&] { return station_->view()->marked(field(1), Mark::Stale); }));
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(station_->view()->marked(field(k), Mark::Stale)) << k;
  EXPECT_FALSE(station_->machineLinks().at(0).online);

  m1.set("hr", 11, {77});
  m1.up();
  ASSERT_TRUE(waitFor([&] { return !station_->view()->marked(field(1), Mark::Stale); }));
  EXPECT_TRUE(waitFor([&] { return shown(2) == 77; })) << shown(2);
  // A change at the PLC reaches the idle field with the next poll.
  m1.set("hr", 14, {33});
  EXPECT_TRUE(waitFor([&] { return shown(5) == 33; }));
  EXPECT_TRUE(m1.writes().empty());
}

}  // namespace
}  // namespace morvantis::hmi::test
