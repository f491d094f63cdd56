#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/result.h"

namespace morvantis::presets {

inline constexpr const char* kTable = "PRESET_DEFS";

// Each command either does all it was asked or changes nothing; its Error
// names the file and, for a CSV, the line, the column and what was expected.

// A new preset database with the empty table; an existing file is kept.
Result<void> createDatabase(const std::string& db);

struct ImportOptions {
  // Not empty: the machine type whose rows the CSV's rows replace; every row
  // of the CSV must be of it.
  std::string replaceMachine;
  // Lets a (machine_type, var_name) pair be stored more than once.
  bool allowDuplicates = false;
};
struct ImportOutcome {
  int added = 0;
  int removed = 0;  // rows of the replaced machine
};
// Adds the CSV's rows to the table after checking each: numbers stored
// exactly, Min <= Max, both within abs_min..abs_max, Pass 0..5, each pair
// once (also against the rows already stored).
Result<ImportOutcome> importCsv(const std::string& db, const std::string& csv,
                                const ImportOptions& options);

// New values for one row, as texts given on the command line.
struct RowChange {
  std::optional<std::string> min, max, pass;
};
// Changes the one row of the machine type and variable (its name compared
// as the panel compares it, without regard to case), checked as an import
// checks it. Returns what the row now holds.
Result<std::string> setRow(const std::string& db, const std::string& machine,
                           const std::string& var, const RowChange& change);
// Removes that one row. Returns what it held.
Result<std::string> deleteRow(const std::string& db, const std::string& machine,
                              const std::string& var);

// The table as CSV: a header of its columns (the row key left out), the
// rows in the order of their keys; refused when a value is one import
// would not read back as it is.
Result<void> exportCsv(const std::string& db, std::ostream& out);
// The same into a file, which must not exist unless `force`.
Result<void> exportCsvFile(const std::string& db, const std::string& csv, bool force);

// The rows, of one machine type when `machine` is not empty, as a table.
Result<void> listRows(const std::string& db, const std::string& machine, std::ostream& out);

}  // namespace morvantis::presets
