/*
 * Copies to the plant's PostgreSQL journal the rows of a station's local SQLite write journal that
 * it lacks. The local rowid serves as the station's sequence number there, so the highest stored
 * one marks where to resume. Reading that mark and inserting the rows share one transaction, so a
 * failed run leaves no part behind and the next starts from the same mark.
 */
#include "hostkit/postgresql/journal_upload.h"

#include <unistd.h>

#include <filesystem>

#include "hostkit/postgresql/pg_connection.h"
#include "hostkit/sqlite/sqlite_engine.h"
#include "platform/failure.h"

namespace morvantis {

namespace {

// The order must match $3 to $8 of the INSERT below, because the values are appended by position.
const std::vector<std::string> kColumns = {"time",  "machine",        "variable",
                                           "value", "password_level", "result"};

}  // namespace

std::string journalStation(const std::string& journalFile) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::error_code ec;
  const auto full = std::filesystem::absolute(journalFile, ec);
  return std::string(host) + ":" + (ec ? journalFile : full.lexically_normal().string());
}

Result<int> uploadJournal(PgConnection& db, const std::string& station,
                          const std::string& journalFile) {
  auto file = MORVANTIS_TRY(SqliteFile::open(journalFile));
  try {
    db.begin();
    // One uploader per station at a time; a second waits and then finds the rows sent.
    db.command("SELECT pg_advisory_xact_lock(hashtext($1))", {Value(station)});
    auto last = db.query("SELECT coalesce(max(station_seq), 0) FROM journal WHERE station = $1",
                         {Value(station)});
    const auto sent = static_cast<std::int64_t>(last.rows[0][0].toDouble());
    int n = 0;
    for (const auto& r : file->rows("operator_writes", kColumns)) {
      // With 120 as the highest number sent, rowids 1 to 120 are skipped and 121 is the first
      // inserted.
      if (r.rowid <= sent) continue;
      std::vector<Value> params = {Value(station), Value::number(static_cast<double>(r.rowid))};
      params.insert(params.end(), r.values.begin(), r.values.end());
      n += static_cast<int>(
          db.command("INSERT INTO journal (station, station_seq, time, machine, variable, value, "
                     "password_level, result) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
                     "ON CONFLICT (station, station_seq) DO NOTHING",
                     params));
    }
    db.commit();
    return n;
  } catch (const Failure& f) {
    // The rollback can fail too, for instance on a broken connection; that second failure is
    // dropped so the first one is reported.
    try {
      db.rollback();
    } catch (const Failure&) {
    }
    return Error::in(journalFile, "not sent to the plant journal: " + f.description);
  }
}

}  // namespace morvantis
