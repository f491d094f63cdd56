/*
 * Reads the PRESET_DEFS table into typed rows for the rule checks. The columns are verified first,
 * then each cell is converted by its stored type; a cell of another type becomes an empty optional
 * instead of an error, which leaves the judgement to the caller.
 */
#include "files/check/preset_rows.h"

#include "platform/value.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// The columns the panel reads, as it spells them.
constexpr const char* kPanelColumns[] = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};

// Integers and reals both count as numbers; a text such as "5" does not and gives none.
std::optional<double> number(const SqliteFile::Cell& c) {
  if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&c)) return *d;
  return std::nullopt;
}

std::optional<std::string> text(const SqliteFile::Cell& c) {
  if (const auto* t = std::get_if<std::string>(&c)) return *t;
  return std::nullopt;
}

}  // namespace

std::string PresetRow::described() const {
  return "PRESET_DEFS row " + std::to_string(rowid) + " (" + machine.value_or("(not a text)") +
         ", " + variable.value_or("(not a text)") + ")";
}

Result<std::vector<PresetRow>> readPresetRows(SqliteFile& file) {
  const auto columns = MORVANTIS_TRY(file.columns("PRESET_DEFS"));
  std::string missing;
  // Goes through all the columns before failing, so one error names every missing one.
  // offset_or_bitno is required here although the rows below do not carry it.
  for (const char* need : kPanelColumns) {
    bool found = false;
    for (const auto& c : columns) found = found || equalsIgnoringAsciiCase(c.name, need);
    if (!found) missing += std::string(missing.empty() ? "" : ", ") + need;
  }
  if (!missing.empty())
    return Error::of("PRESET_DEFS lacks the columns the panel reads: " + missing);
  // The order of these names fixes the indexes c[0] to c[6] used below; change both together.
  const auto rows = MORVANTIS_TRY(file.cellRows(
      "PRESET_DEFS", {"machine_type", "var_name", "abs_min", "abs_max", "Min", "Max", "Pass"}));
  std::vector<PresetRow> out;
  for (const auto& row : rows) {
    const auto& c = row.cells;
    PresetRow r;
    r.rowid = row.rowid;
    r.machine = text(c[0]);
    r.variable = text(c[1]);
    r.limits = {number(c[2]), number(c[3]), number(c[4]), number(c[5]), std::nullopt};
    // Only a cell stored as an integer sets the pass level; a real such as 3.0 leaves it empty.
    if (const auto* p = std::get_if<std::int64_t>(&c[6])) r.limits.pass = *p;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace morvantis
