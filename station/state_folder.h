#pragma once

#include <string>

namespace morvantis {

// The folder of what a station keeps between runs (journal, users, logs):
// $XDG_STATE_HOME/morvantis, else ~/.local/state/morvantis.
std::string stateFolder();
// The station's SQLite state database in that folder.
std::string stateDatabase();

}  // namespace morvantis
