#include "plant/postgresql/journal_upload.h"

#include <unistd.h>

#include <filesystem>

#include "plant/postgresql/pg_connection.h"
#include "platform/failure.h"
#include "platform/guarded.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// The file's columns and the plant journal's names for them; files from
// before the sign-in columns lack the later ones, which then stay NULL.
const std::vector<std::pair<std::string, std::string>> kColumns = {
    {"time", "time"},
    {"machine", "machine"},
    {"variable", "variable"},
    {"value", "value"},
    {"password_level", "password_level"},
    {"result", "result"},
    {"action", "action"},
    {"station", "local_station"},
    {"user", "\"user\""},
    {"field", "field"},
    {"old_value", "old_value"},
    {"hash", "hash"}};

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
  auto uploaded = guarded([&]() -> Result<int> {
    db.begin();
    // One uploader per station at a time; a second waits and then finds the rows sent.
    db.command("SELECT pg_advisory_xact_lock(hashtext($1))", {Value(station)});
    auto last = db.query("SELECT coalesce(max(station_seq), 0) FROM journal WHERE station = $1",
                         {Value(station)});
    const auto sent = static_cast<std::int64_t>(last.rows[0][0].toDouble());
    std::vector<std::string> from;
    std::string into = "station, station_seq", marks = "$1, $2";
    const auto present = file->columns("operator_writes");
    for (const auto& [local, plant] : kColumns) {
      bool has = false;
      for (const auto& c : present) has = has || c.name == local;
      if (!has) continue;
      from.push_back(local);
      into += ", " + plant;
      marks += ", $" + std::to_string(from.size() + 2);
    }
    const std::string insert = "INSERT INTO journal (" + into + ") VALUES (" + marks +
                               ") ON CONFLICT (station, station_seq) DO NOTHING";
    int n = 0;
    for (const auto& r : file->rows("operator_writes", from)) {
      if (r.rowid <= sent) continue;
      std::vector<Value> params = {Value(station), Value::number(static_cast<double>(r.rowid))};
      params.insert(params.end(), r.values.begin(), r.values.end());
      n += static_cast<int>(db.command(insert, params));
    }
    db.commit();
    return n;
  });
  if (uploaded) return uploaded;
  (void)guarded([&] { db.rollback(); });
  return Error::in(journalFile, "not sent to the plant journal: " + uploaded.error().message);
}

}  // namespace morvantis
