#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/check/preset_rules.h"
#include "platform/result.h"

namespace morvantis {

class SqliteFile;

// A row of PRESET_DEFS as the rules of a row see it.
struct PresetRow {
  std::int64_t rowid = 0;
  std::optional<std::string> machine, variable;  // none: not a text
  PresetLimits limits;
  // "PRESET_DEFS row N (MACHINE, VARIABLE)".
  std::string described() const;
};

// The rows of a preset database's PRESET_DEFS, or why they cannot be read:
// the columns the panel reads that it lacks, or the database's failure.
Result<std::vector<PresetRow>> readPresetRows(SqliteFile& file);

}  // namespace morvantis
