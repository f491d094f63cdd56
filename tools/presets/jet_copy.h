#pragma once

#include <string>
#include <vector>

#include "plant/database_choice.h"
#include "platform/result.h"
#include "storage/jet/jet_file.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis::presets {

// Which tables of a Jet file are copied, and under what name.
struct JetSelection {
  bool all = false;   // every user table, not only PRESET_DEFS
  std::string table;  // only this one (then not `all`)
  std::string as;     // its name in the target; empty: its own
};

struct CopiedTable {
  std::string source, target;
  int rows = 0;
};

// A Jet table as it is stored: its columns in the target (the row key
// first, then the Jet table's), and every value mapped already.
struct MappedTable {
  std::string source, target;
  bool preset = false;  // the panel's PRESET_DEFS: its columns get the panel's types
  std::vector<SqliteFile::Column> columns;
  std::vector<std::vector<SqliteFile::Cell>> rows;  // the row key 1, 2, ... first
};

// The selected tables of a Jet file, each value mapped as jetCell says and
// kept to its column's kind; a value that cannot be stored as it is is
// refused naming its table, row and column. The Jet file is only read.
Result<std::vector<MappedTable>> mapJet(const std::string& jetPath, const JetSelection& selection);

// Copies the selected tables of a Jet file into an SQLite file (made when
// it does not exist) in one transaction, each row in the Jet file's order
// under an INTEGER PRIMARY KEY 1, 2, ... (the row key the panel keeps as
// its bookmark). A table that exists in the target already fails; so does
// a value that cannot be stored as it is. The Jet file is only read.
Result<std::vector<CopiedTable>> copyJet(const std::string& jetPath, const std::string& sqlitePath,
                                         const JetSelection& selection);
// The same into the database a --db URL names: an SQLite file as above, or
// the plant database (see copyIntoPlant).
Result<std::vector<CopiedTable>> copyJet(const std::string& jetPath, const DatabaseChoice& target,
                                         const JetSelection& selection);

// Mapped tables into the plant database (its schema current), all in one
// transaction or nothing: PRESET_DEFS's rows are added to its preset_defs in
// their order, so that the keys the panel keeps as bookmarks ascend as in
// the Jet file; a column preset_defs does not have, a whole number beyond
// its 32-bit INTEGER, or a machine and variable it holds already refuse
// the copy. Every other table becomes a table of its own (BIGINT, DOUBLE
// PRECISION, TEXT, BYTEA), refused when the database has one of its name.
Result<std::vector<CopiedTable>> copyIntoPlant(const std::vector<MappedTable>& tables,
                                               const std::string& conninfo);

// How one Jet value is stored (exposed for its table of cases): Boolean as
// Jet keeps it (-1/0), whole numbers as INTEGER, Single and Double as REAL
// (a Single's exact value), Currency as its four-decimal value, DateTime as
// ISO 8601 text, Text and Memo as UTF-8, a Numeric exactly (INTEGER without
// decimals, else REAL when a double holds it), Null as NULL.
Result<SqliteFile::Cell> jetCell(const jet::JetValue& v);
// The SQLite type a Jet column is declared with.
std::string jetColumnType(const jet::JetColumn& c);
// ISO 8601 of a Jet date ("1981-12-12T00:00:00", milliseconds when there
// are any).
std::string isoDateTime(double days);

}  // namespace morvantis::presets
