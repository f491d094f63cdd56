#include "station/audit/write_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/guarded.h"
#include "runtime/variable_store.h"
#include "station/sodium/sodium.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "operator_writes";
// The columns of the first journals; a file without them is no journal.
const std::vector<std::string> kFirstColumns = {"time",  "machine",        "variable",
                                                "value", "password_level", "result"};
// Added later, with what older rows read as.
struct Added {
  const char* name;
  const char* fallback;
};
constexpr Added kAdded[] = {{"action", "write"}, {"station", ""},   {"user", ""},
                            {"field", ""},       {"old_value", ""}, {"hash", ""}};
const std::vector<std::string> kColumns = {"time",           "machine", "variable",  "value",
                                           "password_level", "result",  "action",    "station",
                                           "user",           "field",   "old_value", "hash"};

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
-- REPLACE removes the row it meets without firing delete triggers.
CREATE TRIGGER IF NOT EXISTS operator_writes_no_replace BEFORE INSERT ON operator_writes
WHEN NEW.id IS NOT NULL AND EXISTS (SELECT 1 FROM operator_writes WHERE id = NEW.id)
BEGIN SELECT RAISE(ABORT, 'the write journal is append-only'); END;
)";

std::vector<std::string> fields(const WriteJournal::Entry& e) {
  return {e.time,   e.machine, e.variable, e.value, e.passwordLevel, e.result,
          e.action, e.station, e.user,     e.field, e.oldValue};
}

// The link of a row: over the previous row's hash and each field with its
// length, so that no two different rows give the same bytes.
std::string link(const std::string& previous, const WriteJournal::Entry& e) {
  std::string bytes = previous;
  for (const std::string& f : fields(e)) bytes += std::to_string(f.size()) + ":" + f + ";";
  return sodium::sha256Hex(bytes);
}

// After a failed write; a failure to undo it changes nothing of what the
// caller is told.
void undo(SqliteFile& file) {
  (void)guarded([&] {
    if (file.inTransaction()) file.rollback();
  });
}

std::string textOf(const Value& v) {
  return v.isNull() ? std::string() : v.toString();
}

}  // namespace

WriteJournal::WriteJournal(std::unique_ptr<SqliteFile> file, Clock* clock)
    : file_(std::move(file)), clock_(clock) {}
WriteJournal::~WriteJournal() = default;

Result<std::vector<std::string>> WriteJournal::checkColumns(SqliteFile& file) {
  std::vector<std::string> present;
  // SQLite's failures name the file already.
  MORVANTIS_TRY_VOID(guarded([&]() -> Result<void> {
    const auto columns = file.columns(kTable);
    auto has = [&](const std::string& want) {
      for (const auto& c : columns)
        if (c.name == want) return true;
      return false;
    };
    for (const auto& want : kFirstColumns)
      if (!has(want))
        return Error::in(file.path(), std::string("its table ") + kTable + " has no column " +
                                          want + "; expected a write journal");
    for (const auto& c : kColumns)
      if (has(c)) present.push_back(c);
    return {};
  }));
  return present;
}

Result<std::unique_ptr<WriteJournal>> WriteJournal::open(const std::string& path, Clock& clock) {
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  MORVANTIS_TRY_VOID(guarded([&]() -> Result<void> {
    file->execute(kSchema);
    const auto present = MORVANTIS_TRY(checkColumns(*file));
    for (const Added& a : kAdded)
      if (std::find(present.begin(), present.end(), a.name) == present.end())
        file->execute(std::string("ALTER TABLE operator_writes ADD COLUMN ") + a.name +
                      " TEXT NOT NULL DEFAULT '" + a.fallback + "'");
    // Refused here rather than at the first write: a file we cannot append to.
    file->begin();
    file->rollback();
    return {};
  }));
  std::unique_ptr<WriteJournal> journal(new WriteJournal(std::move(file), &clock));
  journal->columns_ = kColumns;
  return journal;
}

Result<std::unique_ptr<WriteJournal>> WriteJournal::openToRead(const std::string& path) {
  auto file = MORVANTIS_TRY(SqliteFile::open(path));
  auto present = MORVANTIS_TRY(checkColumns(*file));
  std::unique_ptr<WriteJournal> journal(new WriteJournal(std::move(file), nullptr));
  journal->columns_ = std::move(present);
  return journal;
}

Result<void> WriteJournal::append(const Entry& e) {
  onAppend(e);
  auto done = guarded([&] {
    // The last hash and the new row in one transaction: no other writer
    // comes between them.
    file_->begin();
    const auto last = file_->lastRow(kTable, {"hash"});
    const std::string previous = last ? textOf(last->values[0]) : std::string();
    std::vector<Value> values;
    for (const std::string& f : fields(e)) values.emplace_back(f);
    values.emplace_back(link(previous, e));
    file_->insert(kTable, kColumns, values);
    file_->commit();
  });
  if (!done) undo(*file_);
  return done;
}

Result<void> WriteJournal::probe() {
  const std::string time = MORVANTIS_TRY(now());
  auto done = guarded([&] {
    file_->begin();
    Entry e{time, "", "", "", "", "probe"};
    std::vector<Value> values;
    for (const std::string& f : fields(e)) values.emplace_back(f);
    values.emplace_back(std::string());
    file_->insert(kTable, kColumns, values);
    file_->rollback();
  });
  if (!done) undo(*file_);
  return done;
}

Result<void> WriteJournal::recordWrite(const VariableStore& store, const std::string& name,
                                       const Value& value, const std::string& error,
                                       const Value& before) {
  if (name.rfind("Ch1.", 0) != 0) return {};
  const std::string time = MORVANTIS_TRY(now());
  Entry e{time,
          text(store.held("Ch-1.intern<.aktuelle_maschine>")),
          name,
          text(value),
          text(store.held("Ch-1.intern<.passwort>")),
          error.empty() ? "OK" : error};
  e.station = station_;
  e.user = user_;
  e.field = fieldOf(name);
  e.oldValue = text(before);
  return append(e);
}

Result<void> WriteJournal::record(const VariableStore& store, Entry e) {
  e.time = MORVANTIS_TRY(now());
  if (e.machine.empty()) e.machine = text(store.held("Ch-1.intern<.aktuelle_maschine>"));
  e.passwordLevel = text(store.held("Ch-1.intern<.passwort>"));
  e.station = station_;
  e.user = user_;
  return append(e);
}

std::string WriteJournal::fieldOf(const std::string& name) {
  const auto open = name.find("<.");
  if (open == std::string::npos) return name;
  const auto close = name.find('>', open);
  return name.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
}

Result<std::vector<WriteJournal::Row>> WriteJournal::rows() {
  std::vector<Row> out;
  MORVANTIS_TRY_VOID(guarded([&] {
    for (const auto& r : file_->rows(kTable, columns_)) {
      // Columns an older journal lacks read as their fallback.
      std::vector<std::string> v;
      for (const std::string& c : kColumns) {
        const auto at = std::find(columns_.begin(), columns_.end(), c);
        std::string fallback;
        for (const Added& a : kAdded)
          if (c == a.name) fallback = a.fallback;
        v.push_back(at == columns_.end()
                        ? fallback
                        : textOf(r.values[static_cast<std::size_t>(at - columns_.begin())]));
      }
      Row row;
      row.id = r.rowid;
      row.entry = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
      row.hash = v[11];
      out.push_back(std::move(row));
    }
  }));
  return out;
}

Result<std::optional<WriteJournal::Break>> WriteJournal::verify() {
  const auto all = MORVANTIS_TRY(rows());
  std::optional<std::string> previous;  // none before the first chained row
  for (const Row& r : all) {
    if (!previous && r.hash.empty()) continue;  // from before the chain
    if (r.hash.empty()) return std::optional<Break>(Break{r.id, "the row carries no hash"});
    if (r.hash != link(previous.value_or(""), r.entry))
      return std::optional<Break>(
          Break{r.id,
                "its hash does not follow from the row before it and its own contents: this row "
                "was changed, or the row before it removed"});
    previous = r.hash;
  }
  return std::optional<Break>();
}

std::string WriteJournal::text(const Value& v) {
  if (v.isNull()) return "Null";
  if (v.isEmpty()) return "Empty";
  if (!v.isArray()) return v.toString();
  std::string out = "[";
  for (double e : v.elements()) out += (out.size() > 1 ? ", " : "") + numberText(e);
  return out + "]";
}

std::string WriteJournal::timeText(WallMicros t) {
  return formatWallTime(t, 3);
}

Result<std::string> WriteJournal::now() const {
  if (!clock_) return Error::in(file_->path(), "the journal is open to read only");
  return timeText(clock_->wallNow());
}

}  // namespace morvantis
