#include "hosts/hmi/screens/station_screens.h"

#include "hosts/hmi/station.h"

namespace morvantis::hmi {

void addStationScreens(Station& station) {
  (void)station;
}

}  // namespace morvantis::hmi
