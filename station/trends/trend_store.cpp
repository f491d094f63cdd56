/*
 * Keeps trend samples in an SQLite file, with five levels of min/max buckets folded from them.
 * Samples enter through append, which in one transaction resolves tag ids, inserts the rows,
 * updates the levels and prunes. The row count, the known tags and each tag's newest buckets are
 * mirrored in memory, loaded by prepare or on first use, and later writes build on them. Reads by
 * tag go through tagId first; reads by number use the sample's rowid.
 */
#include "station/trends/trend_store.h"

#include <algorithm>

#include "station/state_file.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// A NULL value in trend_samples is a bad sample. The index on (tag, t) serves samples() and
// before(), the one on t the pruning. trend_levels is clustered by its key, so one tag's range at
// one level is a contiguous run.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS trend_tags (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS trend_samples (
  t INTEGER NOT NULL,
  tag INTEGER NOT NULL,
  value REAL
);
CREATE INDEX IF NOT EXISTS trend_samples_by_tag ON trend_samples (tag, t);
CREATE INDEX IF NOT EXISTS trend_samples_by_time ON trend_samples (t);
CREATE TABLE IF NOT EXISTS trend_levels (
  level INTEGER NOT NULL,
  tag INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  vmin REAL,
  vmax REAL,
  vlast REAL,
  samples INTEGER NOT NULL,
  good INTEGER NOT NULL,
  PRIMARY KEY (level, tag, bucket)
) WITHOUT ROWID;
)";

using Cell = SqliteFile::Cell;

// Gives 0 for a cell without an integer, so max(rowid) over an empty table, which is NULL, reads
// as 0.
std::int64_t whole(const Cell& c) {
  const auto* i = std::get_if<std::int64_t>(&c);
  return i ? *i : 0;
}

std::optional<double> real(const Cell& c) {
  if (const auto* d = std::get_if<double>(&c)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
  return std::nullopt;
}

Cell cell(const std::optional<double>& v) {
  return v ? Cell{*v} : Cell{};
}

TrendSample sampleOf(const Cell& t, const Cell& value) {
  const auto v = real(value);
  return {whole(t), v.value_or(0), v.has_value()};
}

// Cells are taken by position: a query must select bucket, vmin, vmax, vlast, samples, good, in
// the order of TrendBucket's fields.
TrendBucket bucketOf(std::vector<Cell>& r) {
  return {whole(r[0]), real(r[1]), real(r[2]), real(r[3]), whole(r[4]), whole(r[5])};
}

// At most this many rows go per append beyond what it added, so that a file
// over its bounds shrinks over several flushes, never all at once.
constexpr std::int64_t kPruneSlack = 5000;
// The levels are pruned by age once per this many appends (a flush a second).
constexpr std::int64_t kLevelPruneEvery = 60;

}  // namespace

TrendStore::TrendStore(std::unique_ptr<SqliteFile> file, const TrendBounds& bounds)
    : file_(std::move(file)), bounds_(bounds) {
  path_ = file_->path();
}

// Defined here because the unique_ptr member needs SqliteFile complete to delete it, and the
// header only declares it.
TrendStore::~TrendStore() = default;

Result<std::unique_ptr<TrendStore>> TrendStore::open(const std::string& path,
                                                     const TrendBounds& bounds) {
  // The write-ahead log lets the screen's reader read while samples go in;
  // the last second is not worth a disk sync per flush. Checked as the bit
  // history's opening checks the file they share (once for both): samples
  // never go into a damaged file.
  auto file = MORVANTIS_TRY(openStateFile(path, true));
  std::unique_ptr<TrendStore> s(new TrendStore(std::move(file), bounds));
  MORVANTIS_TRY_VOID(s->prepare(true));
  return s;
}

Result<std::unique_ptr<TrendStore>> TrendStore::openToRead(const std::string& path) {
  auto file = MORVANTIS_TRY(openStateFileToRead(path));
  std::unique_ptr<TrendStore> s(new TrendStore(std::move(file), {}));
  MORVANTIS_TRY_VOID(s->prepare(false));
  return s;
}

// A writer makes the tables before they are required; a reader makes none. Loading by id keeps
// ids_ in the order of first recording. rows_ is counted once here, and append and prune carry it
// on.
Result<void> TrendStore::prepare(bool write) {
  if (write) MORVANTIS_TRY_VOID(file_->execute(kSchema));
  MORVANTIS_TRY_VOID(
      requireTables(*file_, {"trend_tags", "trend_samples", "trend_levels"}, "trends"));
  MORVANTIS_TRY(
      file_->run("SELECT id, name FROM trend_tags ORDER BY id", {}, [&](std::vector<Cell>& r) {
        const auto* name = std::get_if<std::string>(&r[1]);
        ids_.emplace_back(name ? *name : std::string(), whole(r[0]));
      }));
  MORVANTIS_TRY(file_->run("SELECT count(*) FROM trend_samples", {},
                           [&](std::vector<Cell>& r) { rows_ = whole(r[0]); }));
  return {};
}

// With add false, an unknown tag gives -1 and is not remembered, so a later call asks the file
// again. With add true, the new row belongs to append's open transaction.
Result<std::int64_t> TrendStore::tagId(const std::string& tag, bool add) {
  for (const auto& [name, id] : ids_)
    if (name == tag) return id;
  if (!add) {
    // Another connection (the recorder's) may have added it since this one read the tags.
    std::int64_t found = -1;
    MORVANTIS_TRY(file_->run("SELECT id FROM trend_tags WHERE name = ?1", {tag},
                             [&](std::vector<Cell>& r) { found = whole(r[0]); }));
    if (found >= 0) ids_.emplace_back(tag, found);
    return found;
  }
  const std::int64_t id = MORVANTIS_TRY(file_->insertCells("trend_tags", {"name"}, {tag}));
  ids_.emplace_back(tag, id);
  return id;
}

std::vector<std::string> TrendStore::tags() const {
  std::vector<std::string> out;
  for (const auto& [name, id] : ids_) out.push_back(name);
  return out;
}

// Stops at the first unknown tag: if the file holds A and B, asking for C gives the error text:
// has no trend of tag "C" (tags: A, B).
Result<void> TrendStore::knows(const std::vector<std::string>& tags) {
  for (const std::string& t : tags) {
    if (MORVANTIS_TRY(tagId(t, false)) >= 0) continue;
    std::string list;
    for (const auto& [name, id] : ids_) list += (list.empty() ? "" : ", ") + name;
    return Error::in(path_, "has no trend of tag \"" + t + "\" (" +
                                (list.empty() ? std::string("it holds none") : "tags: " + list) +
                                ")");
  }
  return {};
}

Result<void> TrendStore::append(const std::vector<Row>& rows, WallMicros now) {
  // ids_ and open_ change in memory before the commit, so their earlier state is kept for a
  // rollback.
  const std::size_t known = ids_.size();
  const auto open = open_;
  MORVANTIS_TRY_VOID(file_->begin());
  // The steps sit in a lambda so that an early return from one of them still reaches the rollback
  // below.
  auto done = [&]() -> Result<void> {
    std::vector<std::vector<Cell>> values;
    std::vector<std::pair<std::int64_t, TrendSample>> byId;
    values.reserve(rows.size());
    byId.reserve(rows.size());
    for (const Row& r : rows) {
      const std::int64_t id = MORVANTIS_TRY(tagId(r.tag, true));
      values.push_back({r.sample.time, id, r.sample.good ? Cell{r.sample.value} : Cell{}});
      byId.emplace_back(id, r.sample);
    }
    MORVANTIS_TRY_VOID(
        file_->runEach("INSERT INTO trend_samples (t, tag, value) VALUES (?1, ?2, ?3)", values));
    MORVANTIS_TRY_VOID(writeLevels(byId));
    MORVANTIS_TRY_VOID(prune(now, static_cast<std::int64_t>(rows.size())));
    return file_->commit();
  }();
  if (done) {
    rows_ += static_cast<std::int64_t>(rows.size());
    return done;
  }
  // What failed to be stored is not counted; the caller keeps the rows.
  (void)file_->rollback();
  // New tags go at the end of ids_, so cutting it to its old length drops just those whose rows
  // were rolled back.
  ids_.resize(known);
  open_ = open;
  return done;
}

// Each level is folded from the samples themselves, not from the level below. At a width of 10 s,
// samples at 8, 12 and 31 s fill buckets 0, 1 and 3: the first two are queued when the next
// begins, the third after the loop, and bucket 2 gets no row. A tag's rows must come in time
// order, since a bucket returned to would start empty and replace its stored row.
Result<void> TrendStore::writeLevels(
    const std::vector<std::pair<std::int64_t, TrendSample>>& rows) {
  std::vector<std::vector<Cell>> changed;
  auto put = [&](std::int64_t tag, int level, const TrendBucket& b) {
    changed.push_back({std::int64_t{level}, tag, b.index, cell(b.min), cell(b.max), cell(b.last),
                       b.samples, b.good});
  };
  for (int level = 0; level < static_cast<int>(kTrendLevelMicros.size()); ++level) {
    const std::int64_t width = kTrendLevelMicros[static_cast<std::size_t>(level)];
    std::vector<std::pair<std::int64_t, int>> touched;
    for (const auto& [tag, sample] : rows) {
      const std::pair<std::int64_t, int> key{tag, level};
      auto at = open_.find(key);
      // Nothing in memory for this tag and level yet: the newest stored bucket is read, so that
      // one begun before a restart goes on filling.
      if (at == open_.end()) {
        TrendBucket newest;
        newest.index = -1;
        MORVANTIS_TRY(file_->run(
            "SELECT bucket, vmin, vmax, vlast, samples, good FROM trend_levels "
            "WHERE level = ?1 AND tag = ?2 ORDER BY bucket DESC LIMIT 1",
            {std::int64_t{level}, tag}, [&](std::vector<Cell>& r) { newest = bucketOf(r); }));
        at = open_.emplace(key, newest).first;
      }
      // Floor division: times before 1970 go in the bucket below.
      const std::int64_t index =
          sample.time >= 0 ? sample.time / width : -((-sample.time + width - 1) / width);
      TrendBucket& b = at->second;
      if (b.index != index) {
        // A bucket this flush filled is done once a later one begins.
        if (b.index >= 0 && std::find(touched.begin(), touched.end(), key) != touched.end())
          put(tag, level, b);
        touched.erase(std::remove(touched.begin(), touched.end(), key), touched.end());
        b = TrendBucket{};
        b.index = index;
      }
      fold(b, sample);
      if (std::find(touched.begin(), touched.end(), key) == touched.end()) touched.push_back(key);
    }
    // The newest bucket is written though it may still fill; the next flush folds on from open_
    // and replaces the row.
    for (const auto& key : touched) put(key.first, level, open_.at(key));
  }
  return file_->runEach(
      "INSERT OR REPLACE INTO trend_levels (level, tag, bucket, vmin, vmax, vlast, samples, good) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      changed);
}

// Runs inside append's transaction, before the new rows are in rows_, hence `added`. Size comes
// first: the age limit is applied only when no rows are in excess.
Result<void> TrendStore::prune(WallMicros now, std::int64_t added) {
  const std::int64_t room = kPruneSlack + added;
  // The default 512 MiB allows 536,870,912 / 48 = 11,184,810 rows. The floor of 1 keeps a tiny
  // bound from emptying the table.
  const std::int64_t maxRows = std::max<std::int64_t>(bounds_.fileBytes / kRowBytes, 1);
  // With 100 rows added and 20,000 in excess, 5,100 go, so the table shrinks by 5,000 in that
  // append.
  const std::int64_t excess = std::min(rows_ + added - maxRows, room);
  const WallMicros limit = now - std::chrono::microseconds(bounds_.age).count();
  std::int64_t gone = 0;
  if (excess > 0)
    gone =
        MORVANTIS_TRY(file_->run("DELETE FROM trend_samples WHERE rowid IN "
                                 "(SELECT rowid FROM trend_samples ORDER BY t LIMIT ?1)",
                                 {excess}));
  else
    // The newest sample stays even when it is too old: an emptied table
    // would number its next sample from 1 again, below what the plant holds.
    gone = MORVANTIS_TRY(
        file_->run("DELETE FROM trend_samples WHERE rowid IN "
                   "(SELECT rowid FROM trend_samples WHERE t < ?1 AND "
                   "rowid < (SELECT max(rowid) FROM trend_samples) ORDER BY t LIMIT ?2)",
                   {limit, room}));
  rows_ -= gone;
  if (++appends_ % kLevelPruneEvery != 0) return {};
  // The levels keep no bucket that ended before the oldest sample kept.
  std::int64_t oldest = limit;
  // Pruning by size can leave the oldest sample newer than the age limit, so the later of the two
  // times counts; an empty table leaves the limit.
  MORVANTIS_TRY(file_->run("SELECT min(t) FROM trend_samples", {}, [&](std::vector<Cell>& r) {
    if (std::holds_alternative<std::int64_t>(r[0])) oldest = std::max(oldest, whole(r[0]));
  }));
  for (const auto& [name, id] : ids_)
    for (int level = 0; level < static_cast<int>(kTrendLevelMicros.size()); ++level) {
      const std::int64_t width = kTrendLevelMicros[static_cast<std::size_t>(level)];
      // At a width of 1 s, an oldest time of 100.5 s gives 100 - 1 = 99: buckets up to 98 go, and
      // 99 stays as a margin.
      MORVANTIS_TRY(
          file_->run("DELETE FROM trend_levels WHERE level = ?1 AND tag = ?2 AND bucket < ?3",
                     {std::int64_t{level}, id, oldest / width - 1}));
    }
  return {};
}

Result<std::vector<TrendSample>> TrendStore::samples(const std::string& tag, WallMicros from,
                                                     WallMicros to) {
  std::vector<TrendSample> out;
  const std::int64_t id = MORVANTIS_TRY(tagId(tag, false));
  if (id < 0) return out;
  MORVANTIS_TRY(file_->run(
      "SELECT t, value FROM trend_samples WHERE tag = ?1 AND t >= ?2 AND t < ?3 "
      "ORDER BY t, rowid",
      {id, from, to}, [&](std::vector<Cell>& r) { out.push_back(sampleOf(r[0], r[1])); }));
  return out;
}

// Gives the value already in force where a range read by samples() begins. Of several samples at
// the same time, the one stored last wins.
Result<std::optional<TrendSample>> TrendStore::before(const std::string& tag, WallMicros time) {
  std::optional<TrendSample> out;
  const std::int64_t id = MORVANTIS_TRY(tagId(tag, false));
  if (id < 0) return out;
  MORVANTIS_TRY(
      file_->run("SELECT t, value FROM trend_samples WHERE tag = ?1 AND t < ?2 "
                 "ORDER BY t DESC, rowid DESC LIMIT 1",
                 {id, time}, [&](std::vector<Cell>& r) { out = sampleOf(r[0], r[1]); }));
  return out;
}

// Passing the last number received continues where the previous call stopped.
Result<std::vector<TrendStore::Numbered>> TrendStore::after(std::int64_t id, int limit) {
  std::vector<Numbered> out;
  // A sample's number is its rowid: the oldest go first when the file is
  // pruned, so a new sample's number is above every number handed out.
  MORVANTIS_TRY(file_->run(
      "SELECT s.rowid, n.name, s.t, s.value FROM trend_samples s JOIN trend_tags n "
      "ON n.id = s.tag WHERE s.rowid > ?1 ORDER BY s.rowid LIMIT ?2",
      {id, std::int64_t{limit}}, [&](std::vector<Cell>& r) {
        const auto* name = std::get_if<std::string>(&r[1]);
        out.push_back({whole(r[0]), {name ? *name : std::string(), sampleOf(r[2], r[3])}});
      }));
  return out;
}

Result<std::int64_t> TrendStore::lastNumber() {
  std::int64_t last = 0;
  MORVANTIS_TRY(file_->run("SELECT max(rowid) FROM trend_samples", {},
                           [&](std::vector<Cell>& r) { last = whole(r[0]); }));
  return last;
}

Result<std::vector<TrendBucket>> TrendStore::buckets(const std::string& tag, int level,
                                                     WallMicros from, WallMicros to) {
  std::vector<TrendBucket> out;
  // A level out of range gives an empty result, not an error.
  if (level < 0 || level >= static_cast<int>(kTrendLevelMicros.size())) return out;
  const std::int64_t width = kTrendLevelMicros[static_cast<std::size_t>(level)];
  // Rounds up to the first bucket that begins at or after t. At a width of 10 s, from 25 s to 60 s
  // gives 3 and 6, so buckets 3, 4 and 5 are read. For negative t, plain division already rounds
  // up: -25 s gives -2, which begins at -20 s.
  const auto first = [&](WallMicros t) { return t >= 0 ? (t + width - 1) / width : t / width; };
  const std::int64_t id = MORVANTIS_TRY(tagId(tag, false));
  if (id < 0) return out;
  MORVANTIS_TRY(
      file_->run("SELECT bucket, vmin, vmax, vlast, samples, good FROM trend_levels "
                 "WHERE level = ?1 AND tag = ?2 AND bucket >= ?3 AND bucket < ?4 ORDER BY bucket",
                 {std::int64_t{level}, id, first(from), first(to)},
                 [&](std::vector<Cell>& r) { out.push_back(bucketOf(r)); }));
  return out;
}

}  // namespace morvantis
