#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

class PgConnection;

// A line of the plant: its machine types, and the station logins on it. A
// station's login may change the presets of its lines' machines only (the
// schema's row-level rule on preset_defs). Replaces what the line held, in
// one transaction; with no machines and no logins the line is gone.
Result<void> setPlantLine(PgConnection& db, const std::string& line,
                          const std::vector<std::string>& machines,
                          const std::vector<std::string>& logins);

}  // namespace morvantis
