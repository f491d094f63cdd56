#include "plant/postgresql/plant_schema.h"

#include <iterator>

#include "plant/postgresql/pg_connection.h"
#include "platform/failure.h"
#include "platform/guarded.h"

namespace morvantis {

namespace {

// Version 1. Names are lower case, as PostgreSQL folds them; the panel's
// columns are found without regard to case.
constexpr const char* kVersion1 = R"SQL(
CREATE TABLE morvantis_schema (
  version INTEGER NOT NULL,
  made TIMESTAMPTZ NOT NULL DEFAULT now());

CREATE TABLE preset_defs (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  machine_type TEXT, var_name TEXT, offset_or_bitno INTEGER,
  abs_min DOUBLE PRECISION, abs_max DOUBLE PRECISION,
  min DOUBLE PRECISION, max DOUBLE PRECISION, pass INTEGER,
  version BIGINT NOT NULL DEFAULT 1);
CREATE INDEX preset_defs_machine ON preset_defs (machine_type);

-- Every change of a row, by any program, makes it a new version, so that a
-- station never writes over what it has not seen.
CREATE FUNCTION morvantis_next_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.version := OLD.version + 1;
  RETURN NEW;
END $$;
CREATE TRIGGER preset_defs_version BEFORE UPDATE ON preset_defs
  FOR EACH ROW EXECUTE FUNCTION morvantis_next_version();

-- The audit trail of every station; a row is identified by its station and
-- the station's own sequence number, so sending it twice stores it once.
CREATE TABLE journal (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  station TEXT NOT NULL,
  station_seq BIGINT NOT NULL,
  time TEXT NOT NULL,
  machine TEXT, variable TEXT, value TEXT, password_level TEXT, result TEXT,
  action TEXT, local_station TEXT, "user" TEXT, field TEXT, old_value TEXT, hash TEXT,
  received TIMESTAMPTZ NOT NULL DEFAULT now(),
  UNIQUE (station, station_seq));

CREATE FUNCTION morvantis_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'the journal is append-only: % refused', TG_OP;
END $$;
CREATE TRIGGER journal_append_only BEFORE UPDATE OR DELETE ON journal
  FOR EACH ROW EXECUTE FUNCTION morvantis_append_only();
CREATE TRIGGER journal_no_truncate BEFORE TRUNCATE ON journal
  FOR EACH STATEMENT EXECUTE FUNCTION morvantis_append_only();

-- What a station's login may do: read and change presets, add to the
-- journal, never change or remove a journal row.
GRANT SELECT ON morvantis_schema TO morvantis_station;
GRANT SELECT, UPDATE (machine_type, var_name, offset_or_bitno, abs_min, abs_max, min, max, pass)
  ON preset_defs TO morvantis_station;
GRANT SELECT, INSERT ON journal TO morvantis_station;
)SQL";

// Version 2: the operators who may sign in, shared by every station. Only
// Argon2 hash strings are stored. A station reads them and records what a
// sign-in changes (failures, the last sign-in, a hash made anew with newer
// limits); adding users, levels and an administrator's lock are the
// administrator's.
constexpr const char* kVersion2 = R"SQL(
CREATE TABLE users (
  name TEXT PRIMARY KEY CHECK (length(name) BETWEEN 1 AND 64),
  level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 5),
  hash TEXT NOT NULL CHECK (hash ~ '^\$argon2(id|i)\$'),
  locked BOOLEAN NOT NULL DEFAULT false,
  failed_attempts INTEGER NOT NULL DEFAULT 0 CHECK (failed_attempts >= 0),
  last_sign_in TEXT NOT NULL DEFAULT '');
GRANT SELECT, UPDATE (failed_attempts, last_sign_in, hash) ON users TO morvantis_station;
)SQL";

// Version 3: the lock-out after too many failed sign-ins, kept with the user
// so that a name locked out at one station is locked out at every station.
// Stations count failures and lift a lock-out by a good sign-in, so they may
// update these columns as well.
constexpr const char* kVersion3 = R"SQL(
ALTER TABLE users
  ADD COLUMN lockout_failures INTEGER NOT NULL DEFAULT 0 CHECK (lockout_failures >= 0),
  ADD COLUMN locked_until BIGINT NOT NULL DEFAULT 0;
GRANT UPDATE (lockout_failures, locked_until) ON users TO morvantis_station;
)SQL";

// The steps from one version to the next, the first from an empty database.
constexpr const char* kSteps[] = {kVersion1, kVersion2, kVersion3};
static_assert(std::size(kSteps) == kPlantSchemaVersion);

// Roles belong to the whole server, so another database being set up at the
// same moment may make it first; and a database restored onto another
// server may find it missing.
constexpr const char* kStationRole = R"SQL(
DO $$
BEGIN
  CREATE ROLE morvantis_station NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;
END $$;
)SQL";

}  // namespace

Result<int> plantSchemaVersion(PgConnection& db) {
  return guarded([&]() -> Result<int> {
    auto found = db.query("SELECT to_regclass('morvantis_schema') IS NOT NULL");
    if (found.rows.empty() || !found.rows[0][0].toBool()) return 0;
    auto v = db.query("SELECT max(version) FROM morvantis_schema");
    if (v.rows.empty() || v.rows[0][0].isNull()) return 0;
    return v.rows[0][0].toInt32();
  });
}

Result<void> initPlantSchema(PgConnection& db, int upTo) {
  if (upTo < 1 || upTo > kPlantSchemaVersion)
    return Error::of("there is no plant schema version " + std::to_string(upTo));
  auto done = guarded([&]() -> Result<void> {
    db.begin();
    // One initialiser at a time: a second waits and then finds the schema.
    db.execute("SELECT pg_advisory_xact_lock(7357001)");
    auto version = plantSchemaVersion(db);
    if (!version) {
      db.rollback();
      return std::move(version).error();
    }
    if (*version > kPlantSchemaVersion) {
      db.rollback();
      return Error::of("PostgreSQL server " + db.server() + ", database '" + db.database() +
                       "' holds schema version " + std::to_string(*version) +
                       ", newer than this program's " + std::to_string(kPlantSchemaVersion) +
                       "; it is left as it is");
    }
    if (*version >= upTo) {
      db.rollback();
      return {};
    }
    db.execute(kStationRole);
    // Each step keeps what the tables hold; all of them commit or none.
    for (int v = *version; v < upTo; ++v) {
      db.execute(kSteps[v]);
      db.command("INSERT INTO morvantis_schema (version) VALUES ($1)", {Value::whole(v + 1)});
    }
    db.commit();
    return {};
  });
  if (!done) (void)guarded([&] { db.rollback(); });
  return done;
}

}  // namespace morvantis
