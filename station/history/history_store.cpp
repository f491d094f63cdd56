/*
 * Keeps status byte changes in an SQLite file, with machine designations in one table and the
 * changes referring to them by id. Opening loads the designations into ids_, which later lookups
 * use instead of the database. append() inserts a batch and prunes old rows in one transaction,
 * while rows_ caches the table's size so that the size bound needs no fresh count each time. Reads
 * go through range(), which gives each byte's state before the span and the changes inside it;
 * select() and latest() build on it.
 */
#include "station/history/history_store.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "platform/wall_time.h"
#include "station/state_file.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// IF NOT EXISTS lets each opening for writing run this again. The (machine, byte, t) index serves
// range() and the successor lookup in prune(); the index on t serves pruning oldest first.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS history_machines (
  id INTEGER PRIMARY KEY,
  designation TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS history_changes (
  t INTEGER NOT NULL,
  machine INTEGER NOT NULL,
  byte INTEGER NOT NULL CHECK (byte BETWEEN 0 AND 5),
  value INTEGER NOT NULL CHECK (value BETWEEN 0 AND 255),
  missing INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS history_changes_by_byte ON history_changes (machine, byte, t);
CREATE INDEX IF NOT EXISTS history_changes_by_time ON history_changes (t);
)";

using Cell = SqliteFile::Cell;

// A cell of another type, NULL included, reads as 0.
std::int64_t whole(const Cell& c) {
  const auto* i = std::get_if<std::int64_t>(&c);
  return i ? *i : 0;
}

ByteChange changeOf(const Cell& t, const Cell& value, const Cell& missing) {
  return {whole(t), static_cast<std::uint8_t>(whole(value) & 0xFF), whole(missing) != 0};
}

// At most this many rows go per append beyond what the append added, so
// that a file over its bounds shrinks over several flushes, never all at once.
constexpr std::int64_t kPruneSlack = 2000;

}  // namespace

HistoryStore::HistoryStore(std::unique_ptr<SqliteFile> file, const HistoryBounds& bounds)
    : file_(std::move(file)), bounds_(bounds) {
  path_ = file_->path();
}

HistoryStore::~HistoryStore() = default;

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::string& path,
                                                         const HistoryBounds& bounds) {
  // A flush a second must not cost a journal file and two disk syncs each
  // time; the last second of bit history is not worth them.
  auto file = MORVANTIS_TRY(openStateFile(path, true));
  std::unique_ptr<HistoryStore> s(new HistoryStore(std::move(file), bounds));
  MORVANTIS_TRY_VOID(s->prepare(true));
  return s;
}

// prepare(false) creates nothing, so the file must already have its tables; the default bounds do
// not matter here, as pruning happens only in append().
Result<std::unique_ptr<HistoryStore>> HistoryStore::openToRead(const std::string& path) {
  auto file = MORVANTIS_TRY(openStateFileToRead(path));
  std::unique_ptr<HistoryStore> s(new HistoryStore(std::move(file), {}));
  MORVANTIS_TRY_VOID(s->prepare(false));
  return s;
}

Result<void> HistoryStore::prepare(bool write) {
  if (write) MORVANTIS_TRY_VOID(file_->execute(kSchema));
  MORVANTIS_TRY_VOID(requireTables(*file_, {"history_machines", "history_changes"}, "history"));
  MORVANTIS_TRY(file_->run("SELECT id, designation FROM history_machines ORDER BY id", {},
                           [&](std::vector<Cell>& r) {
                             const auto* name = std::get_if<std::string>(&r[1]);
                             ids_.emplace_back(name ? *name : std::string(), whole(r[0]));
                           }));
  // Rows with times outside 0 to kLastWallTime are only counted here; range() leaves them out of
  // its results.
  MORVANTIS_TRY(file_->run("SELECT count(*) FROM history_changes WHERE t < 0 OR t > ?1",
                           {kLastWallTime}, [&](std::vector<Cell>& r) { damaged_ = whole(r[0]); }));
  return {};
}

// Searches the cached designations. With `add`, an unknown machine is inserted and cached at the
// end of ids_; without it, -1 means unknown.
Result<std::int64_t> HistoryStore::machineId(const std::string& machine, bool add) {
  for (const auto& [name, id] : ids_)
    if (name == machine) return id;
  if (!add) return std::int64_t{-1};
  const std::int64_t id =
      MORVANTIS_TRY(file_->insertCells("history_machines", {"designation"}, {machine}));
  ids_.emplace_back(machine, id);
  return id;
}

// Counts the table once, on first need; append() and prune() then adjust rows_ by what they add
// and delete.
Result<std::int64_t> HistoryStore::counted() const {
  if (!rows_)
    MORVANTIS_TRY(file_->run("SELECT count(*) FROM history_changes", {},
                             [&](std::vector<Cell>& r) { rows_ = whole(r[0]); }));
  return rows_.value_or(0);
}

std::int64_t HistoryStore::rows() const {
  const auto n = counted();
  return n ? *n : 0;
}

Result<void> HistoryStore::append(const std::vector<Row>& rows, WallMicros now) {
  const std::size_t known = ids_.size();
  // prune() and the addition at the end dereference rows_, so it must be filled first.
  MORVANTIS_TRY(counted());
  MORVANTIS_TRY_VOID(file_->begin());
  auto stored = [&]() -> Result<void> {
    std::vector<std::vector<Cell>> values;
    values.reserve(rows.size());
    for (const Row& r : rows) {
      const std::int64_t id = MORVANTIS_TRY(machineId(r.machine, true));
      values.push_back({r.change.time, id, std::int64_t{r.byte}, std::int64_t{r.change.value},
                        std::int64_t{r.change.missing ? 1 : 0}});
    }
    MORVANTIS_TRY_VOID(
        file_->runEach("INSERT INTO history_changes (t, machine, byte, value, missing) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       values));
    // rows_ does not include this batch yet, so prune() is given its size separately.
    MORVANTIS_TRY_VOID(prune(now, static_cast<std::int64_t>(rows.size())));
    return file_->commit();
  }();
  if (!stored) {
    // What failed to be stored is not counted; the caller keeps the rows.
    (void)file_->rollback();
    // New machines were cached at the end, so cutting back to the old length drops just those
    // whose inserts were undone.
    ids_.resize(known);
    return stored;
  }
  *rows_ += static_cast<std::int64_t>(rows.size());
  return {};
}

// Deletes by size when the table would exceed its row limit, otherwise by age, and never takes a
// byte's last row. Runs inside append()'s transaction, after the inserts.
Result<void> HistoryStore::prune(WallMicros now, std::int64_t added) {
  struct Candidate {
    std::int64_t rowid, machine, byte, t;
  };
  const std::int64_t room = kPruneSlack + added;
  const std::int64_t maxRows = std::max<std::int64_t>(bounds_.fileBytes / kRowBytes, 1);
  // With 990 rows, 30 added and a limit of 1000, the excess is 20; `room` caps it at 2000 more
  // than was added.
  const std::int64_t excess = std::min(*rows_ + added - maxRows, room);
  const WallMicros limit = now - std::chrono::microseconds(bounds_.age).count();
  // A byte's last row may turn up among the oldest yet must stay, so up to six more rows per
  // machine are fetched to still find enough to delete.
  const std::int64_t kept = static_cast<std::int64_t>(ids_.size()) * kStatusBytes;

  // Oldest first, by size or else by age; the bytes' last rows come along
  // and are kept below.
  std::vector<Candidate> found;
  auto take = [&](std::vector<Cell>& r) {
    found.push_back({whole(r[0]), whole(r[1]), whole(r[2]), whole(r[3])});
  };
  if (excess > 0)
    MORVANTIS_TRY(
        file_->run("SELECT rowid, machine, byte, t FROM history_changes ORDER BY t, rowid LIMIT ?1",
                   {excess + kept}, take));
  else
    MORVANTIS_TRY(
        file_->run("SELECT rowid, machine, byte, t FROM history_changes WHERE t <= ?1 "
                   "ORDER BY t, rowid LIMIT ?2",
                   {limit, room + kept}, take));
  if (found.empty()) return {};

  // A row may go when a later row of its byte follows it: by size any, by
  // age one at or before the limit, so the state at the limit stays known.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> byByte;
  for (std::size_t i = 0; i < found.size(); ++i)
    byByte[{found[i].machine, found[i].byte}].push_back(i);
  std::vector<std::int64_t> gone;
  for (const auto& [key, list] : byByte) {
    for (std::size_t j = 0; j < list.size(); ++j) {
      const Candidate& c = found[list[j]];
      std::optional<std::int64_t> next;
      if (j + 1 < list.size()) {
        next = found[list[j + 1]].t;
      } else {
        // The fetched list may end before the byte's rows do, so the table is asked for the
        // successor; rowid orders rows with equal times.
        MORVANTIS_TRY(file_->run(
            "SELECT t FROM history_changes WHERE machine = ?1 AND byte = ?2 AND "
            "(t > ?3 OR (t = ?3 AND rowid > ?4)) ORDER BY t, rowid LIMIT 1",
            {c.machine, c.byte, c.t, c.rowid}, [&](std::vector<Cell>& r) { next = whole(r[0]); }));
      }
      // By age, with a limit of 100 and rows at 50, 90 and 120, the row at 50 goes while 90 stays
      // as the state at 100.
      if (next && (excess > 0 || *next <= limit)) gone.push_back(c.rowid);
    }
  }
  if (excess > 0 && static_cast<std::int64_t>(gone.size()) > excess) {
    // By size only as many as are too many, the oldest.
    std::sort(gone.begin(), gone.end());
    gone.resize(static_cast<std::size_t>(excess));
  }
  std::vector<std::vector<Cell>> rowids;
  rowids.reserve(gone.size());
  for (std::int64_t id : gone) rowids.push_back({id});
  MORVANTIS_TRY_VOID(file_->runEach("DELETE FROM history_changes WHERE rowid = ?1", rowids));
  *rows_ -= static_cast<std::int64_t>(gone.size());
  return {};
}

Result<std::vector<std::string>> HistoryStore::machines() {
  std::vector<std::string> out;
  for (const auto& [name, id] : ids_) out.push_back(name);
  return out;
}

Result<MachineHistory> HistoryStore::range(const std::string& machine, WallMicros from,
                                           WallMicros to) {
  MachineHistory h;
  h.machine = machine;
  const std::int64_t id = MORVANTIS_TRY(machineId(machine, false));
  // An unknown machine is no error here: the result has no start states and no changes.
  if (id < 0) return h;
  // Damaged times (isStoredTime) stay out of every range.
  from = std::clamp<WallMicros>(from, 0, kLastWallTime + 1);
  // The end is exclusive, so one past kLastWallTime still lets in a change at that very time.
  to = std::clamp<WallMicros>(to, 0, kLastWallTime + 1);
  for (int b = 0; b < kStatusBytes; ++b) {
    // Strictly before `from`, as a change at `from` belongs to the span; of rows sharing a time,
    // the highest rowid wins.
    MORVANTIS_TRY(
        file_->run("SELECT t, value, missing FROM history_changes WHERE machine = ?1 AND byte = ?2 "
                   "AND t >= 0 AND t < ?3 ORDER BY t DESC, rowid DESC LIMIT 1",
                   {id, std::int64_t{b}, from},
                   [&](std::vector<Cell>& r) { h.start[b] = changeOf(r[0], r[1], r[2]); }));
    MORVANTIS_TRY(file_->run(
        "SELECT t, value, missing FROM history_changes WHERE machine = ?1 AND byte = ?2 "
        "AND t >= ?3 AND t < ?4 ORDER BY t, rowid",
        {id, std::int64_t{b}, from, to},
        [&](std::vector<Cell>& r) { h.changes[b].push_back(changeOf(r[0], r[1], r[2])); }));
  }
  return h;
}

Result<HistoryRange> HistoryStore::select(const std::string& machine, WallMicros from,
                                          WallMicros to) {
  HistoryRange r;
  r.from = from;
  r.to = to;
  std::vector<std::string> known = MORVANTIS_TRY(machines());
  // An empty name selects every known machine; an unknown one is an error that lists those held,
  // unlike in range().
  if (!machine.empty()) {
    if (std::find(known.begin(), known.end(), machine) == known.end()) {
      std::string list;
      for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
      return Error::in(
          path_, "has no history of machine \"" + machine + "\" (" +
                     (list.empty() ? std::string("it holds none") : "machines: " + list) + ")");
    }
    known = {machine};
  }
  for (const auto& m : known) r.machines.push_back(MORVANTIS_TRY(range(m, from, to)));
  return r;
}

Result<MachineHistory> HistoryStore::latest(const std::string& machine) {
  // Both ends are clamped to one past kLastWallTime, so the span is empty and `start` holds each
  // byte's last state.
  return range(machine, std::numeric_limits<WallMicros>::max(),
               std::numeric_limits<WallMicros>::max());
}

}  // namespace morvantis
