#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/result.h"

namespace morvantis {

class StandardHost;

// The limits of one set value as the panel loads them (PRESET_DEFS Min, Max),
// and the password level it takes to change it (Pass).
struct SetValueLimits {
  std::optional<double> min, max;
  std::optional<int> pass;
};

// The limits of a machine's six set values from the station's preset
// database (the file of the panel `ocx` in the tree, or the plant database),
// read as the panel reads them: the row of machine_type and var_name
// (offset 0). A set
// value without a row has no limits.
Result<std::array<SetValueLimits, 6>> readSetValueLimits(StandardHost& host, const std::string& ocx,
                                                         const std::string& designation);

}  // namespace morvantis
