#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/result.h"

namespace morvantis {

class DatabaseEngine;

// The limits of one set value as the panel loads them (PRESET_DEFS Min, Max),
// and the password level it takes to change it (Pass).
struct SetValueLimits {
  std::optional<double> min, max;
  std::optional<int> pass;
};

// The limits of a machine's six set values from a preset database, read as
// the panel reads them: the row of machine_type and var_name (offset 0). A
// set value without a row has no limits. `path` is where `engine` opens the
// file `name` when it opens files (the services' PfadHolen), else `name`
// itself is opened. Any thread: it touches nothing but `engine`.
Result<std::array<SetValueLimits, 6>> readSetValueLimits(DatabaseEngine& engine,
                                                         const std::string& path,
                                                         const std::string& name,
                                                         const std::string& designation);

}  // namespace morvantis
