/*
 * Stores journal entries as hash-linked rows in a SQLite file and goes on in a new file when that
 * one is full. recordWrite and record complete an entry on the caller's thread and pass it to
 * queue, which runs commit there or on the worker. commit holds mutex_ while it opens the file if
 * needed, rotates it, links and inserts the row in one transaction, and then brings the anchor up
 * to date. Readers drain the worker first and take mutex_ after that, because a queued commit
 * needs the same mutex.
 */
#include "station/audit/write_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "runtime/serial_worker.h"
#include "runtime/variable_store.h"
#include "station/audit/journal_anchor.h"
#include "station/audit/journal_chain.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// The schema and several statements below spell this name out, so it cannot be changed here alone.
constexpr const char* kTable = "operator_writes";
// The columns of the first journals; a file without them is no journal.
const std::vector<std::string> kFirstColumns = {"time",  "machine",        "variable",
                                                "value", "password_level", "result"};
// Added later, with what older rows read as.
struct Added {
  const char* name;
  const char* fallback;
};
// The fallback serves twice: openFile makes it the column's DEFAULT, and readRows uses it for a
// file opened to read that lacks the column. It is pasted between single quotes in SQL, so it must
// not contain one.
constexpr Added kAdded[] = {{"action", "write"}, {"station", ""},   {"user", ""},
                            {"field", ""},       {"old_value", ""}, {"hash", ""}};
// The order is a contract: fields() gives its values in this order without the hash, and readRows
// takes them by index, with the hash last at 11.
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

// In a file the journal rotated to: the last row of the file before it,
// which the first row links to.
constexpr const char* kCarrySchema = R"(
CREATE TABLE journal_carry (id INTEGER NOT NULL, hash TEXT NOT NULL);
CREATE TRIGGER journal_carry_no_update BEFORE UPDATE ON journal_carry
BEGIN SELECT RAISE(ABORT, 'the write journal is append-only'); END;
CREATE TRIGGER journal_carry_no_delete BEFORE DELETE ON journal_carry
BEGIN SELECT RAISE(ABORT, 'the write journal is append-only'); END;
)";
// Its presence marks a file that goes on from another; readCarry takes a file without it as the
// start of a chain.
constexpr const char* kCarryTable = "journal_carry";

namespace fs = std::filesystem;

// "journal.db" rotated holding rows 1 to 500 is "journal.1-500.db".
std::string rotatedName(const std::string& path, std::int64_t first, std::int64_t last) {
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + "." + std::to_string(first) + "-" +
                             std::to_string(last) + p.extension().string()))
      .string();
}

// The first id of a rotated file's name, or nothing for another file.
std::optional<std::int64_t> rotatedFirst(const fs::path& journal, const fs::path& candidate) {
  const std::string stem = journal.stem().string() + ".";
  const std::string ext = journal.extension().string();
  const std::string name = candidate.filename().string();
  // Requires at least one character between stem and extension, so the lengths subtracted below
  // cannot wrap around. For "journal.1-500.db" the middle is "1-500" and the result 1.
  if (name.size() <= stem.size() + ext.size() || name.rfind(stem, 0) != 0 ||
      name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
    return std::nullopt;
  const std::string middle = name.substr(stem.size(), name.size() - stem.size() - ext.size());
  const auto dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return std::nullopt;
  std::int64_t first = 0;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    // The index limit holds the middle to 19 characters with its dash, which leaves at most 17
    // digits for the first id, so it cannot overflow. A second dash is refused here as a character
    // that is no digit.
    if (middle[i] < '0' || middle[i] > '9' || i > 18) return std::nullopt;
    if (i < dash) first = first * 10 + (middle[i] - '0');
  }
  return first;
}

std::vector<std::string> rotatedFiles(const std::string& path) {
  std::vector<std::pair<std::int64_t, std::string>> found;
  const fs::path journal(path);
  std::error_code ec;
  // An empty parent cannot be listed, so "." stands in for it; the results are still joined to the
  // original parent and keep the form of the caller's path.
  const fs::path folder = journal.parent_path().empty() ? fs::path(".") : journal.parent_path();
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (const auto first = rotatedFirst(journal, entry.path()))
      found.emplace_back(*first, (journal.parent_path() / entry.path().filename()).string());
  // Sorts by the id as a number. By name, "journal.1001-1500.db" would come before
  // "journal.501-1000.db", and openFile would take the wrong file as the newest.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::vector<std::string> fields(const WriteJournal::Entry& e) {
  return {e.time,   e.machine, e.variable, e.value, e.passwordLevel, e.result,
          e.action, e.station, e.user,     e.field, e.oldValue};
}

// After a failed write; a failure to undo it changes nothing of what the
// caller is told.
void undo(SqliteFile& file) {
  (void)file.rollback();
}

// Null becomes an empty string here, unlike in WriteJournal::text, which writes "Null"; stored
// cells and hashes are read back with this one.
std::string textOf(const Value& v) {
  return v.isNull() ? std::string() : v.toString();
}

}  // namespace

WriteJournal::WriteJournal(std::string path, std::unique_ptr<SqliteFile> file, Clock* clock)
    : path_(std::move(path)), file_(std::move(file)), clock_(clock) {}
WriteJournal::~WriteJournal() {
  // Goes first because queued commits still use the file, the mutex and the anchor.
  worker_.reset();
}

void WriteJournal::setUser(std::string user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void WriteJournal::setStation(std::string station) {
  std::lock_guard lock(mutex_);
  station_ = std::move(station);
}

std::string WriteJournal::user() const {
  std::lock_guard lock(mutex_);
  return user_;
}

std::string WriteJournal::station() const {
  std::lock_guard lock(mutex_);
  return station_;
}

void WriteJournal::commitOnWorker() {
  if (!worker_) worker_ = std::make_unique<SerialWorker>();
}

void WriteJournal::drain() {
  if (worker_) worker_->drain();
}

void WriteJournal::queue(const Entry& e, Committed committed) {
  // Called before the commit and outside mutex_, so a listener may call user() or station().
  onAppend(e);
  if (!worker_) {
    const auto done = commit(e);
    if (committed) committed(done);
    return;
  }
  // The entry is copied into the task, since the caller's reference may be gone when the worker
  // gets to it.
  worker_->post([this, e, committed = std::move(committed)] {
    const auto done = commit(e);
    if (committed) committed(done);
  });
}

Result<std::vector<std::string>> WriteJournal::checkColumns(SqliteFile& file) {
  std::vector<std::string> present;
  // SQLite's errors name the file already.
  {
    const auto columns = MORVANTIS_TRY(file.columns(kTable));
    auto has = [&](const std::string& want) {
      for (const auto& c : columns)
        if (c.name == want) return true;
      return false;
    };
    for (const auto& want : kFirstColumns)
      if (!has(want))
        return Error::in(file.path(), std::string("its table ") + kTable + " has no column " +
                                          want + "; expected a write journal");
    // The result follows the order of kColumns, whatever the order in the file.
    for (const auto& c : kColumns)
      if (has(c)) present.push_back(c);
  }
  return present;
}

Result<void> WriteJournal::openFile() {
  std::error_code ec;
  // Asked before the file is opened, because create would make it exist and the carry from the
  // last rotated file would be skipped.
  const bool exists = fs::exists(path_, ec);
  // A new file goes on from the file the journal was last rotated to.
  std::optional<Carry> carry;
  if (!exists) {
    const auto rotated = rotatedFiles(path_);
    if (!rotated.empty()) {
      auto before = MORVANTIS_TRY(openToRead(rotated.back()));
      // After "journal.1-500.db" this is id 500 with that row's hash. A file without rows of its
      // own passes on the carry it was given.
      carry = before->head();
      if (!carry)
        return Error::in(rotated.back(),
                         "the journal was rotated to this file, which holds no row");
    }
  }
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path_) : SqliteFile::create(path_));
  // One transaction: a new file's tables and triggers cost one sync, not one
  // each. Its write lock refuses here rather than at the first write a file
  // we cannot append to. A failure leaves it to the file's closing to roll back.
  MORVANTIS_TRY_VOID(file->begin());
  MORVANTIS_TRY_VOID(file->execute(kSchema));
  // Has to follow the schema, which gives a new file its table. That table has the first columns
  // only, so a new file gets the rest from the loop below just as an older journal does.
  const auto present = MORVANTIS_TRY(checkColumns(*file));
  for (const Added& a : kAdded)
    if (std::find(present.begin(), present.end(), a.name) == present.end())
      MORVANTIS_TRY_VOID(file->execute(std::string("ALTER TABLE operator_writes ADD COLUMN ") +
                                       a.name + " TEXT NOT NULL DEFAULT '" + a.fallback + "'"));
  // Reached for a new file only, which is why the carry table is created without IF NOT EXISTS.
  // With a carried id of 500 the first row here becomes 501.
  if (carry) {
    MORVANTIS_TRY_VOID(file->execute(kCarrySchema));
    MORVANTIS_TRY(file->run("INSERT INTO journal_carry (id, hash) VALUES (?1, ?2)",
                            {SqliteFile::Cell(carry->id), SqliteFile::Cell(carry->hash)}));
    // The ids go on from the file before.
    MORVANTIS_TRY(file->run("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)",
                            {SqliteFile::Cell(std::string(kTable)), SqliteFile::Cell(carry->id)}));
  }
  MORVANTIS_TRY_VOID(file->commit());
  // Set only once the transaction is committed: after a failure before this, file_ stays empty and
  // the next commit or read tries to open again. readCarry below reads through file_, so it has to
  // come after.
  file_ = std::move(file);
  columns_ = kColumns;
  carry_ = MORVANTIS_TRY(readCarry());
  return {};
}

Result<std::unique_ptr<WriteJournal>> WriteJournal::open(const std::string& path, Clock& clock,
                                                         Options options) {
  std::unique_ptr<WriteJournal> journal(new WriteJournal(path, nullptr, &clock));
  journal->options_ = std::move(options);
  MORVANTIS_TRY_VOID(journal->openFile());
  if (!journal->options_.anchor.empty()) {
    auto anchor = MORVANTIS_TRY(JournalAnchor::open(journal->options_.anchor));
    const auto head = journal->head();
    // An empty journal counts as row 0, so an anchor that holds any positive id refuses it. An
    // anchor at 120 refuses a journal ending at 118, while one ending at 121 is accepted and row
    // 121 is anchored below.
    const std::int64_t headId = head ? head->id : 0;
    if (anchor.lastId() > headId)
      return Error::in(path, "the anchor " + anchor.path() + " holds row " +
                                 std::to_string(anchor.lastId()) +
                                 ", but the journal ends at row " + std::to_string(headId) +
                                 ": its last rows were removed; keep the file and the anchor as "
                                 "they are for the inquiry, and start a new journal elsewhere");
    // Set before anchorRows, which does nothing without an anchor.
    journal->anchor_ = std::make_unique<JournalAnchor>(std::move(anchor));
    MORVANTIS_TRY_VOID(journal->anchorRows());
  }
  return journal;
}

Result<std::unique_ptr<WriteJournal>> WriteJournal::openToRead(const std::string& path) {
  auto file = MORVANTIS_TRY(SqliteFile::open(path));
  auto present = MORVANTIS_TRY(checkColumns(*file));
  std::unique_ptr<WriteJournal> journal(new WriteJournal(path, std::move(file), nullptr));
  // May be fewer than kColumns, since nothing is added to a file opened to read; readRows fills
  // the gaps.
  journal->columns_ = std::move(present);
  journal->carry_ = MORVANTIS_TRY(journal->readCarry());
  return journal;
}

Result<std::optional<WriteJournal::Carry>> WriteJournal::readCarry() {
  const auto tables = MORVANTIS_TRY(file_->tables());
  if (std::find(tables.begin(), tables.end(), kCarryTable) == tables.end())
    return std::optional<Carry>();
  std::vector<Carry> found;
  MORVANTIS_TRY(
      file_->run("SELECT id, hash FROM journal_carry", {}, [&](std::vector<SqliteFile::Cell>& c) {
        const auto* id = std::get_if<std::int64_t>(&c[0]);
        const auto* hash = std::get_if<std::string>(&c[1]);
        // An id that is no integer becomes -1, which the check below refuses together with a
        // missing or second row.
        found.push_back({id ? *id : -1, hash ? *hash : std::string()});
      }));
  if (found.size() != 1 || found[0].id < 0)
    return Error::in(file_->path(),
                     "its table journal_carry does not hold one row of id and hash: the link "
                     "to the file before it is damaged");
  return std::optional<Carry>(found[0]);
}

std::optional<WriteJournal::Carry> WriteJournal::head() {
  auto last = file_->lastRow(kTable, {"hash"});
  // Two tests in one: the read succeeded, and the table has a row. Otherwise the carried row
  // stands in, or nothing in the first file of a series.
  if (last && *last) return Carry{(*last)->rowid, textOf((*last)->values[0])};
  return carry_;
}

Result<void> WriteJournal::anchorRows() {
  if (!anchor_) return {};
  // Collected first and appended afterwards, so the anchor does not grow while the query that
  // starts from its last id is running.
  std::vector<Carry> rows;
  MORVANTIS_TRY(file_->run("SELECT id, hash FROM operator_writes WHERE id > ?1 ORDER BY id",
                           {SqliteFile::Cell(anchor_->lastId())},
                           [&](std::vector<SqliteFile::Cell>& c) {
                             const auto* id = std::get_if<std::int64_t>(&c[0]);
                             const auto* hash = std::get_if<std::string>(&c[1]);
                             // Rows with a hash of another version get no line in the anchor; the
                             // seal in commit takes them into the chain.
                             if (id && hash && JournalChain::versionOf(*hash) == 2)
                               rows.push_back({*id, *hash});
                           }));
  for (const Carry& r : rows) MORVANTIS_TRY_VOID(anchor_->append(r.id, r.hash));
  return {};
}

Result<void> WriteJournal::rotateIfFull() {
  if (options_.maxBytes == 0) return {};
  std::error_code ec;
  const auto size = fs::file_size(path_, ec);
  if (ec || size < options_.maxBytes) return {};
  std::int64_t first = 0, last = 0;
  MORVANTIS_TRY(file_->run("SELECT min(id), max(id) FROM operator_writes", {},
                           [&](std::vector<SqliteFile::Cell>& c) {
                             if (const auto* v = std::get_if<std::int64_t>(&c[0])) first = *v;
                             if (const auto* v = std::get_if<std::int64_t>(&c[1])) last = *v;
                           }));
  // min and max of an empty table are null and leave both at 0. Such a file is not rotated, as its
  // name needs ids and openFile needs a row to go on from.
  if (last == 0) return {};
  const std::string rotated = rotatedName(path_, first, last);
  // Closed before the rename, so that no open connection goes on using the file under its new
  // name.
  file_.reset();
  fs::rename(path_, rotated, ec);
  if (ec) {
    // Opens the file under its old name again, so the journal has a file when the error is
    // returned.
    MORVANTIS_TRY_VOID(openFile());
    return Error::in(path_, "the journal could not be rotated to " + rotated + ": " + ec.message());
  }
  // path_ is free now, so this makes a new file carrying on from the one just renamed. Old files
  // are removed only afterwards, because with keep at 0 that one goes too.
  MORVANTIS_TRY_VOID(openFile());
  // The oldest rotated files go beyond the number kept.
  auto all = rotatedFiles(path_);
  const auto keep = static_cast<std::size_t>(std::max(options_.keep, 0));
  // The list is oldest first: with 18 files and 16 kept, the first two go. One that cannot be
  // removed is met again at the next rotation.
  for (std::size_t i = 0; i + keep < all.size(); ++i) fs::remove(all[i], ec);
  return {};
}

Result<void> WriteJournal::append(const Entry& e) {
  // The commit below runs on the caller's thread even where a worker exists, so this row can come
  // before rows still queued.
  onAppend(e);
  return commit(e);
}

Result<void> WriteJournal::commit(const Entry& e) {
  std::lock_guard lock(mutex_);
  if (!file_) MORVANTIS_TRY_VOID(openFile());
  // Comes before the transaction, since rotating closes and replaces file_.
  MORVANTIS_TRY_VOID(rotateIfFull());
  // The lambda catches the early returns of the macros, so every failure inside passes through the
  // undo below.
  auto done = [&]() -> Result<void> {
    // The last row and the new one in one transaction: no other writer
    // comes between them.
    MORVANTIS_TRY_VOID(file_->begin());
    const auto last = MORVANTIS_TRY(file_->lastRow(kTable, {"hash"}));
    // Where the table is empty, the chain starts from the carried row, or from an empty hash and
    // id 1.
    std::string previous = carry_ ? carry_->hash : std::string();
    std::int64_t id = carry_ ? carry_->id + 1 : 1;
    // After the highest id ever given, as the table's AUTOINCREMENT would: a
    // row removed from the end leaves its gap rather than its id to another.
    MORVANTIS_TRY(file_->run("SELECT seq FROM sqlite_sequence WHERE name = ?1",
                             {SqliteFile::Cell(std::string(kTable))},
                             [&](std::vector<SqliteFile::Cell>& c) {
                               // If the last row is 40 but 42 was given once, the new row gets 43.
                               if (const auto* seq = std::get_if<std::int64_t>(&c[0]))
                                 id = std::max(id, *seq + 1);
                             }));
    if (last) {
      previous = textOf(last->values[0]);
      id = std::max(id, last->rowid + 1);
      // The first row of this version after older ones seals them all.
      if (JournalChain::versionOf(previous) != 2)
        previous = JournalChain::sealOf(MORVANTIS_TRY(readRows()));
    }
    std::vector<std::string> names = kColumns;
    // The id is chosen here and not left to SQLite, because the row's hash covers it and must be
    // known before the insert.
    names.insert(names.begin(), "id");
    std::vector<SqliteFile::Cell> cells{id};
    for (const std::string& f : fields(e)) cells.emplace_back(f);
    cells.emplace_back(JournalChain::link(id, previous, e));
    MORVANTIS_TRY(file_->insertCells(kTable, names, cells));
    return file_->commit();
  }();
  if (!done) {
    undo(*file_);
    return done;
  }
  // The row is stored by now, so an error from here concerns the anchor only. The next call asks
  // again for all rows after the anchor's last id.
  return anchorRows();
}

void WriteJournal::probeQueued(Committed probed) {
  if (!worker_) {
    const auto done = probe();
    if (probed) probed(done);
    return;
  }
  worker_->post([this, probed = std::move(probed)] {
    const auto done = probe();
    if (probed) probed(done);
  });
}

Result<void> WriteJournal::probe() {
  std::lock_guard lock(mutex_);
  if (!file_) MORVANTIS_TRY_VOID(openFile());
  // Fails for a journal opened to read, before a transaction is begun.
  const std::string time = MORVANTIS_TRY(now());
  auto done = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file_->begin());
    Entry e{time, "", "", "", "", "probe"};
    std::vector<Value> values;
    for (const std::string& f : fields(e)) values.emplace_back(f);
    // Stands for the hash, so that the values match kColumns in number; no link is needed for a
    // row that is rolled back.
    values.emplace_back(std::string());
    MORVANTIS_TRY(file_->insert(kTable, kColumns, values));
    // Takes back the row together with the id it used, so a probe leaves no gap.
    return file_->rollback();
  }();
  if (!done) undo(*file_);
  return done;
}

void WriteJournal::recordWrite(const VariableStore& store, const std::string& name,
                               const Value& value, const std::string& error, const Value& before,
                               Committed committed) {
  // A name without this prefix returns without a call to `committed`, so a caller must not wait
  // for one.
  if (name.rfind("Ch1.", 0) != 0) return;
  // Taken here and not in commit, so a row that waits in the queue still shows when the write was
  // made.
  auto time = now();
  if (!time) {
    if (committed) committed(std::move(time).error());
    return;
  }
  // The store is read now, on the caller's thread; the worker sees only the texts. The action
  // keeps its default, kWrite.
  Entry e{*time,
          text(store.held("Ch-1.intern<.aktuelle_maschine>")),
          name,
          text(value),
          text(store.held("Ch-1.intern<.passwort>")),
          error.empty() ? "OK" : error};
  e.station = station();
  e.user = user();
  e.field = fieldOf(name);
  e.oldValue = text(before);
  queue(e, std::move(committed));
}

void WriteJournal::record(const VariableStore& store, Entry e, Committed committed) {
  auto time = now();
  if (!time) {
    if (committed) committed(std::move(time).error());
    return;
  }
  e.time = *time;
  if (e.machine.empty()) e.machine = text(store.held("Ch-1.intern<.aktuelle_maschine>"));
  // Unlike the machine, these are overwritten whatever `e` came with.
  e.passwordLevel = text(store.held("Ch-1.intern<.passwort>"));
  e.station = station();
  e.user = user();
  queue(e, std::move(committed));
}

std::string WriteJournal::fieldOf(const std::string& name) {
  const auto open = name.find("<.");
  if (open == std::string::npos) return name;
  const auto close = name.find('>', open);
  // For "Ch1.a<.b>" open is 5 and close 8, so one character from 7 is taken: "b". Without a
  // closing bracket the rest of the name is taken.
  return name.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
}

Result<std::vector<WriteJournal::Row>> WriteJournal::rows() {
  // Has to come before the lock: a queued commit takes mutex_, and waiting for it while holding
  // the mutex would never end.
  drain();
  std::lock_guard lock(mutex_);
  return readRows();
}

Result<std::vector<WriteJournal::Row>> WriteJournal::readRows() {
  std::vector<Row> out;
  if (!file_) MORVANTIS_TRY_VOID(openFile());
  for (const auto& r : MORVANTIS_TRY(file_->rows(kTable, columns_))) {
    // Columns an older journal lacks read as their fallback.
    std::vector<std::string> v;
    for (const std::string& c : kColumns) {
      // The cells come in the order of columns_, so a column's place there is also its place in
      // the row.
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
  return out;
}

Result<WriteJournal::File> WriteJournal::chainFile() {
  drain();
  // One lock covers the carry and the rows, so no rotation in between can pair the carry of one
  // file with the rows of another.
  std::lock_guard lock(mutex_);
  File f;
  f.path = path_;
  // An absent column and an empty hash both read as an empty string in the rows; this keeps them
  // apart.
  f.hasHashColumn = std::find(columns_.begin(), columns_.end(), "hash") != columns_.end();
  f.carry = carry_;
  f.rows = MORVANTIS_TRY(readRows());
  return f;
}

Result<std::optional<WriteJournal::Break>> WriteJournal::verify() {
  const auto file = MORVANTIS_TRY(chainFile());
  // A list of one file and no anchor: a break between files, or rows missing from the end, need
  // the whole series and the anchor to show.
  return JournalChain::check({file}, nullptr).broken;
}

std::vector<std::string> WriteJournal::series(const std::string& path) {
  auto files = rotatedFiles(path);
  std::error_code ec;
  if (fs::exists(path, ec)) files.push_back(path);
  return files;
}

std::string WriteJournal::text(const Value& v) {
  // Null and Empty are written as words, which keeps them apart from an empty string. The limit
  // journal compares values in this form too.
  if (v.isNull()) return "Null";
  if (v.isEmpty()) return "Empty";
  if (!v.isArray()) return v.toString();
  std::string out = "[";
  // The text starts as "[", so a size above 1 means an element is already there and a comma is
  // due.
  for (double e : v.elements()) out += (out.size() > 1 ? ", " : "") + numberText(e);
  return out + "]";
}

std::string WriteJournal::timeText(WallMicros t) {
  return formatWallTime(t, 3);
}

Result<std::string> WriteJournal::now() const {
  // Only openToRead leaves the clock out, and it always sets file_, so the path can be read here.
  if (!clock_) return Error::in(file_->path(), "the journal is open to read only");
  return timeText(clock_->wallNow());
}

}  // namespace morvantis
