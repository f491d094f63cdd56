/*
 * Copies new rows of a station's local journal files into the plant's journal table, under a key
 * that names the station. An upload opens the local files, takes a lock for the key, and reads the
 * last row the server has. It then checks that row against the local one before sending what
 * follows, oldest file first. The resume point is read from the server each time, so a repeated
 * upload neither skips nor doubles rows. A refused row ends the sending but keeps the rows before
 * it, while a failed call undoes the whole transaction.
 */
#include "plant/postgresql/journal_upload.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "plant/postgresql/pg_connection.h"
#include "station/audit/write_journal.h"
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

// Integers travel as decimal text because PgConnection narrows integer values to 32 bits when it
// binds them; the server converts the text to the column's type.
Value valueOf(const SqliteFile::Cell& c) {
  if (auto* s = std::get_if<std::string>(&c)) return Value(*s);
  if (auto* n = std::get_if<std::int64_t>(&c)) return Value(std::to_string(*n));
  if (auto* d = std::get_if<double>(&c)) return Value(numberText(*d));
  return Value::null();
}

// Null becomes empty text to match the `coalesce(hash, '')` of the server query, so two missing
// hashes compare equal.
std::string textOf(const Value& v) {
  return v.isNull() ? std::string() : v.toString();
}

}  // namespace

Result<std::string> stationKey(PgConnection& db, const std::string& journalFile) {
  // One byte less than the buffer is offered to gethostname, so a cut-off name still ends in a
  // zero.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::error_code ec;
  // Makes the key independent of how the path was written: started in /srv, both "data/../j.db"
  // and "/srv/j.db" give "/srv/j.db". Symbolic links are not resolved.
  const auto full = std::filesystem::absolute(journalFile, ec);
  const auto login = MORVANTIS_TRY(db.query("SELECT current_user::TEXT"));
  return login.rows[0][0].toString() + ":" + host + ":" +
         (ec ? journalFile : full.lexically_normal().string());
}

Result<JournalUpload> uploadJournal(PgConnection& db, const std::string& journalFile) {
  // The files the journal was rotated to first: rows not sent before a
  // rotation are in them.
  std::vector<std::string> paths = WriteJournal::series(journalFile);
  if (paths.empty()) paths.push_back(journalFile);
  std::vector<std::unique_ptr<SqliteFile>> files;
  for (const std::string& path : paths) files.push_back(MORVANTIS_TRY(SqliteFile::open(path)));
  // The work sits in a lambda so that each early error return inside it ends at the one rollback
  // below.
  auto uploaded = [&]() -> Result<JournalUpload> {
    JournalUpload done;
    const std::string station = MORVANTIS_TRY(stationKey(db, journalFile));
    // The lock belongs to the transaction, so it must come after BEGIN and goes with the commit or
    // rollback.
    MORVANTIS_TRY_VOID(db.begin());
    // One uploader per station at a time; a second waits and then finds the rows sent.
    MORVANTIS_TRY(db.command("SELECT pg_advisory_xact_lock(hashtext($1))", {Value(station)}));
    // Read only under the lock; read earlier, it could miss rows another uploader is just
    // committing, and they would be sent again.
    auto last = MORVANTIS_TRY(
        db.query("SELECT station_seq, coalesce(hash, '') FROM journal WHERE station = $1 "
                 "ORDER BY station_seq DESC LIMIT 1",
                 {Value(station)}));
    using Has = std::function<bool(const std::string&)>;
    auto hasIn = [](SqliteFile& file) -> Result<Has> {
      auto present = MORVANTIS_TRY(file.columns("operator_writes"));
      return Has([present = std::move(present)](const std::string& name) {
        for (const auto& c : present)
          if (c.name == name) return true;
        return false;
      });
    };
    if (!last.rows.empty()) {
      done.last = static_cast<std::int64_t>(last.rows[0][0].toDouble());
      std::optional<SqliteFile::Row> mine;
      bool hashed = false;
      // Looks for the server's last row in the local files. `hashed` ends up describing the file
      // that held it; without a hash column only the row's existence can be checked.
      for (const auto& file : files) {
        const auto has = MORVANTIS_TRY(hasIn(*file));
        hashed = has("hash");
        mine = MORVANTIS_TRY(file->row("operator_writes", {hashed ? "hash" : "time"}, done.last));
        if (mine) break;
      }
      if (!mine)
        done.problem = "the plant journal holds row " + std::to_string(done.last) +
                       " of this station, which its own journal does not hold (rows lost here, "
                       "or a row not this station's)";
      else if (hashed && textOf(mine->values[0]) != last.rows[0][1].toString())
        done.problem = "the plant journal's row " + std::to_string(done.last) +
                       " of this station is not the station's own (a foreign row)";
      // A mismatch is returned as a successful result with `problem` set and nothing sent, not as
      // an error.
      if (!done.problem.empty()) {
        MORVANTIS_TRY_VOID(db.rollback());
        return done;
      }
    }
    for (const auto& file : files) {
      // A rotated file sent whole already is not read again.
      const auto lastRow = MORVANTIS_TRY(file->lastRow("operator_writes", {"time"}));
      if (!lastRow || lastRow->rowid <= done.last) continue;
      const auto has = MORVANTIS_TRY(hasIn(*file));
      std::string from, into = "station, station_seq", marks = "$1, $2";
      int n = 0;
      // Placeholders start at $3, after the station and row id: a file with only time and machine
      // gives "$1, $2, $3, $4". Names and marks grow together, so they stay aligned with the
      // selected cells.
      for (const auto& [local, plant] : kColumns) {
        if (!has(local)) continue;
        from += ", " + PgConnection::quoteIdent(local);
        into += ", " + plant;
        marks += ", $" + std::to_string(++n + 2);
      }
      const std::string insert = "INSERT INTO journal (" + into + ") VALUES (" + marks + ")";
      std::vector<std::vector<Value>> rows;
      // `done.last` moves on with each row sent, so the next file starts where this one ended.
      MORVANTIS_TRY(
          file->run("SELECT id" + from + " FROM operator_writes WHERE id > ?1 ORDER BY id",
                    {SqliteFile::Cell(done.last)}, [&](std::vector<SqliteFile::Cell>& cells) {
                      std::vector<Value> v;
                      for (const auto& c : cells) v.push_back(valueOf(c));
                      rows.push_back(std::move(v));
                    }));
      for (auto& r : rows) {
        const Value seq = Value::whole(static_cast<std::int64_t>(r[0].toDouble()));
        std::vector<Value> params = {Value(station), seq};
        params.insert(params.end(), r.begin() + 1, r.end());
        // An error in PostgreSQL spoils the whole transaction; the savepoint confines it to this
        // row. With 11 to 15 pending and 13 refused, 11 and 12 are still committed, `sent` is 2
        // and `last` is 12.
        MORVANTIS_TRY_VOID(db.execute("SAVEPOINT morvantis_row"));
        if (auto sent = db.command(insert, params); !sent) {
          if (!db.alive()) return std::move(sent).error();
          // The server refused it: what follows cannot link either.
          MORVANTIS_TRY_VOID(db.execute("ROLLBACK TO SAVEPOINT morvantis_row"));
          done.problem = sent.error().message;
          break;
        }
        MORVANTIS_TRY_VOID(db.execute("RELEASE SAVEPOINT morvantis_row"));
        ++done.sent;
        done.last = static_cast<std::int64_t>(seq.toDouble());
      }
      if (!done.problem.empty()) break;
    }
    MORVANTIS_TRY_VOID(db.commit());
    return done;
  }();
  // A commit whose answer was lost may have been stored; the next upload sees that from the
  // server's last row.
  if (uploaded) return uploaded;
  (void)db.rollback();
  return Error::in(journalFile, "not sent to the plant journal: " + uploaded.error().message);
}

}  // namespace morvantis
