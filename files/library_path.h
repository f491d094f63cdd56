#pragma once

#include <string>

namespace morvantis {

// Where a library of this project that the hosts load is: beside the running
// program (a build tree), else in ../lib/morvantis/ (an installation).
std::string libraryPath(const std::string& file);

}  // namespace morvantis
