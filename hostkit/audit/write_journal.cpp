/*
 * Turns each PLC write into one row of a SQLite table. Opening applies the schema, checks the
 * columns and probes for write access, so a journal object exists only once all three have passed.
 * Recording filters by variable name, renders the values as text and hands an entry to the insert.
 * Failures thrown by the SQLite calls inside the try blocks come back as an error or a text.
 */
#include "hostkit/audit/write_journal.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "hostkit/sqlite/sqlite_engine.h"
#include "runtime/variable_store.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "operator_writes";
// The insert pairs these with its values by position, so a change of order here needs the same
// change in append.
const std::vector<std::string> kColumns = {"time",  "machine",        "variable",
                                           "value", "password_level", "result"};

// Rows can be added, never changed or removed, not even through the file's
// own SQL; only deleting the file takes them away.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS operator_writes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time TEXT NOT NULL,
  machine TEXT NOT NULL,
  variable TEXT NOT NULL,
  value TEXT NOT NULL,
  password_level TEXT NOT NULL,
  result TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS operator_writes_no_update BEFORE UPDATE ON operator_writes
BEGIN SELECT RAISE(ABORT, 'the write journal is append-only'); END;
CREATE TRIGGER IF NOT EXISTS operator_writes_no_delete BEFORE DELETE ON operator_writes
BEGIN SELECT RAISE(ABORT, 'the write journal is append-only'); END;
)";

}  // namespace

WriteJournal::WriteJournal(std::unique_ptr<SqliteFile> file) : file_(std::move(file)) {}
WriteJournal::~WriteJournal() = default;

Result<std::unique_ptr<WriteJournal>> WriteJournal::open(const std::string& path) {
  std::error_code ec;
  // With the error code this overload does not throw; a path that cannot be examined counts as
  // absent and goes to create.
  bool exists = std::filesystem::exists(path, ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  try {
    // An existing table of this name is left as it is, which is why its columns are checked next.
    // Extra columns pass.
    file->execute(kSchema);
    auto columns = file->columns(kTable);
    for (const auto& want : kColumns) {
      bool found = false;
      for (const auto& c : columns) found = found || c.name == want;
      if (!found)
        return Error::in(path, std::string("its table ") + kTable + " has no column " + want +
                                   "; expected a write journal");
    }
    // Refused here rather than at the first write: a file we cannot append to.
    file->begin();
    // The transaction was only a probe and leaves no row behind.
    file->rollback();
  } catch (const Failure& f) {
    return Error::of(f.description);  // it names the file
  }
  return std::unique_ptr<WriteJournal>(new WriteJournal(std::move(file)));
}

std::string WriteJournal::append(const Entry& e) {
  try {
    file_->insert(kTable, kColumns,
                  {Value(e.time), Value(e.machine), Value(e.variable), Value(e.value),
                   Value(e.passwordLevel), Value(e.result)});
  } catch (const Failure& f) {
    return f.description;
  }
  return {};
}

std::string WriteJournal::recordWrite(const VariableStore& store, const std::string& name,
                                      const Value& value, const std::string& error) {
  // Matches at position 0 only: "Ch1.x" passes, "Ch12.x" and "Ch-1.x" do not. A skipped write
  // returns the same empty text as a journaled one.
  if (name.rfind("Ch1.", 0) != 0) return {};
  return append({now(), text(store.held("Ch-1.intern<.aktuelle_maschine>")), name, text(value),
                 text(store.held("Ch-1.intern<.passwort>")), error.empty() ? "OK" : error});
}

std::string WriteJournal::text(const Value& v) {
  if (v.isNull()) return "Null";
  if (v.isEmpty()) return "Empty";
  if (!v.isArray()) return v.toString();
  std::string out = "[";
  // Before the first element the text is just "[", size 1, so no comma is added; an empty array
  // gives "[]".
  for (double e : v.elements()) out += (out.size() > 1 ? ", " : "") + numberText(e);
  return out + "]";
}

std::string WriteJournal::now() {
  using namespace std::chrono;
  auto t = system_clock::now();
  std::time_t secs = system_clock::to_time_t(t);
  // Taken from the same instant as the seconds, so both parts agree: 5123 ms since the epoch gives
  // 123.
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms));
  return buf;
}

}  // namespace morvantis
