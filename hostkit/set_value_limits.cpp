/*
 * Scans the PRESET_DEFS rows once and fills six slots, one for each set value of the machine asked
 * for. A database Failure is caught here and handed on as an error Result.
 */
#include "hostkit/set_value_limits.h"

#include "panel/names.h"
#include "platform/database.h"
#include "platform/failure.h"

namespace morvantis {

namespace {

// Null, empty and text cells give no number, so a missing limit stays unset instead of becoming 0.
std::optional<double> number(const Value& v) {
  if (v.isNull() || v.isEmpty() || !v.isNumeric()) return std::nullopt;
  return v.toDouble();
}

// The fraction is cut, not rounded: 2.9 gives 2.
std::optional<int> whole(const Value& v) {
  std::optional<double> n = number(v);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

Result<std::array<SetValueLimits, 6>> readSetValueLimits(DatabaseEngine& engine,
                                                         const std::string& path,
                                                         const std::string& name,
                                                         const std::string& designation) {
  std::array<SetValueLimits, 6> limits{};
  try {
    std::unique_ptr<Database> db = engine.OpenDatabase(engine.opensFiles() ? path : name);
    std::unique_ptr<Recordset> rs = db->OpenRecordset("SELECT PRESET_DEFS.* FROM PRESET_DEFS");
    for (; !rs->EOF_(); rs->MoveNext()) {
      const Value machine = rs->field("machine_type");
      if (machine.isNull() || machine.toString() != designation) continue;
      const Value var = rs->field("var_name");
      // A null offset passes as 0; one that is not numeric compares unequal to 0.0 and drops the
      // row.
      const Value offset = rs->field("offset_or_bitno");
      // The panel's rows: the name in any case, offset 0; the last one wins.
      if (var.isNull() || (!offset.isNull() && number(offset) != 0.0)) continue;
      // Set value k goes to index k - 1. A later matching row replaces all three values, also with
      // unset ones.
      for (int k = 1; k <= 6; ++k)
        if (equalsIgnoringAsciiCase(var.toString(), names::sollwert(designation, k)))
          limits[static_cast<std::size_t>(k - 1)] = {
              number(rs->field("Min")), number(rs->field("Max")), whole(rs->field("Pass"))};
    }
    // The recordset goes before the database it was opened from is closed.
    rs.reset();
    db->Close();
  } catch (const Failure& f) {
    return Error::in(name, "the set values' limits cannot be read: " + f.description);
  }
  return limits;
}

}  // namespace morvantis
