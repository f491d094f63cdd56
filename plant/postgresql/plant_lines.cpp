/*
 * Replaces one line's machine types and station logins in a single transaction: it checks the
 * schema version, deletes the line's rows from plant_lines and station_lines, then inserts the
 * given lists. A failure on the way leaves the old line in force. The row-level policy on
 * preset_defs joins both tables, so the new rows decide which presets a login may update.
 */
#include "plant/postgresql/plant_lines.h"

#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"

namespace morvantis {

namespace {

constexpr int kLinesSince = 4;

}  // namespace

Result<void> setPlantLine(PgConnection& db, const std::string& line,
                          const std::vector<std::string>& machines,
                          const std::vector<std::string>& logins) {
  if (line.empty()) return Error::of("the line's name is empty");
  const int version = MORVANTIS_TRY(plantSchemaVersion(db));
  if (version < kLinesSince)
    return Error::of("PostgreSQL server " + db.server() + ", database '" + db.database() +
                     "' holds schema version " + std::to_string(version) +
                     ", which has no lines; run morvantis-presets --db URL init");
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(db.begin());
    MORVANTIS_TRY(db.command("DELETE FROM plant_lines WHERE line = $1", {Value(line)}));
    MORVANTIS_TRY(db.command("DELETE FROM station_lines WHERE line = $1", {Value(line)}));
    for (const auto& m : machines)
      MORVANTIS_TRY(db.command(
          "INSERT INTO plant_lines (line, machine_type) VALUES ($1, $2) ON CONFLICT DO NOTHING",
          {Value(line), Value(m)}));
    for (const auto& l : logins) {
      // station_lines has no foreign key to the server's roles, so a misspelt login would be
      // stored and match no session; it is refused instead.
      if (MORVANTIS_TRY(db.query("SELECT 1 FROM pg_roles WHERE rolname = $1", {Value(l)}))
              .rows.empty()) {
        MORVANTIS_TRY_VOID(db.rollback());
        return Error::of("PostgreSQL server " + db.server() + " has no login '" + l +
                         "'; the line was not changed");
      }
      MORVANTIS_TRY(db.command(
          "INSERT INTO station_lines (login, line) VALUES ($1, $2) ON CONFLICT DO NOTHING",
          {Value(l), Value(line)}));
    }
    return db.commit();
  }();
  // Has nothing left to end after the rollback above.
  if (!done) (void)db.rollback();
  return done;
}

}  // namespace morvantis
