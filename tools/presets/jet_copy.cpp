/*
 * Copies tables of a Jet database into an SQLite file or a PostgreSQL server. plan picks the
 * tables and mapJet builds them in memory as MappedTables, with jetCell converting a value and
 * asKind fitting it to its target column; then copyJet or copyIntoPlant stores them in one
 * transaction. Mapping comes first, so a value that cannot be kept stops a copy before its target
 * is opened. Both writers count on mapJet's layout: column 0 is an added row key and the table's
 * own columns follow. A table bound for PRESET_DEFS takes the panel's names and types instead of
 * its own.
 */
#include "tools/presets/jet_copy.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "files/check/preset_rules.h"
#include "plant/postgresql/pg_connection.h"
#include "platform/value.h"
#include "tools/presets/numbers.h"
#include "tools/presets/plant_stage.h"

namespace morvantis::presets {

namespace {

using Cell = SqliteFile::Cell;
using jet::JetType;

constexpr const char* kPresetTable = "PRESET_DEFS";
constexpr double kFirstJetDay = -657434;  // 0100-01-01
constexpr double kLastJetDay = 2958465;   // 9999-12-31

// The panel's columns of PRESET_DEFS and the kinds it reads them as.
struct PresetColumn {
  const char* name;
  const char* type;
};
// Names are matched without regard to case, but this spelling is the one written, and the type
// here overrides the one the Jet column would get.
constexpr PresetColumn kPresetColumns[] = {
    {"machine_type", "TEXT"}, {"var_name", "TEXT"}, {"offset_or_bitno", "INTEGER"},
    {"abs_min", "REAL"},      {"abs_max", "REAL"},  {"Min", "REAL"},
    {"Max", "REAL"},          {"Pass", "INTEGER"},
};

// nullptr marks a column the panel does not know: an SQLite target keeps it, copyIntoPlant refuses
// it.
const PresetColumn* presetColumn(const std::string& name) {
  for (const auto& c : kPresetColumns)
    if (equalsIgnoringAsciiCase(c.name, name)) return &c;
  return nullptr;
}

// "-123.4567" from a whole number of ten-thousandths, exactly.
std::string fourDecimals(std::int64_t units) {
  const bool negative = units < 0;
  // Through unsigned, so that the smallest value has a magnitude too.
  const std::uint64_t m = negative ? ~static_cast<std::uint64_t>(units) + 1 : units;
  char frac[8];
  // Padded to four digits, or 5 units would read 0.5 instead of 0.0005.
  std::snprintf(frac, sizeof frac, "%04u", static_cast<unsigned>(m % 10000));
  // The sign is added by hand because the whole part may be 0, as for -5 units, which give
  // -0.0005.
  return (negative ? "-" : "") + std::to_string(m / 10000) + "." + frac;
}

// A Cell as the target column's kind wants it, or why it cannot be.
Result<Cell> asKind(Cell c, const std::string& type) {
  // NULL fits a column of any kind, the panel's included.
  if (std::holds_alternative<std::monostate>(c)) return c;
  if (type == "INTEGER") {
    if (std::holds_alternative<std::int64_t>(c)) return c;
    if (const auto* d = std::get_if<double>(&c)) {
      // readWhole decides on the double's text whether it is whole, so 2.5 is refused and not
      // rounded.
      const std::string text = realText(*d);
      if (auto whole = readWhole(text)) return Cell(*whole);
      return Error::of("expected a whole number, found " + text);
    }
    return Error::of("expected a whole number");
  }
  if (type == "REAL") {
    if (std::holds_alternative<double>(c)) return c;
    if (const auto* i = std::get_if<std::int64_t>(&c)) {
      // Through readReal and not a plain cast, which could round a whole number beyond 2^53
      // without a word.
      auto real = readReal(wholeText(*i));
      if (!real) return Error(real.error());
      return Cell(*real);
    }
    return Error::of("expected a number");
  }
  // A number bound for a TEXT column is refused, not spelled out. Types other than the three named
  // here pass as they are.
  if (type == "TEXT" && !std::holds_alternative<std::string>(c))
    return Error::of("expected a text");
  return c;
}

// One table to copy: its name in the Jet file, its name in the target, and whether it is stored as
// the panel's presets.
struct Plan {
  std::string source, target;
  bool preset = false;
};

Result<std::vector<Plan>> plan(const jet::JetFile& jet, const JetSelection& s) {
  if (!s.as.empty() && s.table.empty()) return Error::of("--as names the copy of a --table");
  if (s.all && !s.table.empty()) return Error::of("--all and --table exclude each other");
  const auto tables = MORVANTIS_TRY(jet.userTables());
  std::vector<Plan> out;
  // The target's name decides, not the source's: --table Limits --as preset_defs is a preset copy,
  // stored under the exact name PRESET_DEFS, while PRESET_DEFS copied --as Old is an ordinary
  // table.
  auto add = [&](const std::string& source, const std::string& target) {
    out.push_back({source, target, equalsIgnoringAsciiCase(target, kPresetTable)});
    if (out.back().preset) out.back().target = kPresetTable;
  };
  // The name is not looked up in the list; mapJet hands it to JetFile::read as given.
  if (!s.table.empty()) {
    add(s.table, s.as.empty() ? s.table : s.as);
    return out;
  }
  bool presets = false;
  for (const auto& t : tables) {
    const bool isPresets = equalsIgnoringAsciiCase(t, kPresetTable);
    presets = presets || isPresets;
    if (s.all || isPresets) add(t, t);
  }
  // Lacking PRESET_DEFS is an error for the default selection alone. With --all it is accepted,
  // and a file without tables then gives an empty plan.
  if (!presets && !s.all) {
    std::string found;
    for (const auto& t : tables) found += (found.empty() ? "" : ", ") + t;
    return Error::in(jet.path(), std::string("has no table ") + kPresetTable +
                                     (found.empty() ? " (it holds no tables)"
                                                    : " (tables found: " + found +
                                                          "; --table NAME --as PRESET_DEFS copies "
                                                          "one of them as it)"));
  }
  return out;
}

// The target's columns for a Jet table: the row key first, under a name
// none of the table's columns has.
std::vector<SqliteFile::Column> targetColumns(const jet::JetTable& t, bool preset) {
  std::vector<SqliteFile::Column> cols;
  std::string key;
  // A table with a column ID gets the key row_id, since SQLite takes id and ID for the same name.
  for (const char* candidate : {"id", "row_id", "jet_row"}) {
    bool taken = false;
    for (const auto& c : t.columns) taken = taken || equalsIgnoringAsciiCase(c.name, candidate);
    if (!taken) {
      key = candidate;
      break;
    }
  }
  // Being first, the key shifts the table's own columns by one: Jet column c is cols[c + 1], which
  // mapJet and copyIntoPlant rely on.
  cols.push_back({key, "INTEGER", true});
  for (const auto& c : t.columns) {
    // In a preset table a column MIN becomes Min of type REAL, whatever Jet declares. A column
    // unknown to the panel keeps its name and takes its type from jetColumnType.
    const PresetColumn* p = preset ? presetColumn(c.name) : nullptr;
    cols.push_back(p ? SqliteFile::Column{p->name, p->type, false}
                     : SqliteFile::Column{c.name, jetColumnType(c), false});
  }
  return cols;
}

// How the plant's column is declared for an SQLite kind.
std::string plantType(const std::string& sqliteType) {
  // An SQLite INTEGER may use 64 bits, while PostgreSQL's INTEGER has 32.
  if (sqliteType == "INTEGER") return "BIGINT";
  if (sqliteType == "REAL") return "DOUBLE PRECISION";
  if (sqliteType == "BLOB") return "BYTEA";
  return "TEXT";
}

// A cell as a parameter in PostgreSQL's text form, which carries all 64
// bits of a whole number, a double's shortest exact text and bytes as hex.
Result<Value> plantValue(const Cell& cell, bool int32Column) {
  if (std::holds_alternative<std::monostate>(cell)) return Value::null();
  if (const auto* i = std::get_if<std::int64_t>(&cell)) {
    // Tables created by the copy have BIGINT columns and take 3000000000; the existing preset_defs
    // does not, and the value is refused here before the server sees it.
    if (int32Column && (*i < INT32_MIN || *i > INT32_MAX))
      return Error::of(wholeText(*i) + " is beyond preset_defs' INTEGER (" +
                       std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX) + ")");
    return Value(wholeText(*i));
  }
  if (const auto* d = std::get_if<double>(&cell)) {
    const std::string text = realText(*d);
    // An infinity has no text in realText. jetCell lets one through, so it is stopped here for the
    // plant.
    if (text.empty()) return Error::of("expected a finite number");
    return Value(text);
  }
  if (const auto* s = std::get_if<std::string>(&cell)) {
    // A parameter ends at its first NUL: the rest would be lost unseen.
    if (s->find('\0') != std::string::npos)
      return Error::of("a text with a NUL character, which PostgreSQL's text cannot hold");
    return Value(*s);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  // PostgreSQL's hex form of BYTEA: two digits a byte, the high half first, so the bytes 00 1f
  // become \x001f.
  std::string hex = "\\x";
  for (unsigned char b : std::get<SqliteFile::Blob>(cell).bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return Value(hex);
}

// No row of the table is a machine and variable preset_defs holds already
// (the variable's ASCII case ignored, as the panel matches it).
Result<void> presetsNotThere(PgConnection& c, const MappedTable& m, const std::string& plant) {
  // 0 stands for "not found", as that index belongs to the row key. The names can be compared
  // exactly because targetColumns has already put them in the panel's spelling.
  std::size_t machineAt = 0, variableAt = 0;
  for (std::size_t col = 1; col < m.columns.size(); ++col) {
    if (m.columns[col].name == "machine_type") machineAt = col;
    if (m.columns[col].name == "var_name") variableAt = col;
  }
  // Without both columns there are no pairs to compare.
  if (!machineAt || !variableAt) return {};
  auto text = [](const Cell& cell) {
    const auto* t = std::get_if<std::string>(&cell);
    return t ? std::optional<std::string>(*t) : std::nullopt;
  };
  // Keys are compared here through presetPair and not in SQL, so that the plant is held to the
  // same matching rule as a preset file.
  std::set<PresetPair> there;
  for (const auto& r :
       MORVANTIS_TRY(c.query("SELECT machine_type, var_name FROM preset_defs")).rows)
    there.insert(presetPair(r[0].isNull() ? std::nullopt : std::optional(r[0].toString()),
                            r[1].isNull() ? std::string() : r[1].toString()));
  for (std::size_t r = 0; r < m.rows.size(); ++r) {
    const auto machine = text(m.rows[r][machineAt]);
    // A NULL variable counts as the empty name, as it does for the server's rows above; otherwise
    // the two sides would not build equal pairs.
    const auto variable = text(m.rows[r][variableAt]).value_or("");
    if (!there.count(presetPair(machine, variable))) continue;
    return Error::of(plant + ": preset_defs holds machine " + machine.value_or("") + ", variable " +
                     variable + " already (table " + m.source + ", row " + std::to_string(r + 1) +
                     ")");
  }
  return {};
}

}  // namespace

// Needs a finite value within Jet's years, which jetCell checks beforehand: the cast of a NaN or a
// huge number to a whole one is undefined, and the year is laid out in four digits.
std::string isoDateTime(double days) {
  // Whole days from 1899-12-30 with the time of day as the fraction's
  // magnitude, also before that day (-1.25 is 1899-12-29 06:00).
  long long day = static_cast<long long>(std::trunc(days));
  // For -1.25, day is -1 and the remaining 0.25 gives 21600000 ms, six hours.
  long long ms = std::llround(std::fabs(days - static_cast<double>(day)) * 86400000.0);
  // Rounding to milliseconds can fill up the day. That is midnight of the next calendar day, so
  // day goes up for negative values too: -1.9999999999 starts as day -1 (1899-12-29) and ends as
  // 1899-12-30T00:00:00.
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    ++day;
  }
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  long long z = day - 25569 + 719468;
  // Division truncates toward zero, so a negative z is shifted first to round down.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  // For days = 0, z is 693899, which gives era 4, doe 109511, yoe 299, doy 304 and mp 9: 30
  // December 1899.
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  // The algorithm's year begins in March, which puts the leap day at its end: mp 0 is March, while
  // 10 and 11 are January and February and belong to the next calendar year, hence the ++y.
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[96];
  const long long s = ms / 1000;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(y),
                static_cast<int>(m), static_cast<int>(d), static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  std::string out = buf;
  // A whole second is written without a fraction; half a second adds ".500".
  if (ms % 1000) {
    std::snprintf(buf, sizeof buf, ".%03lld", ms % 1000);
    out += buf;
  }
  return out;
}

// Must be kept in step with jetCell, since asKind checks the cells of an ordinary table against
// this type. Booleans are INTEGER because jetCell makes them -1 and 0.
std::string jetColumnType(const jet::JetColumn& c) {
  switch (c.type) {
    case JetType::Boolean:
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
      return "INTEGER";
    case JetType::Currency:
    case JetType::Single:
    case JetType::Double:
      return "REAL";
    case JetType::Numeric:
      // Where the scale is not 0, jetCell still gives a whole number for a value whose text has no
      // point, and asKind then makes it a real.
      return c.scale == 0 ? "INTEGER" : "REAL";
    case JetType::Binary:
      return "BLOB";
    // Dates and GUIDs end up here, as jetCell turns them into text.
    default:
      return "TEXT";
  }
}

Result<Cell> jetCell(const jet::JetValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return Cell();
  // Jet's own True is -1, not 1.
  if (const auto* b = std::get_if<bool>(&v)) return Cell(std::int64_t{*b ? -1 : 0});
  if (const auto* i = std::get_if<std::int64_t>(&v)) return Cell(*i);
  if (const auto* f = std::get_if<float>(&v)) {
    // SQLite stores a NaN as NULL, so letting one through would lose it unnoticed.
    if (std::isnan(*f)) return Error::of("a Single that is not a number cannot be stored");
    return Cell(static_cast<double>(*f));
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isnan(*d)) return Error::of("a Double that is not a number cannot be stored");
    return Cell(*d);
  }
  if (const auto* c = std::get_if<jet::Currency>(&v)) {
    // By way of the exact decimal text and not a division by 10000, so that readReal judges the
    // amount and an error can show it.
    const std::string text = fourDecimals(c->tenThousandths);
    auto real = readReal(text);
    if (!real) return Error::of("the Currency " + text + ": " + real.error().message);
    return Cell(*real);
  }
  // The upper bound is one day past the last, so that 9999-12-31 keeps its hours: 2958465.5 is
  // noon of that day. As a negated range the test refuses NaN too, for which both comparisons are
  // false.
  if (const auto* t = std::get_if<jet::DateTime>(&v)) {
    // Jet's own range: the years 100 to 9999.
    if (!(t->days >= kFirstJetDay && t->days < kLastJetDay + 1))
      return Error::of("the DateTime " + realText(t->days) +
                       " lies outside the years 100 to 9999 that Jet keeps");
    return Cell(isoDateTime(t->days));
  }
  if (const auto* s = std::get_if<std::string>(&v)) return Cell(*s);
  if (const auto* n = std::get_if<jet::Decimal>(&v)) {
    // The value's text decides here, not the column's scale: "12" is read as a whole number,
    // "12.5" as a real.
    if (n->text.find('.') == std::string::npos) {
      auto whole = readWhole(n->text);
      if (!whole) return Error::of("the Numeric " + n->text + ": " + whole.error().message);
      return Cell(*whole);
    }
    auto real = readReal(n->text);
    if (!real) return Error::of("the Numeric " + n->text + ": " + real.error().message);
    return Cell(*real);
  }
  if (const auto* g = std::get_if<jet::Guid>(&v)) return Cell(g->text);
  // The last alternative, taken without a test. A type added to JetValue without a branch above
  // would end here in std::bad_variant_access.
  return Cell(SqliteFile::Blob{std::get<jet::Bytes>(v).bytes});
}

Result<std::vector<MappedTable>> mapJet(const std::string& jetPath, const JetSelection& selection) {
  auto jet = MORVANTIS_TRY(jet::JetFile::open(jetPath));
  const auto plans = MORVANTIS_TRY(plan(*jet, selection));
  std::vector<MappedTable> out;
  for (const auto& p : plans) {
    const auto table = MORVANTIS_TRY(jet->read(p.source));
    // The reference is good for this round of the loop; the next emplace_back may move the
    // elements.
    MappedTable& m = out.emplace_back();
    m.source = table.name;
    m.target = p.target;
    m.preset = p.preset;
    m.columns = targetColumns(table, p.preset);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      // The key counts from 1 in the order the rows are read, so it matches the row number an
      // error gives.
      std::vector<Cell> cells = {Cell(static_cast<std::int64_t>(r + 1))};
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        auto cell = jetCell(table.rows[r][c]);
        // An error from jetCell is kept as it is, and asKind gets the values that did convert.
        if (cell) cell = asKind(std::move(*cell), m.columns[c + 1].type);
        if (!cell)
          return Error::in(jetPath, "table " + table.name + ", row " + std::to_string(r + 1) +
                                        ", column " + table.columns[c].name + ": " +
                                        cell.error().message + "; nothing copied");
        cells.push_back(std::move(*cell));
      }
      m.rows.push_back(std::move(cells));
    }
  }
  return out;
}

Result<std::vector<CopiedTable>> copyJet(const std::string& jetPath, const std::string& sqlitePath,
                                         const JetSelection& selection) {
  // Every value is mapped before the target is touched.
  const auto tables = MORVANTIS_TRY(mapJet(jetPath, selection));

  struct stat st {};
  // Remembered for the end, because a file that was there before must not be removed after a
  // failure.
  const bool made = ::stat(sqlitePath.c_str(), &st) != 0;
  auto opened = made ? SqliteFile::create(sqlitePath) : SqliteFile::open(sqlitePath);
  if (!opened) return std::move(opened).error();
  auto& file = **opened;
  std::vector<CopiedTable> copied;
  // Set when a table name is taken, which lets the lambda go on to its rollback. A failing call on
  // the file leaves the lambda at once and arrives in `stored` instead.
  std::optional<Error> error;
  auto stored = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file.begin());
    const auto existing = MORVANTIS_TRY(file.tables());
    for (std::size_t t = 0; t < tables.size() && !error; ++t) {
      // SQLite takes names that differ in case alone for the same table.
      for (const auto& e : existing)
        if (equalsIgnoringAsciiCase(e, tables[t].target))
          error = Error::in(sqlitePath, "already has a table " + e + "; nothing copied");
      if (error) break;
      MORVANTIS_TRY_VOID(file.createTable(tables[t].target, tables[t].columns));
      std::vector<std::string> names;
      for (const auto& c : tables[t].columns) names.push_back(c.name);
      for (const auto& r : tables[t].rows)
        MORVANTIS_TRY(file.insertCells(tables[t].target, names, r));
      copied.push_back(
          {tables[t].source, tables[t].target, static_cast<int>(tables[t].rows.size())});
    }
    // After a rollback that worked, `stored` is a success although nothing was copied, so `error`
    // has to be looked at as well.
    return error ? file.rollback() : file.commit();
  }();
  if (!stored) error = Error::of(stored.error().message + "; nothing copied");
  // Closes the file before it may be removed; `file` must not be used from here on.
  opened->reset();
  if (error) {
    if (made) std::remove(sqlitePath.c_str());
    return *error;
  }
  return copied;
}

// The overload above does its own mapping; for the plant it is done here, so that unreadable data
// is reported before a connection is made.
Result<std::vector<CopiedTable>> copyJet(const std::string& jetPath, const DatabaseChoice& target,
                                         const JetSelection& selection) {
  if (!target.plant()) return copyJet(jetPath, target.target, selection);
  const auto tables = MORVANTIS_TRY(mapJet(jetPath, selection));
  return copyIntoPlant(tables, target.target);
}

Result<std::vector<CopiedTable>> copyIntoPlant(const std::vector<MappedTable>& tables,
                                               const std::string& conninfo) {
  auto c = MORVANTIS_TRY(connectPlant(conninfo));
  const std::string plant =
      "PostgreSQL server " + c->server() + ", database '" + c->database() + "'";
  auto refused = [&](const std::string& why) {
    return Error::of(plant + ": " + why + "; nothing copied");
  };
  // What the plant's tables cannot hold is refused before anything is written.
  std::vector<std::vector<std::vector<Value>>> params(tables.size());
  // params[t][r] holds the parameters of row r of table t in the order of the INSERT's marks. The
  // tables are all converted before the transaction begins, so a bad value in the last one has
  // written nothing.
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const MappedTable& m = tables[t];
    // From 1, since the key's name is not one of the panel's and the key is not sent for presets.
    for (std::size_t col = 1; m.preset && col < m.columns.size(); ++col)
      if (!presetColumn(m.columns[col].name))
        return refused("its preset_defs has no column " + m.columns[col].name + " (of table " +
                       m.source + "); sqlite:PATH keeps every column");
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
      auto& row = params[t].emplace_back();
      // The plant numbers preset_defs itself, in the order the rows come.
      for (std::size_t col = m.preset ? 1 : 0; col < m.columns.size(); ++col) {
        auto v = plantValue(m.rows[r][col], m.preset && m.columns[col].type == "INTEGER");
        if (!v)
          return refused("table " + m.source + ", row " + std::to_string(r + 1) + ", column " +
                         m.columns[col].name + ": " + v.error().message);
        row.push_back(std::move(*v));
      }
    }
  }
  // PostgreSQL's CREATE TABLE belongs to the transaction, so a failure in a later table also takes
  // back the tables made before it.
  auto done = [&]() -> Result<std::vector<CopiedTable>> {
    MORVANTIS_TRY_VOID(c->begin());
    std::vector<std::string> existing;
    for (const auto& r :
         MORVANTIS_TRY(c->query("SELECT table_name::text FROM information_schema.tables WHERE "
                                "table_schema = current_schema()"))
             .rows)
      existing.push_back(r[0].toString());
    std::vector<CopiedTable> copied;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const MappedTable& m = tables[t];
      std::string insert;
      if (m.preset) {
        // Asked before this table's inserts, or the copy's own rows would count as already there.
        MORVANTIS_TRY_VOID(presetsNotThere(*c, m, plant));
        insert = "INSERT INTO preset_defs (";
        std::string marks;
        for (std::size_t col = 1; col < m.columns.size(); ++col) {
          // quoteIdent keeps the case, while PostgreSQL folds names written without quotes to
          // lower case, so Min has to be asked for as min.
          std::string name = m.columns[col].name;
          for (char& ch : name)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
          insert += (col > 1 ? ", " : "") + PgConnection::quoteIdent(name);
          // Column 1 is $1 here because the parameters of a preset row leave the key out. In an
          // ordinary table the key is sent, so there column 0 is $1.
          marks += (col > 1 ? ", $" : "$") + std::to_string(col);
        }
        insert += ") VALUES (" + marks + ")";
      } else {
        // Quoted names that differ in case, such as Log and LOG, would be two tables to
        // PostgreSQL; the copy refuses the second, as it does for an SQLite target.
        for (const auto& e : existing)
          if (equalsIgnoringAsciiCase(e, m.target))
            return Error::of(plant + ": already has a table " + e);
        std::string create = "CREATE TABLE " + PgConnection::quoteIdent(m.target) + " (";
        insert = "INSERT INTO " + PgConnection::quoteIdent(m.target) + " (";
        std::string marks;
        for (std::size_t col = 0; col < m.columns.size(); ++col) {
          const auto& column = m.columns[col];
          const std::string name = PgConnection::quoteIdent(column.name);
          create += (col ? ", " : "") + name + " " + plantType(column.type) +
                    (column.rowKey ? " PRIMARY KEY" : "");
          insert += (col ? ", " : "") + name;
          marks += (col ? ", $" : "$") + std::to_string(col + 1);
        }
        MORVANTIS_TRY_VOID(c->execute(create + ")"));
        insert += ") VALUES (" + marks + ")";
        // Lets the test above also catch a later table of this same copy.
        existing.push_back(m.target);
      }
      for (const auto& row : params[t]) MORVANTIS_TRY(c->command(insert, row));
      copied.push_back({m.source, m.target, static_cast<int>(m.rows.size())});
    }
    MORVANTIS_TRY_VOID(c->commit());
    return copied;
  }();
  // The result of the rollback is dropped, so that what gets reported is the reason the copy
  // failed.
  if (done) return done;
  (void)c->rollback();
  // Messages that begin with `plant`, such as those of presetsNotThere, would name the server
  // twice if they went through refused; they get the closing words alone.
  const std::string& why = done.error().message;
  // The server's failures name it already.
  return why.rfind(plant, 0) == 0 ? Error::of(why + "; nothing copied") : refused(why);
}

}  // namespace morvantis::presets
