/*
 * Lets commands written for a preset file work on the plant's PostgreSQL rows, and copies preset
 * rows between the two kinds of database. stage reads preset_defs into a temporary SQLite file and
 * remembers each row with its version; the caller runs a command on that file; writeBack then
 * compares it with the remembered rows and sends only the differences, in one transaction. Rows
 * are matched by id, which is the row key in the file. A changed or deleted row whose version has
 * moved on fails the whole write.
 */
#include "tools/presets/plant_stage.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>

#include "plant/postgresql/pg_connection.h"
#include "plant/postgresql/plant_schema.h"
#include "storage/sqlite/sqlite_engine.h"
#include "tools/presets/commands.h"

namespace morvantis::presets {

namespace {

// The panel's columns, as the tool's files and the plant table both hold them.
const std::vector<std::string> kColumns = {
    "machine_type", "var_name", "offset_or_bitno", "abs_min", "abs_max", "Min", "Max", "Pass"};
// Positions matter to the readers: id is 0, the eight columns in kColumns order are 1 to 8, and
// version is 9. A column added here shifts the slices taken in rowsOf and stage.
constexpr const char* kSelect =
    "SELECT id, machine_type, var_name, offset_or_bitno, abs_min, abs_max, min, max, pass, "
    "version FROM preset_defs ORDER BY id";
constexpr const char* kInsert =
    "INSERT INTO preset_defs (machine_type, var_name, offset_or_bitno, abs_min, abs_max, min, "
    "max, pass) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";

// Null equals only null. Two numbers are compared by value, so a whole 5 and a 5.0 from the other
// database do not count as a change; anything else is compared as text.
bool sameValue(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (a.isNumeric() && b.isNumeric()) return a.toDouble() == b.toDouble();
  return a.toString() == b.toString();
}

std::string pairOf(const std::vector<Value>& row) {
  return (row[0].isNull() ? std::string("(null)") : row[0].toString()) + " " +
         (row[1].isNull() ? std::string("(null)") : row[1].toString());
}

// The rows of a database, by its kind: the panel's columns in key order.
Result<std::vector<std::vector<Value>>> rowsOf(const DatabaseChoice& db) {
  std::vector<std::vector<Value>> out;
  if (db.plant()) {
    auto c = MORVANTIS_TRY(connectPlant(db.target));
    auto rows = MORVANTIS_TRY(c->query(kSelect));
    for (auto& r : rows.rows) out.emplace_back(r.begin() + 1, r.begin() + 9);
    return out;
  }
  auto file = MORVANTIS_TRY(SqliteFile::open(db.target));
  auto rows = MORVANTIS_TRY(file->rows(kTable, kColumns));
  for (auto& r : rows) out.push_back(std::move(r.values));
  return out;
}

}  // namespace

Result<std::unique_ptr<PgConnection>> connectPlant(const std::string& conninfo) {
  auto c = MORVANTIS_TRY(PgConnection::connect(conninfo));
  const int version = MORVANTIS_TRY(plantSchemaVersion(*c));
  if (version != kPlantSchemaVersion)
    return Error::of("PostgreSQL server " + c->server() + ", database '" + c->database() +
                     "' holds schema version " + std::to_string(version) + ", this program " +
                     std::to_string(kPlantSchemaVersion) +
                     (version < kPlantSchemaVersion ? "; run morvantis-presets --db URL init"
                                                    : "; it is left as it is"));
  return c;
}

struct StagedPlant::State {
  std::unique_ptr<PgConnection> conn;
  // The rows as they were when staged: the baseline that shows writeBack what the command changed,
  // and the version each row must still have.
  std::map<std::int64_t, std::pair<std::int64_t, std::vector<Value>>> staged;  // id: version, row
};

StagedPlant::StagedPlant(std::string folder, std::string file, std::unique_ptr<State> state)
    : folder_(std::move(folder)), file_(std::move(file)), state_(std::move(state)) {}

StagedPlant::~StagedPlant() {
  std::error_code ec;
  // The error_code form reports a folder that cannot be removed through ec instead of throwing out
  // of the destructor.
  std::filesystem::remove_all(folder_, ec);
}

Result<std::unique_ptr<StagedPlant>> StagedPlant::stage(const std::string& conninfo) {
  auto state = std::make_unique<State>();
  state->conn = MORVANTIS_TRY(connectPlant(conninfo));
  std::string pattern =
      (std::filesystem::temp_directory_path() / "morvantis-plant-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern is the path of the new folder.
  if (!mkdtemp(pattern.data())) return Error::of("no temporary folder for the plant's rows");
  // The object takes the folder at once, so a later failure in this function removes it through
  // the destructor.
  std::unique_ptr<StagedPlant> s(
      new StagedPlant(pattern, pattern + "/plant.mdb", std::move(state)));
  MORVANTIS_TRY_VOID(createDatabase(s->file_));
  auto file = MORVANTIS_TRY(SqliteFile::open(s->file_));
  auto rows = MORVANTIS_TRY(s->state_->conn->query(kSelect));
  // id goes in as the row key so that writeBack can find each row's baseline by its rowid.
  std::vector<std::string> withKey = {"id"};
  withKey.insert(withKey.end(), kColumns.begin(), kColumns.end());
  MORVANTIS_TRY_VOID(file->begin());
  for (auto& r : rows.rows) {
    const auto id = static_cast<std::int64_t>(r[0].toDouble());
    const auto version = static_cast<std::int64_t>(r[9].toDouble());
    std::vector<Value> values(r.begin(), r.begin() + 9);
    MORVANTIS_TRY(file->insert(kTable, withKey, values));
    s->state_->staged[id] = {version, std::vector<Value>(r.begin() + 1, r.begin() + 9)};
  }
  MORVANTIS_TRY_VOID(file->commit());
  return s;
}

Error StagedPlant::named(Error e) const {
  const std::string plant = "PostgreSQL server " + state_->conn->server() + ", database '" +
                            state_->conn->database() + "'";
  if (e.file == file_) e.file = plant;
  for (auto at = e.message.find(file_); at != std::string::npos; at = e.message.find(file_))
    e.message.replace(at, file_.size(), plant);
  return e;
}

Result<void> StagedPlant::writeBack() {
  auto file = MORVANTIS_TRY(SqliteFile::open(file_));
  auto now = MORVANTIS_TRY(file->rows(kTable, kColumns));
  PgConnection& c = *state_->conn;
  // Called on the spot, so that an early return from any step lands in done and the one rollback
  // below serves them all.
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(c.begin());
    std::set<std::int64_t> present;
    auto changedMeanwhile = [&](std::int64_t id, const std::vector<Value>& row) {
      return Error::of("PostgreSQL server " + c.server() + ", database '" + c.database() +
                       "': row " + std::to_string(id) + " (" + pairOf(row) +
                       ") was changed at another station meanwhile; nothing was written");
    };
    // A quoted name is case-sensitive in PostgreSQL, so the file's Min, Max and Pass must become
    // the plant's lower-case names. Min, at index 5, gives "min" = $6.
    std::vector<std::string> sets;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      sets.push_back(PgConnection::quoteIdent(kColumns[i] == "Min"    ? "min"
                                              : kColumns[i] == "Max"  ? "max"
                                              : kColumns[i] == "Pass" ? "pass"
                                                                      : kColumns[i]) +
                     " = $" + std::to_string(i + 1));
    std::string update = "UPDATE preset_defs SET ";
    for (std::size_t i = 0; i < sets.size(); ++i) update += (i ? ", " : "") + sets[i];
    update += " WHERE id = $9 AND version = $10";
    for (const auto& r : now) {
      auto it = state_->staged.find(r.rowid);
      // A key that was not staged belongs to a row the command added. It is inserted without that
      // key, so its id in the plant may differ.
      if (it == state_->staged.end()) {
        MORVANTIS_TRY(c.command(kInsert, r.values));
        continue;
      }
      present.insert(r.rowid);
      bool same = true;
      for (std::size_t i = 0; i < r.values.size(); ++i)
        same = same && sameValue(r.values[i], it->second.second[i]);
      // An unchanged row is not sent, so a change made to it elsewhere meanwhile stays and causes
      // no failure.
      if (same) continue;
      std::vector<Value> params = r.values;
      params.push_back(Value::number(static_cast<double>(r.rowid)));
      params.push_back(Value::number(static_cast<double>(it->second.first)));
      // No row matches when the version has moved on or the row is gone. Returning the error also
      // undoes the inserts and updates sent before it.
      if (MORVANTIS_TRY(c.command(update, params)) != 1)
        return changedMeanwhile(r.rowid, it->second.second);
    }
    for (const auto& [id, staged] : state_->staged) {
      if (present.count(id)) continue;
      if (MORVANTIS_TRY(c.command("DELETE FROM preset_defs WHERE id = $1 AND version = $2",
                                  {Value::number(static_cast<double>(id)),
                                   Value::number(static_cast<double>(staged.first))})) != 1)
        return changedMeanwhile(id, staged.second);
    }
    return c.commit();
  }();
  if (!done) (void)c.rollback();
  return done;
}

Result<std::string> initDatabase(const DatabaseChoice& db) {
  if (db.plant()) {
    // Connects without connectPlant, which would refuse a database whose schema is not current
    // yet.
    auto c = MORVANTIS_TRY(PgConnection::connect(db.target));
    MORVANTIS_TRY_VOID(initPlantSchema(*c));
    return "PostgreSQL server " + c->server() + ", database '" + c->database() +
           "': schema version " + std::to_string(kPlantSchemaVersion);
  }
  if (std::filesystem::exists(db.target)) {
    auto file = MORVANTIS_TRY(SqliteFile::open(db.target));
    MORVANTIS_TRY(file->columns(kTable));
    return db.target + ": holds the table already";
  }
  MORVANTIS_TRY_VOID(createDatabase(db.target));
  return db.target + ": created";
}

Result<int> copyDatabase(const DatabaseChoice& from, const DatabaseChoice& to) {
  // The source is read before anything is made, so an unreadable source leaves no new target file
  // behind.
  const auto rows = MORVANTIS_TRY(rowsOf(from));
  if (!to.plant() && !std::filesystem::exists(to.target))
    MORVANTIS_TRY_VOID(createDatabase(to.target));
  const auto there = MORVANTIS_TRY(rowsOf(to));
  // Every row is checked before the first is written. Only pairs held by the target count; a pair
  // repeated within the source passes this check.
  std::set<std::string> taken;
  for (const auto& r : there) taken.insert(pairOf(r));
  for (const auto& r : rows)
    if (taken.count(pairOf(r)))
      return Error::of("the target already holds " + pairOf(r) + "; nothing was copied");
  if (to.plant()) {
    auto c = MORVANTIS_TRY(connectPlant(to.target));
    auto done = [&]() -> Result<void> {
      MORVANTIS_TRY_VOID(c->begin());
      for (const auto& r : rows) MORVANTIS_TRY(c->command(kInsert, r));
      return c->commit();
    }();
    if (!done) {
      (void)c->rollback();
      return std::move(done).error();
    }
    return static_cast<int>(rows.size());
  }
  auto file = MORVANTIS_TRY(SqliteFile::open(to.target));
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file->begin());
    // No id is given, so the file numbers the rows itself as they arrive in the source's order.
    for (const auto& r : rows) MORVANTIS_TRY(file->insert(kTable, kColumns, r));
    return file->commit();
  }();
  if (!done) {
    (void)file->rollback();
    return std::move(done).error();
  }
  return static_cast<int>(rows.size());
}

}  // namespace morvantis::presets
