#include "tools/presets/jet_copy.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/value.h"
#include "tools/presets/numbers.h"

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
constexpr PresetColumn kPresetColumns[] = {
    {"machine_type", "TEXT"}, {"var_name", "TEXT"}, {"offset_or_bitno", "INTEGER"},
    {"abs_min", "REAL"},      {"abs_max", "REAL"},  {"Min", "REAL"},
    {"Max", "REAL"},          {"Pass", "INTEGER"},
};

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
  std::snprintf(frac, sizeof frac, "%04u", static_cast<unsigned>(m % 10000));
  return (negative ? "-" : "") + std::to_string(m / 10000) + "." + frac;
}

// A Cell as the target column's kind wants it, or why it cannot be.
Result<Cell> asKind(Cell c, const std::string& type) {
  if (std::holds_alternative<std::monostate>(c)) return c;
  if (type == "INTEGER") {
    if (std::holds_alternative<std::int64_t>(c)) return c;
    if (const auto* d = std::get_if<double>(&c)) {
      const std::string text = realText(*d);
      if (auto whole = readWhole(text)) return Cell(*whole);
      return Error::of("expected a whole number, found " + text);
    }
    return Error::of("expected a whole number");
  }
  if (type == "REAL") {
    if (std::holds_alternative<double>(c)) return c;
    if (const auto* i = std::get_if<std::int64_t>(&c)) {
      auto real = readReal(wholeText(*i));
      if (!real) return Error(real.error());
      return Cell(*real);
    }
    return Error::of("expected a number");
  }
  if (type == "TEXT" && !std::holds_alternative<std::string>(c))
    return Error::of("expected a text");
  return c;
}

struct Plan {
  std::string source, target;
  bool preset = false;
};

Result<std::vector<Plan>> plan(const jet::JetFile& jet, const JetSelection& s) {
  if (!s.as.empty() && s.table.empty()) return Error::of("--as names the copy of a --table");
  if (s.all && !s.table.empty()) return Error::of("--all and --table exclude each other");
  const auto tables = MORVANTIS_TRY(jet.userTables());
  std::vector<Plan> out;
  auto add = [&](const std::string& source, const std::string& target) {
    out.push_back({source, target, equalsIgnoringAsciiCase(target, kPresetTable)});
    if (out.back().preset) out.back().target = kPresetTable;
  };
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
  for (const char* candidate : {"id", "row_id", "jet_row"}) {
    bool taken = false;
    for (const auto& c : t.columns) taken = taken || equalsIgnoringAsciiCase(c.name, candidate);
    if (!taken) {
      key = candidate;
      break;
    }
  }
  cols.push_back({key, "INTEGER", true});
  for (const auto& c : t.columns) {
    const PresetColumn* p = preset ? presetColumn(c.name) : nullptr;
    cols.push_back(p ? SqliteFile::Column{p->name, p->type, false}
                     : SqliteFile::Column{c.name, jetColumnType(c), false});
  }
  return cols;
}

}  // namespace

std::string isoDateTime(double days) {
  // Whole days from 1899-12-30 with the time of day as the fraction's
  // magnitude, also before that day (-1.25 is 1899-12-29 06:00).
  long long day = static_cast<long long>(std::trunc(days));
  long long ms = std::llround(std::fabs(days - static_cast<double>(day)) * 86400000.0);
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    ++day;
  }
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[96];
  const long long s = ms / 1000;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(y),
                static_cast<int>(m), static_cast<int>(d), static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  std::string out = buf;
  if (ms % 1000) {
    std::snprintf(buf, sizeof buf, ".%03lld", ms % 1000);
    out += buf;
  }
  return out;
}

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
      return c.scale == 0 ? "INTEGER" : "REAL";
    case JetType::Binary:
      return "BLOB";
    default:
      return "TEXT";
  }
}

Result<Cell> jetCell(const jet::JetValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return Cell();
  if (const auto* b = std::get_if<bool>(&v)) return Cell(std::int64_t{*b ? -1 : 0});
  if (const auto* i = std::get_if<std::int64_t>(&v)) return Cell(*i);
  if (const auto* f = std::get_if<float>(&v)) {
    if (std::isnan(*f)) return Error::of("a Single that is not a number cannot be stored");
    return Cell(static_cast<double>(*f));
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isnan(*d)) return Error::of("a Double that is not a number cannot be stored");
    return Cell(*d);
  }
  if (const auto* c = std::get_if<jet::Currency>(&v)) {
    const std::string text = fourDecimals(c->tenThousandths);
    auto real = readReal(text);
    if (!real) return Error::of("the Currency " + text + ": " + real.error().message);
    return Cell(*real);
  }
  if (const auto* t = std::get_if<jet::DateTime>(&v)) {
    // Jet's own range: the years 100 to 9999.
    if (!(t->days >= kFirstJetDay && t->days < kLastJetDay + 1))
      return Error::of("the DateTime " + realText(t->days) +
                       " lies outside the years 100 to 9999 that Jet keeps");
    return Cell(isoDateTime(t->days));
  }
  if (const auto* s = std::get_if<std::string>(&v)) return Cell(*s);
  if (const auto* n = std::get_if<jet::Decimal>(&v)) {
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
  return Cell(SqliteFile::Blob{std::get<jet::Bytes>(v).bytes});
}

Result<std::vector<CopiedTable>> copyJet(const std::string& jetPath, const std::string& sqlitePath,
                                         const JetSelection& selection) {
  auto jet = MORVANTIS_TRY(jet::JetFile::open(jetPath));
  const auto plans = MORVANTIS_TRY(plan(*jet, selection));
  std::vector<jet::JetTable> tables;
  for (const auto& p : plans) tables.push_back(MORVANTIS_TRY(jet->read(p.source)));

  // Every value is mapped before the target is touched.
  std::vector<std::vector<SqliteFile::Column>> columns;
  std::vector<std::vector<std::vector<Cell>>> rows;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const auto& table = tables[t];
    columns.push_back(targetColumns(table, plans[t].preset));
    auto& out = rows.emplace_back();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      std::vector<Cell> cells = {Cell(static_cast<std::int64_t>(r + 1))};
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        auto cell = jetCell(table.rows[r][c]);
        if (cell) cell = asKind(std::move(*cell), columns[t][c + 1].type);
        if (!cell)
          return Error::in(jetPath, "table " + table.name + ", row " + std::to_string(r + 1) +
                                        ", column " + table.columns[c].name + ": " +
                                        cell.error().message + "; nothing copied");
        cells.push_back(std::move(*cell));
      }
      out.push_back(std::move(cells));
    }
  }

  struct stat st {};
  const bool made = ::stat(sqlitePath.c_str(), &st) != 0;
  auto opened = made ? SqliteFile::create(sqlitePath) : SqliteFile::open(sqlitePath);
  if (!opened) return std::move(opened).error();
  auto& file = **opened;
  std::vector<CopiedTable> copied;
  std::optional<Error> error;
  try {
    file.begin();
    const auto existing = file.tables();
    for (std::size_t t = 0; t < tables.size() && !error; ++t) {
      for (const auto& e : existing)
        if (equalsIgnoringAsciiCase(e, plans[t].target))
          error = Error::in(sqlitePath, "already has a table " + e + "; nothing copied");
      if (error) break;
      file.createTable(plans[t].target, columns[t]);
      std::vector<std::string> names;
      for (const auto& c : columns[t]) names.push_back(c.name);
      for (const auto& r : rows[t]) file.insertCells(plans[t].target, names, r);
      copied.push_back({tables[t].name, plans[t].target, static_cast<int>(rows[t].size())});
    }
    if (error)
      file.rollback();
    else
      file.commit();
  } catch (const Failure& f) {
    error = Error::of(f.description + "; nothing copied");
  }
  opened->reset();
  if (error) {
    if (made) std::remove(sqlitePath.c_str());
    return *error;
  }
  return copied;
}

}  // namespace morvantis::presets
