/*
 * Builds the plant database's schema in numbered steps and tells which version a database holds.
 * initPlantSchema() takes an advisory lock, reads the version with plantSchemaVersion(), runs the
 * steps of kSteps still due and records each in morvantis_schema, all in one transaction. The SQL
 * itself carries the rules between stations: the rights of the role morvantis_station, a row-level
 * policy on preset_defs, triggers that number preset versions and check the journal's hash chain,
 * and functions running as the schema's owner, through which stations record sign-ins and trend
 * samples.
 */
#include "plant/postgresql/plant_schema.h"

#include <iterator>

#include "plant/postgresql/pg_connection.h"
#include "platform/failure.h"
#include "station/users/lock_out_sql.h"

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

// Version 4: a station's login changes only what it must, and only through
// checks the server makes. The functions run as the schema's owner with a
// fixed search path (set below), so that no object a station might make is
// found before the plant's own.
constexpr const char* kVersion4 = R"SQL(
-- Users: read, never written directly. The proof of a secret (the SHA-256 of
-- a key only that secret derives, with proof_salt) is not readable either.
REVOKE UPDATE ON users FROM morvantis_station;
REVOKE UPDATE (failed_attempts, last_sign_in, hash, lockout_failures, locked_until)
  ON users FROM morvantis_station;
ALTER TABLE users
  ADD COLUMN proof_salt TEXT CHECK (proof_salt ~ '^[0-9a-f]{32}$'),
  ADD COLUMN proof TEXT CHECK (proof ~ '^[0-9a-f]{64}$');
REVOKE SELECT ON users FROM morvantis_station;
GRANT SELECT (name, level, hash, locked, failed_attempts, last_sign_in, lockout_failures,
              locked_until, proof_salt) ON users TO morvantis_station;

-- A failed sign-in, counted before the secret is checked: up only. A
-- station's clock may set a lock-out's end later, never earlier: a lock-out
-- has ended only when the server's clock says so as well.
CREATE FUNCTION morvantis_count_failure(p_name TEXT, p_now BIGINT, p_max INTEGER, p_lock_for BIGINT)
RETURNS TABLE (name TEXT, level INTEGER, hash TEXT, locked BOOLEAN, failed_attempts INTEGER,
               last_sign_in TEXT, lockout_failures INTEGER, locked_until BIGINT)
LANGUAGE plpgsql SECURITY DEFINER AS $f$
DECLARE
  server_now BIGINT := (extract(epoch FROM clock_timestamp()) * 1000)::BIGINT;
BEGIN
  RETURN QUERY EXECUTE $q$)SQL";
// The rule of a failure, the same statement as on the station's own file.
constexpr const char* kVersion4b = R"SQL($q$
  USING p_name, p_now, greatest(p_max, 1), greatest(p_lock_for, 0), least(p_now, server_now);
END $f$;

-- A good sign-in: the counts cleared and the time stamped, only for the hash
-- the station checked the secret against, which must still be the user's,
-- and never for a user the administrator locked.
CREATE FUNCTION morvantis_signed_in(p_name TEXT, p_hash TEXT, p_stamp TEXT) RETURNS BOOLEAN
LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
  UPDATE users SET failed_attempts = 0, lockout_failures = 0, locked_until = 0,
                   last_sign_in = p_stamp
   WHERE name = p_name AND hash = p_hash AND NOT locked;
  RETURN FOUND;
END $f$;

-- A hash made anew with newer limits, only with the key that proves the
-- secret (its SHA-256 is the stored proof) and only over the hash checked.
CREATE FUNCTION morvantis_rehash(p_name TEXT, p_old TEXT, p_key TEXT, p_new TEXT) RETURNS BOOLEAN
LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
  IF p_key !~ '^[0-9a-f]{64}$' OR p_new !~ '^\$argon2id\$' THEN
    RETURN false;
  END IF;
  UPDATE users SET hash = p_new
   WHERE name = p_name AND hash = p_old AND NOT locked AND proof IS NOT NULL
     AND proof = encode(sha256(convert_to(p_key, 'UTF8')), 'hex');
  RETURN FOUND;
END $f$;

REVOKE ALL ON FUNCTION morvantis_count_failure(TEXT, BIGINT, INTEGER, BIGINT) FROM PUBLIC;
REVOKE ALL ON FUNCTION morvantis_signed_in(TEXT, TEXT, TEXT) FROM PUBLIC;
REVOKE ALL ON FUNCTION morvantis_rehash(TEXT, TEXT, TEXT, TEXT) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION morvantis_count_failure(TEXT, BIGINT, INTEGER, BIGINT),
  morvantis_signed_in(TEXT, TEXT, TEXT), morvantis_rehash(TEXT, TEXT, TEXT, TEXT)
  TO morvantis_station;

-- Presets: a station changes the limits of its own line's machines only,
-- never which machine or variable a row is of. The lines are the
-- administrator's (morvantis-presets --db URL line ...).
CREATE TABLE plant_lines (
  line TEXT NOT NULL, machine_type TEXT NOT NULL, PRIMARY KEY (line, machine_type));
CREATE TABLE station_lines (
  login TEXT NOT NULL, line TEXT NOT NULL, PRIMARY KEY (login, line));
GRANT SELECT ON plant_lines, station_lines TO morvantis_station;
REVOKE UPDATE (machine_type, var_name) ON preset_defs FROM morvantis_station;
ALTER TABLE preset_defs ENABLE ROW LEVEL SECURITY;
CREATE POLICY preset_defs_read ON preset_defs FOR SELECT TO morvantis_station USING (true);
CREATE POLICY preset_defs_own_line ON preset_defs FOR UPDATE TO morvantis_station
  USING (EXISTS (SELECT 1 FROM station_lines s JOIN plant_lines p USING (line)
                  WHERE s.login = current_user AND p.machine_type = preset_defs.machine_type))
  WITH CHECK (EXISTS (SELECT 1 FROM station_lines s JOIN plant_lines p USING (line)
                       WHERE s.login = current_user AND p.machine_type = preset_defs.machine_type));

-- Journal rows: under the login's own key ("login" or "login:..."), each
-- following the last of its station and linked to it by its hash, as the
-- station chains its own file; rows from before the chain carry none, and
-- once chained a station's rows stay chained.
CREATE FUNCTION morvantis_journal_bytes(j journal) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $f$
  SELECT string_agg(octet_length(f)::TEXT || ':' || f || ';', '' ORDER BY n)
    FROM unnest(ARRAY[coalesce(j.time, ''), coalesce(j.machine, ''), coalesce(j.variable, ''),
                      coalesce(j.value, ''), coalesce(j.password_level, ''),
                      coalesce(j.result, ''), coalesce(j.action, 'write'),
                      coalesce(j.local_station, ''), coalesce(j."user", ''),
                      coalesce(j.field, ''), coalesce(j.old_value, '')])
         WITH ORDINALITY AS t(f, n)
$f$;

CREATE FUNCTION morvantis_journal_link() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE
  last_seq BIGINT;
  last_hash TEXT;
BEGIN
  IF NEW.station <> current_user AND left(NEW.station, length(current_user) + 1) <> current_user || ':' THEN
    RAISE EXCEPTION 'journal rows of station % are not for login % to add (a foreign row)',
      NEW.station, current_user USING ERRCODE = '42501';
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext(NEW.station));
  SELECT j.station_seq, j.hash INTO last_seq, last_hash FROM journal j
   WHERE j.station = NEW.station ORDER BY j.station_seq DESC LIMIT 1;
  IF NEW.station_seq IS DISTINCT FROM coalesce(last_seq, 0) + 1 THEN
    RAISE EXCEPTION 'journal row % of station % does not follow its last row % (a gap)',
      NEW.station_seq, NEW.station, coalesce(last_seq, 0) USING ERRCODE = '23514';
  END IF;
  IF coalesce(NEW.hash, '') = '' THEN
    IF coalesce(last_hash, '') <> '' THEN
      RAISE EXCEPTION 'journal row % of station % carries no hash after chained rows (a broken link)',
        NEW.station_seq, NEW.station USING ERRCODE = '23514';
    END IF;
  ELSIF NEW.hash <> encode(sha256(convert_to(coalesce(last_hash, '') || morvantis_journal_bytes(NEW),
                                             'UTF8')), 'hex') THEN
    RAISE EXCEPTION 'journal row % of station % does not link to its row before (a broken link)',
      NEW.station_seq, NEW.station USING ERRCODE = '23514';
  END IF;
  RETURN NEW;
END $f$;
CREATE TRIGGER journal_link BEFORE INSERT ON journal
  FOR EACH ROW EXECUTE FUNCTION morvantis_journal_link();

)SQL";

// Run after each step that makes functions.
constexpr const char* kFixedSearchPath = R"SQL(
-- The search path of every function the server calls for a station: this
-- schema, then the temporary one (which it never needs).
DO $d$
DECLARE f REGPROCEDURE;
BEGIN
  FOR f IN SELECT p.oid FROM pg_proc p WHERE p.pronamespace = current_schema()::REGNAMESPACE
                                         AND p.proname LIKE 'morvantis\_%' LOOP
    EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', f, current_schema());
  END LOOP;
END $d$;
)SQL";

// The station's chain version 2 (docs/journal.md): "2:" and the SHA-256 of
// the row's id, the previous row's hash and the fields; the first such row
// after older ones links to a seal over all of them. Older rows keep their
// rule; a station's rows never go back to an older one.
constexpr const char* kVersion5 = R"SQL(
CREATE FUNCTION morvantis_journal_seal(p_station TEXT) RETURNS TEXT LANGUAGE plpgsql STABLE AS $f$
DECLARE
  seal TEXT := '';
  j journal;
BEGIN
  FOR j IN SELECT * FROM journal WHERE station = p_station ORDER BY station_seq LOOP
    seal := encode(sha256(convert_to('0;' || seal || ';' || j.station_seq::TEXT || ';' ||
                                     morvantis_journal_bytes(j) ||
                                     octet_length(coalesce(j.hash, ''))::TEXT || ':' ||
                                     coalesce(j.hash, '') || ';', 'UTF8')), 'hex');
  END LOOP;
  RETURN seal;
END $f$;

CREATE OR REPLACE FUNCTION morvantis_journal_link() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE
  last_seq BIGINT;
  last_hash TEXT;
  prev TEXT;
BEGIN
  IF NEW.station <> current_user AND left(NEW.station, length(current_user) + 1) <> current_user || ':' THEN
    RAISE EXCEPTION 'journal rows of station % are not for login % to add (a foreign row)',
      NEW.station, current_user USING ERRCODE = '42501';
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext(NEW.station));
  SELECT j.station_seq, j.hash INTO last_seq, last_hash FROM journal j
   WHERE j.station = NEW.station ORDER BY j.station_seq DESC LIMIT 1;
  IF NEW.station_seq IS DISTINCT FROM coalesce(last_seq, 0) + 1 THEN
    RAISE EXCEPTION 'journal row % of station % does not follow its last row % (a gap)',
      NEW.station_seq, NEW.station, coalesce(last_seq, 0) USING ERRCODE = '23514';
  END IF;
  IF coalesce(NEW.hash, '') = '' THEN
    IF coalesce(last_hash, '') <> '' THEN
      RAISE EXCEPTION 'journal row % of station % carries no hash after chained rows (a broken link)',
        NEW.station_seq, NEW.station USING ERRCODE = '23514';
    END IF;
  ELSIF left(NEW.hash, 2) = '2:' THEN
    prev := CASE WHEN last_seq IS NULL THEN ''
                 WHEN left(coalesce(last_hash, ''), 2) = '2:' THEN last_hash
                 ELSE morvantis_journal_seal(NEW.station) END;
    IF NEW.hash <> '2:' || encode(sha256(convert_to('2;' || NEW.station_seq::TEXT || ';' ||
                                                    octet_length(prev)::TEXT || ':' || prev || ';' ||
                                                    morvantis_journal_bytes(NEW), 'UTF8')), 'hex') THEN
      RAISE EXCEPTION 'journal row % of station % does not link to its row before (a broken link)',
        NEW.station_seq, NEW.station USING ERRCODE = '23514';
    END IF;
  ELSIF left(coalesce(last_hash, ''), 2) = '2:' THEN
    RAISE EXCEPTION 'journal row % of station % is chained by an older rule than its row before (a broken link)',
      NEW.station_seq, NEW.station USING ERRCODE = '23514';
  ELSIF NEW.hash <> encode(sha256(convert_to(coalesce(last_hash, '') || morvantis_journal_bytes(NEW),
                                             'UTF8')), 'hex') THEN
    RAISE EXCEPTION 'journal row % of station % does not link to its row before (a broken link)',
      NEW.station_seq, NEW.station USING ERRCODE = '23514';
  END IF;
  RETURN NEW;
END $f$;
)SQL";

// Version 6: the stations' trends in one table, partitioned by the day of a
// sample's time (microseconds since 1970, UTC), a day's partition made with
// its first sample. A station adds samples only through the function below,
// only under its own key and only those numbered after its last, so a batch
// sent twice is stored once; it reads none of them.
constexpr const char* kVersion6 = R"SQL(
CREATE TABLE trend_samples (
  station TEXT NOT NULL,
  station_seq BIGINT NOT NULL,
  tag TEXT NOT NULL,
  t BIGINT NOT NULL,
  value DOUBLE PRECISION,
  received TIMESTAMPTZ NOT NULL DEFAULT now()
) PARTITION BY RANGE (t);
CREATE INDEX trend_samples_by_tag ON trend_samples (tag, t);
CREATE INDEX trend_samples_by_station ON trend_samples (station, station_seq);
CREATE TABLE trend_stations (
  station TEXT PRIMARY KEY,
  last_seq BIGINT NOT NULL);

-- The login's own key ("login" or "login:..."); in a function that runs as
-- the schema's owner the login is the session's.
CREATE FUNCTION morvantis_own_key(p_station TEXT) RETURNS VOID LANGUAGE plpgsql AS $f$
BEGIN
  IF p_station IS NULL OR (p_station <> session_user AND
                           left(p_station, length(session_user) + 1) <> session_user || ':') THEN
    RAISE EXCEPTION 'rows of station % are not for login % to add (a foreign row)',
      p_station, session_user USING ERRCODE = '42501';
  END IF;
END $f$;

CREATE FUNCTION morvantis_trend_last(p_station TEXT) RETURNS BIGINT
LANGUAGE plpgsql STABLE SECURITY DEFINER AS $f$
BEGIN
  PERFORM morvantis_own_key(p_station);
  RETURN coalesce((SELECT s.last_seq FROM trend_stations s WHERE s.station = p_station), 0);
END $f$;

-- Samples outside a year before to two days after the server's time are
-- counted, not kept: a station's wrong clock makes no partitions of its own.
CREATE FUNCTION morvantis_trend_add(p_station TEXT, p_seq BIGINT[], p_tag TEXT[], p_t BIGINT[],
                                    p_value DOUBLE PRECISION[])
RETURNS TABLE (plant_last BIGINT, stored INTEGER, outside INTEGER)
LANGUAGE plpgsql SECURITY DEFINER AS $f$
DECLARE
  day_us CONSTANT BIGINT := 86400000000;
  server_now BIGINT := (extract(epoch FROM clock_timestamp()) * 1000000)::BIGINT;
  lo CONSTANT BIGINT := server_now - 366 * day_us;
  hi CONSTANT BIGINT := server_now + 2 * day_us;
  was BIGINT;
  fresh BIGINT;
  top BIGINT;
  d BIGINT;
  part TEXT;
BEGIN
  PERFORM morvantis_own_key(p_station);
  IF cardinality(p_seq) IS DISTINCT FROM cardinality(p_tag) OR
     cardinality(p_seq) IS DISTINCT FROM cardinality(p_t) OR
     cardinality(p_seq) IS DISTINCT FROM cardinality(p_value) THEN
    RAISE EXCEPTION 'the trend rows of station % differ in length', p_station USING ERRCODE = '22023';
  END IF;
  PERFORM pg_advisory_xact_lock(hashtext('trends:' || p_station));
  was := coalesce((SELECT s.last_seq FROM trend_stations s WHERE s.station = p_station), 0);
  FOR d IN SELECT DISTINCT r.t / day_us FROM unnest(p_seq, p_t) AS r(seq, t)
            WHERE r.seq > was AND r.t BETWEEN lo AND hi LOOP
    part := 'trend_samples_' || to_char(to_timestamp(d * 86400) AT TIME ZONE 'UTC', 'YYYYMMDD');
    IF to_regclass(quote_ident(current_schema()) || '.' || part) IS NULL THEN
      -- One maker of partitions at a time; a second finds it made.
      PERFORM pg_advisory_xact_lock(7357002);
      EXECUTE format('CREATE TABLE IF NOT EXISTS %I.%I PARTITION OF trend_samples '
                     'FOR VALUES FROM (%s) TO (%s)', current_schema(), part, d * day_us, (d + 1) * day_us);
    END IF;
  END LOOP;
  INSERT INTO trend_samples (station, station_seq, tag, t, value)
    SELECT p_station, r.seq, r.tag, r.t, r.value
      FROM unnest(p_seq, p_tag, p_t, p_value) AS r(seq, tag, t, value)
     WHERE r.seq > was AND r.t BETWEEN lo AND hi ORDER BY r.seq;
  GET DIAGNOSTICS stored = ROW_COUNT;
  SELECT count(*), max(r.seq) INTO fresh, top FROM unnest(p_seq) AS r(seq) WHERE r.seq > was;
  outside := fresh - stored;
  plant_last := greatest(was, coalesce(top, was));
  INSERT INTO trend_stations AS s (station, last_seq) VALUES (p_station, plant_last)
    ON CONFLICT (station) DO UPDATE SET last_seq = EXCLUDED.last_seq;
  RETURN NEXT;
END $f$;

REVOKE ALL ON FUNCTION morvantis_own_key(TEXT) FROM PUBLIC;
REVOKE ALL ON FUNCTION morvantis_trend_last(TEXT) FROM PUBLIC;
REVOKE ALL ON FUNCTION morvantis_trend_add(TEXT, BIGINT[], TEXT[], BIGINT[], DOUBLE PRECISION[])
  FROM PUBLIC;
GRANT EXECUTE ON FUNCTION morvantis_trend_last(TEXT),
  morvantis_trend_add(TEXT, BIGINT[], TEXT[], BIGINT[], DOUBLE PRECISION[]) TO morvantis_station;
)SQL";

// The steps from one version to the next, the first from an empty database.
const std::string kSteps[] = {kVersion1,
                              kVersion2,
                              kVersion3,
                              kVersion4 + recordFailureSql('$') + kVersion4b + kFixedSearchPath,
                              std::string(kVersion5) + kFixedSearchPath,
                              std::string(kVersion6) + kFixedSearchPath};
// kSteps[v] leads from version v to v + 1. A database does not run a recorded step again, so a
// change needs a new step at the end and a higher kPlantSchemaVersion; the assertion checks the
// count, not the order. kVersion4 stops inside a $q$ string that kVersion4b closes, so
// recordFailureSql() must sit between them. kFixedSearchPath is run again after step 5 because
// CREATE OR REPLACE drops the settings of morvantis_journal_link(); it finds functions by the
// prefix morvantis_. A new SECURITY DEFINER function also needs EXECUTE revoked from PUBLIC, which
// has it by default.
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

// Gives the highest step recorded, 0 for a database without the schema, and an Error only when a
// query fails. Callers compare the number with the version that brought what they need, as
// setPlantLine() does with 4, so 0 fails their checks without a case of its own. It opens no
// transaction and takes no lock: initPlantSchema() can call it inside its own transaction, and
// elsewhere the answer may be outdated by an upgrade that commits afterwards.
Result<int> plantSchemaVersion(PgConnection& db) {
  // to_regclass() gives NULL for a missing table, where naming the table in a query would raise an
  // error. Inside initPlantSchema()'s transaction such an error would make PostgreSQL refuse the
  // statements that follow, and an empty database could not be set up.
  auto found = MORVANTIS_TRY(db.query("SELECT to_regclass('morvantis_schema') IS NOT NULL"));
  if (found.rows.empty() || !found.rows[0][0].toBool()) return 0;
  // Asked only once the table is known to exist, as the server looks tables up when it prepares a
  // statement. The steps leave one row each, so a database at version 6 holds the rows 1 to 6 and
  // the maximum is its state.
  auto v = MORVANTIS_TRY(db.query("SELECT max(version) FROM morvantis_schema"));
  // max() over no rows still gives one row, holding NULL. A version table without rows thus reads
  // as 0; initPlantSchema() would then start at step 1, whose CREATE TABLE fails on the existing
  // table, and roll back.
  if (v.rows.empty() || v.rows[0][0].isNull()) return 0;
  return v.rows[0][0].toInt32();
}

// Brings the database from the version it holds up to `upTo`, never down. From 2 to 5 it runs
// kSteps[2], kSteps[3] and kSteps[4] and records 3, 4 and 5. The login that calls it owns what the
// steps make: the SECURITY DEFINER functions run with its rights, and the row-level policy on
// preset_defs does not bind it. A later upgrade needs a login with the owner's rights, since it
// alters these tables and replaces functions. The connection must have no transaction open, as
// this begins and ends its own.
Result<void> initPlantSchema(PgConnection& db, int upTo) {
  // Also keeps the loop below inside kSteps: with `upTo` at most 6 the last index is 5. It is
  // tested before begin(), so there is nothing to undo.
  if (upTo < 1 || upTo > kPlantSchemaVersion)
    return Error::of("there is no plant schema version " + std::to_string(upTo));
  // A lambda, so that the early returns, also those inside the TRY macros, all arrive at the one
  // rollback below.
  auto done = [&]() -> Result<void> {
    // The advisory lock taken next belongs to the transaction and goes with its commit or
    // rollback, so nothing has to release it. Without an open transaction it would be gone as soon
    // as its own statement ended. Its key differs from 7357002, under which morvantis_trend_add()
    // makes partitions, so the two do not wait for each other.
    MORVANTIS_TRY_VOID(db.begin());
    // One initialiser at a time: a second waits and then finds the schema.
    MORVANTIS_TRY_VOID(db.execute("SELECT pg_advisory_xact_lock(7357001)"));
    // Read after the lock, not before: of two programs that start on an empty database, the second
    // would otherwise keep its 0 through the wait and run step 1 again on the tables the first has
    // made.
    auto version = plantSchemaVersion(db);
    if (!version) return std::move(version).error();
    // Measured against what this program knows, not against `upTo`: a database at 5 with `upTo` 3
    // is no error and ends at the next test, while one at 7 is refused.
    if (*version > kPlantSchemaVersion) {
      // Should this rollback fail, its error is returned in place of the message about the
      // version. When it succeeds, the rollback after the lambda has no open transaction left to
      // end.
      MORVANTIS_TRY_VOID(db.rollback());
      return Error::of("PostgreSQL server " + db.server() + ", database '" + db.database() +
                       "' holds schema version " + std::to_string(*version) +
                       ", newer than this program's " + std::to_string(kPlantSchemaVersion) +
                       "; it is left as it is");
    }
    // Nothing is due, so a repeated call succeeds without writing anything. The rollback ends the
    // transaction and frees the lock, and its result becomes the caller's.
    if (*version >= upTo) return db.rollback();
    // Has to come before the steps, whose GRANTs name the role. If the role exists, the block's
    // EXCEPTION clause catches the error; PL/pgSQL then undoes only the block and the transaction
    // goes on. A login that may not create roles fails here even when the role exists, since that
    // error is neither of the two caught. The role is NOLOGIN because a station signs in under a
    // login of its own that is granted it: the preset policy and the journal trigger compare that
    // login's name, which a shared login would make the same for all stations.
    MORVANTIS_TRY_VOID(db.execute(kStationRole));
    // Each step keeps what the tables hold; all of them commit or none.
    for (int v = *version; v < upTo; ++v) {
      // PostgreSQL rolls back CREATE, ALTER and GRANT as it does data, so a failure in step 5 of
      // an upgrade from 3 also undoes step 4. A step must therefore hold nothing the server
      // refuses inside a transaction, such as CREATE INDEX CONCURRENTLY, and no COMMIT of its own.
      // Steps build on those before: step 3 alters the users table of step 2, and step 5 replaces
      // the function behind step 4's trigger journal_link, which stays in place and calls the new
      // body.
      MORVANTIS_TRY_VOID(db.execute(kSteps[v]));
      // Recorded after the step, as step 1 makes the table this writes to, and in the same
      // transaction, so that the number and the tables cannot disagree. Index 0 is recorded as
      // version 1. The column `made` defaults to now(), which is the transaction's start, so the
      // steps of one upgrade carry the same time.
      MORVANTIS_TRY(
          db.command("INSERT INTO morvantis_schema (version) VALUES ($1)", {Value::whole(v + 1)}));
    }
    // Shows all the steps to other connections at once, so none sees a schema between two
    // versions, and frees the lock. An initialiser waiting for it then reads the new version and
    // runs only what is still missing.
    return db.commit();
  }();
  // Reached by a failure anywhere in the lambda, a failed commit included. The rollback's own
  // result is dropped so that `done` keeps the first error, the one that says what went wrong.
  if (!done) (void)db.rollback();
  return done;
}

}  // namespace morvantis
