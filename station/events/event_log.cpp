#include "station/events/event_log.h"

#include <algorithm>
#include <thread>

#include "station/state_file.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "events";
constexpr const char* kCounts = "events_counts";

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  alarm INTEGER NOT NULL,
  time TEXT NOT NULL,
  condition TEXT NOT NULL,
  until TEXT NOT NULL,
  machine TEXT NOT NULL,
  source TEXT NOT NULL,
  text TEXT NOT NULL,
  acked_by TEXT NOT NULL,
  acked_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS events_counts (id INTEGER PRIMARY KEY, dropped INTEGER NOT NULL);
)";

// Stored to the millisecond, as lists of earlier versions hold them.
std::string stamp(WallMicros t) {
  return formatWallTime(t, 3);
}
std::string stamp(const std::optional<WallMicros>& t) {
  return t ? stamp(*t) : std::string();
}

// The whole row, by id: a new entry and a changed one are written alike.
constexpr const char* kWriteRow =
    "INSERT OR REPLACE INTO events (id, kind, alarm, time, condition, until, machine, source, "
    "text, acked_by, acked_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

std::vector<SqliteFile::Cell> cellsOf(const Event& e) {
  return {e.id,
          std::string(Event::word(e.kind)),
          std::int64_t{e.alarm ? 1 : 0},
          stamp(e.time),
          e.condition,
          stamp(e.until),
          e.machine,
          e.source,
          e.text,
          e.ackedBy,
          stamp(e.ackedAt)};
}

std::string textOf(SqliteFile::Cell& c) {
  auto* text = std::get_if<std::string>(&c);
  return text ? std::move(*text) : std::string();
}

// Rolls back what a failed change began, keeping the change's own error.
void abandon(SqliteFile& file) {
  (void)file.rollback();
}

}  // namespace

bool EventLog::Filter::matches(const Event& e) const {
  return (!kind || e.kind == *kind) && (!machine || e.machine == *machine);
}

// What the opening knew of the entries stored before this run, and the
// thread that reads them.
struct EventLog::Earlier {
  std::string path;
  std::int64_t lastId = 0;  // theirs are the ids up to this one
  int unacknowledged = 0;   // alarms among them not acknowledged
  std::thread reader;
  // Written by the reader, read once it has ended.
  std::vector<Event> events;
  std::string problem;
};

EventLog::EventLog(std::unique_ptr<SqliteFile> file, Clock& clock, Options options, Post post)
    : file_(std::move(file)),
      clock_(clock),
      options_(options),
      post_(std::move(post)),
      self_(std::make_shared<EventLog*>(this)) {
  if (options_.capacity == 0) options_.capacity = 1;
}

EventLog::~EventLog() {
  if (earlier_ && earlier_->reader.joinable()) earlier_->reader.join();
  // What waits is written as the station stops (a failure was told already).
  (void)flush();
}

Result<std::unique_ptr<EventLog>> EventLog::open(const std::string& path, Clock& clock,
                                                 Options options, Post post) {
  // Alarms of a fast bit come and go many times a second: each event must
  // not wait for the disk (a power cut may lose the last ones, never the file).
  auto file = MORVANTIS_TRY(openStateFile(path, true));
  MORVANTIS_TRY_VOID(file->execute(kSchema));
  std::unique_ptr<EventLog> log(new EventLog(std::move(file), clock, options, std::move(post)));
  MORVANTIS_TRY_VOID(log->openStored());
  return log;
}

Result<void> EventLog::openStored() {
  auto earlier = std::make_unique<Earlier>();
  earlier->path = file_->path();
  // Conditions still open from an earlier run end now: nobody watched them
  // since. Asked first: a write at opening waits for the file's check.
  std::int64_t open = 0;
  MORVANTIS_TRY(
      file_->run("SELECT EXISTS (SELECT 1 FROM events WHERE condition <> '' AND until = '')", {},
                 [&](std::vector<SqliteFile::Cell>& c) {
                   if (const auto* n = std::get_if<std::int64_t>(&c[0])) open = *n;
                 }));
  if (open)
    MORVANTIS_TRY(file_->run("UPDATE events SET until = ?1 WHERE condition <> '' AND until = ''",
                             {SqliteFile::Cell(stamp(clock_.wallNow()))}));
  MORVANTIS_TRY(file_->run(
      "SELECT coalesce(max(id), 0), coalesce(sum(alarm <> 0 AND acked_at = ''), 0) FROM events", {},
      [&](std::vector<SqliteFile::Cell>& c) {
        const auto* last = std::get_if<std::int64_t>(&c[0]);
        const auto* open = std::get_if<std::int64_t>(&c[1]);
        earlier->lastId = last ? *last : 0;
        earlier->unacknowledged = open ? static_cast<int>(*open) : 0;
      }));
  // Ids are never given twice, also those of entries the bound dropped.
  std::int64_t given = earlier->lastId;
  MORVANTIS_TRY(file_->run("SELECT seq FROM sqlite_sequence WHERE name = 'events'", {},
                           [&](std::vector<SqliteFile::Cell>& c) {
                             if (const auto* seq = std::get_if<std::int64_t>(&c[0]))
                               given = std::max(given, *seq);
                           }));
  nextId_ = given + 1;
  lastStored_ = given;
  if (const auto counts = MORVANTIS_TRY(file_->row(kCounts, {"dropped"}, 1)); !counts)
    MORVANTIS_TRY(
        file_->run("INSERT OR IGNORE INTO events_counts (id, dropped) VALUES (1, 0)", {}));
  else if (counts->values[0].isNumeric())
    dropped_ = static_cast<std::int64_t>(counts->values[0].toDouble());
  if (earlier->lastId == 0) return {};
  earlier_ = std::move(earlier);
  earlier_->reader = std::thread([this, e = earlier_.get()] { read(*e); });
  return {};
}

// On the reader's thread: only the Earlier's own fields.
void EventLog::read(Earlier& earlier) {
  auto file = SqliteFile::open(earlier.path);
  if (!file) {
    earlier.problem = file.error().text();
  } else {
    // Cells, whose texts move into the events.
    auto read = (*file)->run(
        "SELECT id, kind, alarm, time, condition, until, machine, source, text, acked_by, "
        "acked_at FROM events WHERE id <= ?1 ORDER BY id",
        {SqliteFile::Cell(earlier.lastId)}, [&](std::vector<SqliteFile::Cell>& cells) {
          const auto* id = std::get_if<std::int64_t>(&cells[0]);
          const auto kind = Event::kindOf(textOf(cells[1]));
          const auto time = readWallStamp(textOf(cells[3]));
          if (!id || !kind || !time) {
            if (earlier.problem.empty())
              earlier.problem = Error::in(earlier.path, "row " + std::to_string(id ? *id : 0) +
                                                            " of table " + kTable +
                                                            ": a kind and a time (ISO 8601, "
                                                            "UTC) expected; left out")
                                    .text();
            return;
          }
          Event e;
          e.id = *id;
          e.kind = *kind;
          const auto* whole = std::get_if<std::int64_t>(&cells[2]);
          const auto* real = std::get_if<double>(&cells[2]);
          const Value alarm = whole ? Value::whole(*whole) : real ? Value::number(*real) : Value();
          e.alarm = alarm.isNumeric() && alarm.toInt32() != 0;
          e.time = *time;
          e.condition = textOf(cells[4]);
          e.until = readWallStamp(textOf(cells[5]));
          e.machine = textOf(cells[6]);
          e.source = textOf(cells[7]);
          e.text = textOf(cells[8]);
          e.ackedBy = textOf(cells[9]);
          e.ackedAt = readWallStamp(textOf(cells[10]));
          earlier.events.push_back(std::move(e));
        });
    if (!read) earlier.problem = read.error().text();
  }
  if (post_)
    post_([self = std::weak_ptr<EventLog*>(self_)] {
      if (auto log = self.lock()) {
        if (!(*log)->earlier_) return;
        (*log)->joinNow();
        (*log)->changed();
      }
    });
}

void EventLog::join() const {
  if (earlier_) const_cast<EventLog*>(this)->joinNow();
}

void EventLog::joinNow() {
  auto earlier = std::move(earlier_);
  if (!earlier) return;
  if (earlier->reader.joinable()) earlier->reader.join();
  for (auto it = earlier->events.rbegin(); it != earlier->events.rend(); ++it)
    events_.push_front(std::move(*it));
  // This run's entries went in beside the earlier ones: the oldest beyond
  // the bound go now, from the file too.
  trim();
  Result<void> written = flush();
  if (!earlier->problem.empty())
    onFailure(earlier->problem);
  else if (!written)
    onFailure(written.error().text());
}

void EventLog::trim() {
  while (events_.size() > options_.capacity) {
    const std::int64_t id = events_.front().id;
    // One never written needs no row removed.
    if (dirty_.erase(id) == 0 || id <= lastStored_) gone_.push_back(id);
    events_.pop_front();
    ++dropped_;
    countsDirty_ = true;
  }
}

void EventLog::written(std::int64_t id) {
  if (dirty_.empty() && gone_.empty() && !countsDirty_) waitingSince_ = clock_.now();
  dirty_.insert(id);
}

Result<void> EventLog::tick() {
  if (dirty_.empty() && gone_.empty() && !countsDirty_) return {};
  if (clock_.now() - waitingSince_ < kWriteEvery) return {};
  return flush();
}

Result<void> EventLog::flush() {
  if (dirty_.empty() && gone_.empty() && !countsDirty_) return {};
  auto written = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file_->begin());
    for (std::int64_t id : gone_) MORVANTIS_TRY(file_->remove(kTable, id));
    std::vector<std::vector<SqliteFile::Cell>> rows;
    // The waiting are the newest: found from the end.
    auto at = events_.rbegin();
    for (auto id = dirty_.rbegin(); id != dirty_.rend(); ++id) {
      while (at != events_.rend() && at->id > *id) ++at;
      if (at != events_.rend() && at->id == *id) rows.push_back(cellsOf(*at));
    }
    MORVANTIS_TRY_VOID(file_->runEach(kWriteRow, rows));
    if (countsDirty_)
      MORVANTIS_TRY(file_->update(kCounts, 1, {"dropped"}, {Value::whole(dropped_)}));
    return file_->commit();
  }();
  if (!written) {
    // All waits for the next try; the list keeps them meanwhile.
    abandon(*file_);
    return written;
  }
  if (!dirty_.empty()) lastStored_ = std::max(lastStored_, *dirty_.rbegin());
  dirty_.clear();
  gone_.clear();
  countsDirty_ = false;
  return {};
}

void EventLog::changed() {
  onChanged();
}

Result<std::int64_t> EventLog::add(Event e) {
  e.time = clock_.wallNow();
  e.until.reset();
  e.ackedAt.reset();
  e.ackedBy.clear();
  e.id = nextId_++;
  const std::int64_t id = e.id;
  events_.push_back(std::move(e));
  written(id);
  // Earlier entries not joined yet are bounded when they join.
  trim();
  Result<void> stored = tick();
  changed();
  if (!stored) return std::move(stored).error();
  return id;
}

Result<bool> EventLog::amendNewest(std::int64_t id, std::string source, std::string text) {
  if (events_.empty() || events_.back().id != id) return false;
  return amend(id, std::move(source), std::move(text));
}

Result<bool> EventLog::amend(std::int64_t id, std::string source, std::string text) {
  Event* e = findMutable(id);
  // This run's entries are the ones amended; an earlier one waits for its reader.
  if (!e && earlier_) {
    joinNow();
    e = findMutable(id);
  }
  if (!e) return false;
  e->source = std::move(source);
  e->text = std::move(text);
  written(id);
  Result<void> stored = tick();
  changed();
  if (!stored) return std::move(stored).error();
  return true;
}

Result<std::int64_t> EventLog::begin(const std::string& name, Event e) {
  for (const Event& o : events_)
    if (o.condition == name && o.ongoing()) return o.id;
  e.condition = name;
  return add(std::move(e));
}

Result<void> EventLog::end(const std::string& name) {
  for (Event& e : events_)
    if (e.condition == name && e.ongoing()) {
      e.until = clock_.wallNow();
      written(e.id);
      Result<void> stored = tick();
      changed();
      return stored;
    }
  return {};
}

Result<void> EventLog::acknowledge(const std::vector<std::int64_t>& ids, const std::string& by) {
  joinNow();
  const auto now = clock_.wallNow();
  std::vector<Event*> touched;
  for (std::int64_t id : ids)
    if (Event* e = findMutable(id); e && !e->acknowledged()) {
      e->ackedAt = now;
      e->ackedBy = by;
      touched.push_back(e);
    }
  if (touched.empty()) return {};
  // What the operator did is written at once, with what waits: one
  // transaction for a thousand rows.
  for (Event* e : touched) written(e->id);
  Result<void> stored = flush();
  changed();
  return stored;
}

std::vector<const Event*> EventLog::newestFirst(const Filter& filter) const {
  join();
  std::vector<const Event*> out;
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (filter.matches(*it)) out.push_back(&*it);
  return out;
}

Event* EventLog::findMutable(std::int64_t id) {
  // Newest first: those asked for are mostly this run's.
  for (auto e = events_.rbegin(); e != events_.rend(); ++e)
    if (e->id == id) return &*e;
  return nullptr;
}

const Event* EventLog::find(std::int64_t id) const {
  join();
  return const_cast<EventLog*>(this)->findMutable(id);
}

int EventLog::unacknowledgedAlarms() const {
  return (earlier_ ? earlier_->unacknowledged : 0) +
         static_cast<int>(std::count_if(events_.begin(), events_.end(), [](const Event& e) {
           return e.alarm && !e.acknowledged();
         }));
}

// Earlier conditions all ended at the opening: this run's are the ones that
// may be ongoing.
bool EventLog::ongoing(const std::string& condition) const {
  return std::any_of(events_.begin(), events_.end(),
                     [&](const Event& e) { return e.condition == condition && e.ongoing(); });
}

}  // namespace morvantis
