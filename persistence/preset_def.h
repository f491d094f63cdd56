#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/database.h"

namespace morvantis {

// One row of the preset table in memory: the limits and the password level
// of one set value, and the key of the database row it came from.
struct PresetDef {
  std::optional<Bookmark> bookmark;
  // What the row held when it was loaded, to tell at the save that the key
  // still finds the same row: a rebuilt table may give the key to another.
  std::string row_machine_type;
  Value row_var_name;
  std::string var_name;
  std::int16_t offset_or_bitno = 0;
  double abs_min = 0;
  double abs_max = 0;
  double Min = 0;
  double Max = 0;
  std::int16_t Pass = 0;
};

}  // namespace morvantis
