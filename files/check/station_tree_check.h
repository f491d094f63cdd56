#pragma once

#include <string>
#include <vector>

namespace morvantis {

// A machine of a station: its number (its ini section "Machine<N>") and its
// designation (its rows in the preset database, its footer symbol).
struct StationMachine {
  int number = 1;
  std::string designation;
};

// What a station's start at `width` needs of its installation tree: the ini
// file with each machine's section, every picture the panel will load for
// each machine (there and decodable, the footer's metafiles included), and
// the preset database (it opens; each machine has a row for each of its six
// set values; every row of the machines keeps the rules of a row). One line
// per problem, naming the file; none when the tree serves.
std::vector<std::string> stationTreeProblems(const std::string& root, const std::string& component,
                                             const std::vector<StationMachine>& machines,
                                             const std::string& width);

}  // namespace morvantis
