#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace morvantis::presets {

// A command that could not be carried out; the message names the file and,
// for a CSV, the line, the column and what was expected.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kTable = "PRESET_DEFS";

// A new preset database with the empty table; an existing file is kept.
void createDatabase(const std::string& db);
// Adds the CSV's rows to the table, all of them or, on any error, none.
// Returns the number of rows added.
int importCsv(const std::string& db, const std::string& csv);
// The table as CSV: a header of its columns (the row key left out), the
// rows in the order of their keys.
void exportCsv(const std::string& db, std::ostream& out);
// The rows, of one machine type when `machine` is not empty, as a table.
void listRows(const std::string& db, const std::string& machine, std::ostream& out);

}  // namespace morvantis::presets
