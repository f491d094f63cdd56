#pragma once

namespace morvantis::hmi {

class Station;

// The one wiring of the station's screens to their footer keys.
void addStationScreens(Station& station);

}  // namespace morvantis::hmi
