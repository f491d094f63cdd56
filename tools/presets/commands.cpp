/*
 * Keeps the preset table of an SQLite file: makes it, fills it from CSV, changes or removes single
 * rows, and writes it out as CSV or as an aligned list. On the way in, readCell turns text into a
 * Cell by the column's Kind; on the way out, exportText refuses values that reading would not give
 * back. Columns and PresetView find columns by name at run time, so their order in the table or in
 * a CSV header is free. importCsv, setRow and deleteRow write inside a transaction, with the work
 * in a lambda whose Result decides how the command ends.
 */
#include "tools/presets/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "files/check/preset_rules.h"
#include "platform/value.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tools/presets/csv.h"
#include "tools/presets/numbers.h"

namespace morvantis::presets {

namespace {

using Cell = SqliteFile::Cell;

// The columns the panel reads and writes, in the order the tool creates them.
const std::vector<std::string> kPresetColumns = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};

// The declared types decide, through kindOf, how a CSV field is read. No constraint here makes a
// (machine_type, var_name) pair unique, so importCsv has to look for repeated pairs itself and
// theRow has to expect them.
constexpr const char* kCreateTable =
    "CREATE TABLE PRESET_DEFS ("
    "id INTEGER PRIMARY KEY, "
    "machine_type TEXT, var_name TEXT, offset_or_bitno INTEGER, "
    "abs_min REAL, abs_max REAL, Min REAL, Max REAL, Pass INTEGER)";

enum class Kind { Integer, Real, Text };

// The column's kind by SQLite's rules for a declared type.
Kind kindOf(const std::string& declared) {
  // The order of the tests matters, since a declared type may match several: FLOATING POINT holds
  // INT within POINT and so is Integer, though it holds FLOA too.
  const std::string t = upperAscii(declared);
  if (t.find("INT") != std::string::npos) return Kind::Integer;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos)
    return Kind::Text;
  // NUMERIC and DECIMAL have an affinity of their own in SQLite; here their fields are read as
  // real numbers.
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
      t.find("DOUB") != std::string::npos || t.find("NUM") != std::string::npos ||
      t.find("DEC") != std::string::npos)
    return Kind::Real;
  // Reached by an empty declaration too, as SQLite lets a column have no type.
  return Kind::Text;
}

Result<std::unique_ptr<SqliteFile>> openFile(const std::string& db) {
  return SqliteFile::open(db);
}

// Takes the whole content at once; binary mode hands parseCsv the bytes as they are, CR LF
// included.
Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::in(path, "cannot be read");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error::in(path, "cannot be read");
  return s;
}

// The table's columns with their kinds, the row key left out.
struct Columns {
  // Parallel to kinds: one index gives a column's name, its kind and its cell in a row read with
  // these names, so both vectors must grow together.
  std::vector<std::string> names;
  std::vector<Kind> kinds;

  // Index of a column by name as SQLite compares names; -1 when absent.
  int find(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (equalsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
    // Test for -1 before casting the index to size_t, where it would become a huge position.
    return -1;
  }
};

Result<Columns> tableColumns(SqliteFile& file) {
  Columns c;
  // Leaving the row key out here is what keeps it out of an export, whose header and cells both
  // follow this list.
  for (const auto& col : MORVANTIS_TRY(file.columns(kTable)))
    if (!col.rowKey) {
      c.names.push_back(col.name);
      c.kinds.push_back(kindOf(col.type));
    }
  return c;
}

Result<Cell> readCell(const std::string& text, bool quoted, Kind kind) {
  // An unquoted empty field is NULL in a column of any kind. A quoted one is the empty text in a
  // Text column and NULL in a number column. exportText relies on this to keep NULL and the empty
  // text apart.
  if (text.empty()) return kind == Kind::Text && quoted ? Cell(std::string()) : Cell();
  switch (kind) {
    case Kind::Integer:
      // A failure leaves here without saying where it happened; importCsv adds the line and
      // column, setRow the option.
      return Cell(MORVANTIS_TRY(readWhole(text)));
    case Kind::Real:
      return Cell(MORVANTIS_TRY(readReal(text)));
    case Kind::Text:
      break;
  }
  return Cell(text);
}

// The text export writes for a cell, or nothing when import would not read
// it back as the same value in a column of that kind.
std::optional<std::string> exportText(const Cell& c, Kind kind) {
  // Unquoted, which readCell turns back into NULL; an empty text is forced into quotes below.
  if (std::holds_alternative<std::monostate>(c)) return "";
  if (const auto* t = std::get_if<std::string>(&c)) {
    // SQLite lets a number column hold text. Written out, the text '12' would come back as the
    // number 12, so text in such a column is refused.
    if (kind != Kind::Text) return std::nullopt;
    return csvField(*t, t->empty());
  }
  if (const auto* i = std::get_if<std::int64_t>(&c)) {
    // Tried with the reader the column will use on import, since a whole number may have no exact
    // double: 9007199254740993 (2^53 + 1) lies between two of them.
    if (kind == Kind::Real && !readReal(wholeText(*i)).ok()) return std::nullopt;
    return wholeText(*i);
  }
  if (const auto* d = std::get_if<double>(&c)) {
    const std::string text = realText(*d);
    // realText gives no text for NaN and the infinities.
    if (text.empty()) return std::nullopt;
    if (kind == Kind::Integer && !readWhole(text).ok()) return std::nullopt;
    return text;
  }
  return std::nullopt;  // binary data has no CSV form
}

// Unlike listText this names the type as well, so that in an error message the text '5' and the
// whole number 5 read differently.
std::string describe(const Cell& c) {
  if (std::holds_alternative<std::monostate>(c)) return "NULL";
  if (const auto* t = std::get_if<std::string>(&c)) return "the text '" + *t + "'";
  if (const auto* i = std::get_if<std::int64_t>(&c)) return "the whole number " + wholeText(*i);
  if (const auto* d = std::get_if<double>(&c)) {
    const std::string text = realText(*d);
    return "the number " + (text.empty() ? std::string(std::isnan(*d) ? "NaN" : "infinity") : text);
  }
  return "binary data";
}

// One cell of the list: line breaks shown, so each row stays one line.
std::string listText(const Cell& c) {
  // NULL gets a mark of its own because an empty text prints as nothing.
  if (std::holds_alternative<std::monostate>(c)) return "(null)";
  if (const auto* i = std::get_if<std::int64_t>(&c)) return wholeText(*i);
  if (const auto* d = std::get_if<double>(&c)) return numberText(*d);
  if (std::holds_alternative<SqliteFile::Blob>(c)) return "(binary)";
  std::string out;
  for (char ch : std::get<std::string>(c))
    out += ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : std::string(1, ch);
  return out;
}

// NULL, text and binary data give no number, so limitProblem is told that a limit is absent and
// does not see a made-up 0.
std::optional<double> numberOf(const Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&c)) return *d;
  return std::nullopt;
}

// A real is not taken for a whole number, even one without a fraction such as 3.0.
std::optional<std::int64_t> wholeOf(const Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return *i;
  return std::nullopt;
}

// The panel's view of a row: which rows it takes for one another, and the
// limits it relies on.
struct PresetView {
  // Positions in a row's cells, -1 for an absent column. key needs machine and var, limits needs
  // the other five, and neither tests for -1, so callers check the column names first.
  int machine, var, absMin, absMax, min, max, pass;

  static PresetView of(const Columns& c) {
    return {c.find("machine_type"), c.find("var_name"), c.find("abs_min"), c.find("abs_max"),
            c.find("Min"),          c.find("Max"),      c.find("Pass")};
  }

  // The panel matches the machine type as it is and the name without
  // regard to case.
  PresetPair key(const std::vector<Cell>& row) const {
    const auto* m = std::get_if<std::string>(&row[static_cast<std::size_t>(machine)]);
    const auto* v = std::get_if<std::string>(&row[static_cast<std::size_t>(var)]);
    // A machine type that is NULL or not text is passed on as absent, while such a var_name counts
    // as the empty name.
    return presetPair(m ? std::optional<std::string>(*m) : std::nullopt, v ? *v : "");
  }

  PresetLimits limits(const std::vector<Cell>& row) const {
    auto at = [&](int i) -> const Cell& { return row[static_cast<std::size_t>(i)]; };
    return {numberOf(at(absMin)), numberOf(at(absMax)), numberOf(at(min)), numberOf(at(max)),
            wholeOf(at(pass))};
  }

  // Counts from 1 and spells the name as the table does. The name must be one of the columns, as
  // the index is used untested.
  std::string column(const Columns& c, const std::string& name) const {
    const int i = c.find(name);
    return "column " + std::to_string(i + 1) + " (" + c.names[static_cast<std::size_t>(i)] + ")";
  }
};

std::string pairText(const std::string& machine, const std::string& var) {
  return "machine_type '" + machine + "', var_name '" + var + "'";
}

std::string rowText(const Columns& c, const SqliteFile::CellRow& r) {
  std::string s = "row " + std::to_string(r.rowid) + ":";
  // Absent columns are skipped because deleteRow asks for no more than machine_type and var_name.
  for (const char* name : {"machine_type", "var_name", "Min", "Max", "Pass"}) {
    const int i = c.find(name);
    if (i >= 0) s += std::string(" ") + name + " " + listText(r.cells[static_cast<std::size_t>(i)]);
  }
  return s;
}

// Finds the row by reading the whole table and comparing keys in memory, so the match follows
// presetPair and not SQLite's own comparison. Exactly one row must match: with several, the pair
// alone cannot tell which is meant, so the error lists their row ids.
Result<SqliteFile::CellRow> theRow(SqliteFile& file, const Columns& columns,
                                   const std::string& machine, const std::string& var) {
  const PresetView view = PresetView::of(columns);
  const auto rows = MORVANTIS_TRY(file.cellRows(kTable, columns.names));
  // Points into rows, which must therefore outlive it; the row found is returned as a copy.
  std::vector<const SqliteFile::CellRow*> found;
  for (const auto& r : rows) {
    if (view.key(r.cells) == presetPair(machine, var)) found.push_back(&r);
  }
  if (found.empty())
    return Error::in(file.path(), "has no row of " + pairText(machine, var) + " in " + kTable);
  if (found.size() > 1) {
    std::string ids;
    for (const auto* r : found) ids += (ids.empty() ? "" : ", ") + std::to_string(r->rowid);
    return Error::in(file.path(), "holds " + pairText(machine, var) + " " +
                                      std::to_string(found.size()) + " times (rows " + ids +
                                      "); expected it once");
  }
  return *found.front();
}

// Ends the transaction its caller began. The work is passed in as a finished Result and so has to
// run in a lambda: a MORVANTIS_TRY failing directly in the command would return past the rollback.
// The error of the work is passed on whether or not the rollback succeeds, and success is reported
// after the commit has gone through.
Result<std::string> commitOrRollBack(SqliteFile& file, Result<std::string> done) {
  if (!done.ok()) {
    (void)file.rollback();
    return done;
  }
  MORVANTIS_TRY_VOID(file.commit());
  return done;
}

}  // namespace

Result<void> createDatabase(const std::string& db) {
  auto made = SqliteFile::create(db);
  if (!made) return std::move(made).error();
  auto done = (*made)->execute(kCreateTable);
  if (!done.ok()) {
    // Closed first, then removed, so that a second attempt does not meet a file without its table.
    // SqliteFile::create keeps an existing file, so what goes here was made by this call.
    made->reset();
    std::remove(db.c_str());
  }
  return done;
}

Result<ImportOutcome> importCsv(const std::string& db, const std::string& csv,
                                const ImportOptions& options) {
  auto file = MORVANTIS_TRY(openFile(db));
  // Unlike tableColumns this list keeps the row key, so a CSV header may name that column too.
  const auto tableCols = MORVANTIS_TRY(file->columns(kTable));
  std::vector<CsvRecord> records;
  // parseCsv reports by exception, the commands by Result; the catch turns one into the other.
  try {
    records = parseCsv(MORVANTIS_TRY(readFile(csv)), csv);
  } catch (const CsvError& e) {
    return Error::of(e.what());
  }
  if (records.empty())
    return Error::at(csv, 1, 0, "expected a header row naming the columns, found an empty file");

  // The header: every name a column of the table, each once.
  const CsvRecord& header = records.front();
  const std::string headLine = csv + ":" + std::to_string(header.line);
  // Built in the order of the CSV header, so index c is at once a field's position in its record,
  // the kind to read it as and the column it is stored in. Names are kept in the table's spelling.
  Columns cols;
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    const std::string& name = header.fields[c].text;
    const SqliteFile::Column* col = nullptr;
    for (const auto& tc : tableCols)
      if (equalsIgnoringAsciiCase(tc.name, name)) col = &tc;
    const std::string where = headLine + ": column " + std::to_string(c + 1);
    if (!col)
      return Error::of(where + ": expected a column of " + kTable + ", found '" + name + "'");
    // Looks for the table's spelling, so MIN and Min in one header are the same column named
    // twice.
    if (cols.find(col->name) >= 0) return Error::of(where + ": column '" + name + "' named twice");
    cols.names.push_back(col->name);
    cols.kinds.push_back(kindOf(col->type));
  }
  // This also makes the indices of the view below valid, which key and limits use untested.
  for (const auto& needed : kPresetColumns)
    if (cols.find(needed) < 0)
      return Error::of(headLine + ": expected a column '" + needed + "' in the header");
  const PresetView view = PresetView::of(cols);

  // Every row is checked before the first is written.
  std::vector<std::vector<Cell>> rows;
  // Filled when duplicates are not allowed, and then used twice: for pairs repeated within the CSV
  // and, further down, for pairs the table holds already.
  std::map<PresetPair, int> seen;  // and its line
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    const std::string line = csv + ":" + std::to_string(rec.line);
    // The loop below walks fields and kinds by one index, so a short record would be read past its
    // end.
    if (rec.fields.size() != cols.names.size())
      return Error::of(line + ": expected " + std::to_string(cols.names.size()) +
                       " fields, found " + std::to_string(rec.fields.size()));
    std::vector<Cell> cells;
    for (std::size_t c = 0; c < cols.names.size(); ++c) {
      auto cell = readCell(rec.fields[c].text, rec.fields[c].quoted, cols.kinds[c]);
      if (!cell.ok())
        return Error::of(line + ": column " + std::to_string(c + 1) + " (" + cols.names[c] +
                         "): " + cell.error().message);
      cells.push_back(std::move(*cell));
    }
    const auto key = view.key(cells);
    // The machine type is compared with its case: a row of 'press1' stops an import that replaces
    // 'Press1'.
    if (!options.replaceMachine.empty() && key.first != options.replaceMachine)
      return Error::of(line + ": " + view.column(cols, "machine_type") + ": expected '" +
                       options.replaceMachine + "' (import --replace " + options.replaceMachine +
                       "), found " + describe(cells[static_cast<std::size_t>(view.machine)]));
    if (auto problem = limitProblem(view.limits(cells)))
      return Error::of(line + ": " + view.column(cols, problem->column) + ": " + problem->message);
    if (!options.allowDuplicates) {
      auto [at, fresh] = seen.emplace(key, rec.line);
      if (!fresh)
        return Error::of(line + ": expected each (machine_type, var_name) once, found the pair " +
                         "of line " + std::to_string(at->second) +
                         " again (--allow-duplicates stores it anyway)");
    }
    rows.push_back(std::move(cells));
  }

  // ... and against the rows that stay.
  const Columns stored = MORVANTIS_TRY(tableColumns(*file));
  const PresetView storedView = PresetView::of(stored);
  ImportOutcome outcome;
  // In a lambda, so that a failing macro comes back here as a Result. The outcome is filled in
  // after the commit, never for work that did not last.
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file->begin());
    const auto existing = MORVANTIS_TRY(file->cellRows(kTable, stored.names));
    std::vector<std::int64_t> replaced;
    for (const auto& r : existing) {
      const auto key = storedView.key(r.cells);
      // A row about to be replaced is not held against the CSV. If the table holds (M1, a) and
      // (M2, a), replacing M1 with (M1, a) and (M1, b) passes and reports two added and one
      // removed.
      if (!options.replaceMachine.empty() && key.first == options.replaceMachine) {
        replaced.push_back(r.rowid);
        continue;
      }
      if (options.allowDuplicates) continue;
      if (auto it = seen.find(key); it != seen.end())
        return Error::of(csv + ":" + std::to_string(it->second) +
                         ": expected each (machine_type, var_name) once, found the pair of row " +
                         std::to_string(r.rowid) + " of " + kTable + " in " + db +
                         " (--allow-duplicates stores it anyway)");
    }
    // Removal waits until the whole table has passed the check, and comes before the inserts so
    // that these do not meet the rows they replace.
    for (auto id : replaced) MORVANTIS_TRY(file->remove(kTable, id));
    // rows[r] comes from records[r + 1]: record 0 is the header, and a record that failed its
    // check has ended the import already.
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (auto added = file->insertCells(kTable, cols.names, rows[r]); !added)
        return Error::of(csv + ":" + std::to_string(records[r + 1].line) + ": " +
                         added.error().message);
    MORVANTIS_TRY_VOID(file->commit());
    outcome.added = static_cast<int>(rows.size());
    outcome.removed = static_cast<int>(replaced.size());
    return {};
  }();
  if (!done.ok()) return Error(done.error());
  return outcome;
}

Result<std::string> setRow(const std::string& db, const std::string& machine,
                           const std::string& var, const RowChange& change) {
  // Without this, updateCells would be called with no column to set.
  if (!change.min && !change.max && !change.pass)
    return Error::of("expected at least one of --min, --max and --pass");
  auto file = MORVANTIS_TRY(openFile(db));
  const Columns cols = MORVANTIS_TRY(tableColumns(*file));
  // The limit check reads these columns by index, also those no option changes, so all of them
  // must be there.
  for (const auto& needed : kPresetColumns)
    if (cols.find(needed) < 0)
      return Error::in(db, std::string("has no column '") + needed + "' in " + kTable);
  MORVANTIS_TRY_VOID(file->begin());
  auto done = [&]() -> Result<std::string> {
    // A copy of the stored row that takes the new values, so the check sees the row as it is going
    // to be.
    SqliteFile::CellRow row = MORVANTIS_TRY(theRow(*file, cols, machine, var));
    std::vector<std::string> names;
    std::vector<Cell> cells;
    // An option not given has no value here and its column is left alone. One given as an empty
    // text reaches readCell unquoted and stores NULL.
    for (const auto& [option, column, text] :
         {std::tuple{"--min", "Min", change.min}, std::tuple{"--max", "Max", change.max},
          std::tuple{"--pass", "Pass", change.pass}}) {
      if (!text) continue;
      const int i = cols.find(column);
      auto cell = readCell(*text, false, cols.kinds[static_cast<std::size_t>(i)]);
      if (!cell.ok()) return Error::of(std::string(option) + ": " + cell.error().message);
      row.cells[static_cast<std::size_t>(i)] = *cell;
      names.push_back(cols.names[static_cast<std::size_t>(i)]);
      cells.push_back(*cell);
    }
    // Checked once, after the new values are in. For a row with Min 1 and Max 3, --min 5 alone is
    // refused, while --min 5 --max 8 is not held up by the old 3.
    if (auto problem = limitProblem(PresetView::of(cols).limits(row.cells)))
      return Error::in(db, pairText(machine, var) + ": " + problem->message);
    MORVANTIS_TRY(file->updateCells(kTable, row.rowid, names, cells));
    return rowText(cols, row);
  }();
  return commitOrRollBack(*file, std::move(done));
}

Result<std::string> deleteRow(const std::string& db, const std::string& machine,
                              const std::string& var) {
  auto file = MORVANTIS_TRY(openFile(db));
  const Columns cols = MORVANTIS_TRY(tableColumns(*file));
  // These two find the row. The limits are not checked for a row that is to go, so their columns
  // may be absent.
  for (const char* needed : {"machine_type", "var_name"})
    if (cols.find(needed) < 0)
      return Error::in(db, std::string("has no column '") + needed + "' in " + kTable);
  MORVANTIS_TRY_VOID(file->begin());
  auto done = [&]() -> Result<std::string> {
    // Read before the removal, as the text returned tells what the row held.
    const SqliteFile::CellRow row = MORVANTIS_TRY(theRow(*file, cols, machine, var));
    MORVANTIS_TRY(file->remove(kTable, row.rowid));
    return rowText(cols, row);
  }();
  return commitOrRollBack(*file, std::move(done));
}

Result<void> exportCsv(const std::string& db, std::ostream& out) {
  auto file = MORVANTIS_TRY(openFile(db));
  const Columns cols = MORVANTIS_TRY(tableColumns(*file));
  const auto rows = MORVANTIS_TRY(file->cellRows(kTable, cols.names));
  // Gathered in memory, so that a value refused in the last row leaves `out` untouched.
  std::ostringstream text;
  for (std::size_t c = 0; c < cols.names.size(); ++c)
    text << (c ? "," : "") << csvField(cols.names[c]);
  text << '\n';
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const auto field = exportText(row.cells[c], cols.kinds[c]);
      if (!field)
        return Error::in(db, "row " + std::to_string(row.rowid) + " of " + kTable + ", column " +
                                 cols.names[c] + ": holds " + describe(row.cells[c]) +
                                 ", which an import would not read back as it is; nothing "
                                 "exported");
      text << (c ? "," : "") << *field;
    }
    text << '\n';
  }
  out << text.str();
  return {};
}

Result<void> exportCsvFile(const std::string& db, const std::string& csv, bool force) {
  std::ostringstream text;
  MORVANTIS_TRY_VOID(exportCsv(db, text));
  const std::string content = text.str();
  // Without --force the file is made with O_EXCL, so that one appearing
  // meanwhile is not overwritten either; with it, the old content stays
  // until the new one is complete.
  const std::string target = force ? csv + ".part" : csv;
  // O_TRUNC clears a .part file that an earlier run may have left; the umask may narrow the mode
  // 0644.
  const int fd =
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL), 0644);
  // Returns ahead of the cleanup at the end, which without --force would remove the very file
  // found to exist.
  if (fd < 0)
    return Error::in(csv, errno == EEXIST ? "already exists; --force overwrites it"
                                          : std::string("cannot be written: ") + strerror(errno));
  std::size_t at = 0;
  int error = 0;
  // write may take less than it is offered: if it stores 4 of 10 bytes, `at` becomes 4 and the
  // next call offers the other 6. EINTR means a signal came before anything was written, so the
  // call is repeated. A result of 0 counts as EIO, since repeating it might go on without end.
  while (at < content.size()) {
    const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // A failed write may show up as late as close. An earlier error is kept, being nearer to the
  // cause.
  if (::close(fd) != 0 && !error) error = errno;
  // The .part file lies in the same directory, so rename swaps it in as one step and a reader
  // meets either the old content or the new.
  if (!error && force && std::rename(target.c_str(), csv.c_str()) != 0) error = errno;
  if (error) {
    // In both cases this is a file this call was writing: the .part file, or one that O_EXCL has
    // shown to be new.
    std::remove(target.c_str());
    return Error::in(csv, std::string("cannot be written: ") + strerror(error));
  }
  return {};
}

Result<void> listRows(const std::string& db, const std::string& machine, std::ostream& out) {
  auto file = MORVANTIS_TRY(openFile(db));
  MORVANTIS_TRY(file->columns(kTable));  // names what the file holds
  // Read in the order of kPresetColumns, which is why cells[0] below is the machine type.
  const auto rows = MORVANTIS_TRY(file->cellRows(kTable, kPresetColumns));
  std::vector<std::string> heads = {"row"};
  heads.insert(heads.end(), kPresetColumns.begin(), kPresetColumns.end());
  std::vector<std::vector<std::string>> lines = {heads};
  for (const auto& row : rows) {
    const auto* m = std::get_if<std::string>(&row.cells[0]);
    // With a machine given, a row whose machine type is NULL or not text is left out.
    if (!machine.empty() && (!m || *m != machine)) continue;
    std::vector<std::string> cells = {std::to_string(row.rowid)};
    for (const auto& c : row.cells) cells.push_back(listText(c));
    lines.push_back(std::move(cells));
  }
  // The header is among the lines, so its words can widen a column too, and an empty table still
  // prints it.
  std::vector<std::size_t> width(heads.size(), 0);
  for (const auto& l : lines)
    for (std::size_t c = 0; c < l.size(); ++c) width[c] = std::max(width[c], l[c].size());
  for (const auto& l : lines) {
    std::string s;
    for (std::size_t c = 0; c < l.size(); ++c) {
      s += l[c];
      // Pads to the widest text plus two: "Min" in a column 6 wide gets 6 - 3 + 2 = 5 spaces. The
      // last column gets no padding.
      if (c + 1 < l.size()) s += std::string(width[c] - l[c].size() + 2, ' ');
    }
    out << s << '\n';
  }
  return {};
}

}  // namespace morvantis::presets
