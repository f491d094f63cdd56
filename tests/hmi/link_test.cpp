// What the station tells of its PLC links: the header, the error log and the
// panel's own not-received display, with the simulated line's link taken down.
#include <fstream>

#include "hosts/hmi/header_widget.h"
#include "runtime/channels/simulated/simulated_plc.h"
#include "station_fixture.h"

namespace morvantis::hmi::test {
namespace {

std::string logText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(StationTest, ALostLinkIsShownInTheHeaderLoggedAndCountedAndItsRecoveryToo) {
  start();
  auto links = station_->machineLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].plc, "M1");
  EXPECT_TRUE(links[0].online);
  int before = station_->errors().count();

  station_->simulatedPlc()->setLinkDown(0, true);
  station_->pump();
  links = station_->machineLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_FALSE(links[0].online);
  EXPECT_EQ(station_->errors().count(), before + 1);
  std::string log = logText(dir_ / "errors.log");
  EXPECT_NE(log.find("PLC M1 (simulated) offline: link interrupted"), std::string::npos) << log;
  // The panel's own not-received display for every byte of the machine.
  EXPECT_EQ(static_cast<Label&>(element("EingangIstwert", 1)).caption(), "xxx");
  auto* header = station_->view()->header();
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->linkText(links[0], false).contains("getrennt"));

  station_->simulatedPlc()->setLinkDown(0, false);
  station_->pump();
  EXPECT_TRUE(station_->machineLinks()[0].online);
  EXPECT_NE(logText(dir_ / "errors.log").find("PLC M1 (simulated) online again"),
            std::string::npos);
  EXPECT_NE(static_cast<Label&>(element("EingangIstwert", 1)).caption(), "xxx");
}

}  // namespace
}  // namespace morvantis::hmi::test
