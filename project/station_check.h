#pragma once

#include <string>
#include <vector>

namespace morvantis {

// Everything a start of the station with this project would need: the
// project, its tag map, every text the panel and the controls ask for in
// every language file, and the installation tree and preset database for
// each machine at the project's width. One line per problem, each naming
// its file; none when the station can start. A start itself reads the
// project and the tag map as strictly, and leaves the rest to its panels.
std::vector<std::string> checkStation(const std::string& projectPath);

}  // namespace morvantis
