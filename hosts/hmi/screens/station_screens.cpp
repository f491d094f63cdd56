#include "hosts/hmi/screens/station_screens.h"

#include "hosts/hmi/screens/overview_screen.h"
#include "hosts/hmi/station.h"

namespace morvantis::hmi {

void addStationScreens(Station& station) {
  station.addScreen("overview", 1, [&station](QWidget* parent) {
    auto* overview = new OverviewScreen(station, parent);
    // The last alarm of each machine comes from the events store once there is one.
    return overview;
  });
}

}  // namespace morvantis::hmi
