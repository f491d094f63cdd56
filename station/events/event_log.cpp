#include "station/events/event_log.h"

#include <algorithm>
#include <filesystem>

#include "station/state_check.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

constexpr const char* kTable = "events";
constexpr const char* kCounts = "events_counts";
const std::vector<std::string> kColumns = {"kind",    "alarm",  "time", "condition", "until",
                                           "machine", "source", "text", "acked_by",  "acked_at"};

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
INSERT OR IGNORE INTO events_counts (id, dropped) VALUES (1, 0);
)";

// Stored to the millisecond, as lists of earlier versions hold them.
std::string stamp(WallMicros t) {
  return formatWallTime(t, 3);
}
std::string stamp(const std::optional<WallMicros>& t) {
  return t ? stamp(*t) : std::string();
}

std::vector<Value> valuesOf(const Event& e) {
  return {Value(Event::word(e.kind)),
          Value::long32(e.alarm ? 1 : 0),
          Value(stamp(e.time)),
          Value(e.condition),
          Value(stamp(e.until)),
          Value(e.machine),
          Value(e.source),
          Value(e.text),
          Value(e.ackedBy),
          Value(stamp(e.ackedAt))};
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

EventLog::EventLog(std::unique_ptr<SqliteFile> file, Clock& clock, Options options)
    : file_(std::move(file)), clock_(clock), options_(options) {
  if (options_.capacity == 0) options_.capacity = 1;
}

EventLog::~EventLog() = default;

Result<std::unique_ptr<EventLog>> EventLog::open(const std::string& path, Clock& clock,
                                                 Options options) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists) std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  auto file = MORVANTIS_TRY(exists ? SqliteFile::open(path) : SqliteFile::create(path));
  if (exists) MORVANTIS_TRY_VOID(quickCheck(*file));
  // Alarms of a fast bit come and go many times a second: each event must
  // not wait for the disk (a power cut may lose the last ones, never the file).
  MORVANTIS_TRY_VOID(file->logAhead(false));
  MORVANTIS_TRY_VOID(file->execute(kSchema));
  std::unique_ptr<EventLog> log(new EventLog(std::move(file), clock, options));
  MORVANTIS_TRY_VOID(log->load());
  return log;
}

Result<void> EventLog::load() {
  {
    // Cells, whose texts move into the events: a full list is 10,000 rows
    // read at every start.
    for (auto& r : MORVANTIS_TRY(file_->cellRows(kTable, kColumns))) {
      auto& cells = r.cells;
      const auto kind = Event::kindOf(textOf(cells[0]));
      const auto time = readWallStamp(textOf(cells[2]));
      if (!kind || !time)
        return Error::in(file_->path(), "row " + std::to_string(r.rowid) + " of table " + kTable +
                                            ": a kind and a time (ISO 8601, UTC) expected");
      Event e;
      e.id = r.rowid;
      e.kind = *kind;
      const auto* whole = std::get_if<std::int64_t>(&cells[1]);
      const auto* real = std::get_if<double>(&cells[1]);
      const Value alarm = whole ? Value::whole(*whole) : real ? Value::number(*real) : Value();
      e.alarm = alarm.isNumeric() && alarm.toInt32() != 0;
      e.time = *time;
      e.condition = textOf(cells[3]);
      e.until = readWallStamp(textOf(cells[4]));
      e.machine = textOf(cells[5]);
      e.source = textOf(cells[6]);
      e.text = textOf(cells[7]);
      e.ackedBy = textOf(cells[8]);
      e.ackedAt = readWallStamp(textOf(cells[9]));
      events_.push_back(std::move(e));
    }
    if (const auto counts = MORVANTIS_TRY(file_->row(kCounts, {"dropped"}, 1));
        counts && counts->values[0].isNumeric())
      dropped_ = static_cast<std::int64_t>(counts->values[0].toDouble());
  }
  const auto now = clock_.wallNow();
  for (Event& e : events_)
    if (e.ongoing()) {
      e.until = now;
      MORVANTIS_TRY_VOID(storeUpdate(e));
    }
  return {};
}

Result<void> EventLog::store(Event& e) {
  auto stored = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file_->begin());
    e.id = MORVANTIS_TRY(file_->insert(kTable, kColumns, valuesOf(e)));
    // Oldest first, by id: the list is in id order.
    std::size_t kept = events_.size() + 1;
    std::int64_t gone = 0;
    for (const Event& old : events_) {
      if (kept <= options_.capacity) break;
      if (old.id > 0) MORVANTIS_TRY(file_->remove(kTable, old.id));
      --kept;
      ++gone;
    }
    if (gone > 0)
      MORVANTIS_TRY(file_->update(kCounts, 1, {"dropped"}, {Value::whole(dropped_ + gone)}));
    return file_->commit();
  }();
  if (!stored) {
    abandon(*file_);
    e.id = --unstored_;
  }
  return stored;
}

Result<void> EventLog::storeUpdate(const Event& e) {
  if (e.id < 0) return {};
  MORVANTIS_TRY(file_->update(kTable, e.id, kColumns, valuesOf(e)));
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
  Result<void> stored = store(e);
  const std::int64_t id = e.id;
  events_.push_back(std::move(e));
  // What the file dropped goes from the list too (also when it failed: the
  // list stays bounded).
  while (events_.size() > options_.capacity) {
    events_.pop_front();
    if (stored) ++dropped_;
  }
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
  if (!e) return false;
  e->source = std::move(source);
  e->text = std::move(text);
  Result<void> stored = storeUpdate(*e);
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
      Result<void> stored = storeUpdate(e);
      changed();
      return stored;
    }
  return {};
}

Result<void> EventLog::acknowledge(const std::vector<std::int64_t>& ids, const std::string& by) {
  const auto now = clock_.wallNow();
  std::vector<Event*> touched;
  for (std::int64_t id : ids)
    if (Event* e = findMutable(id); e && !e->acknowledged()) {
      e->ackedAt = now;
      e->ackedBy = by;
      touched.push_back(e);
    }
  if (touched.empty()) return {};
  Result<void> stored = [&]() -> Result<void> {
    // One transaction: acknowledging a thousand rows costs one sync.
    MORVANTIS_TRY_VOID(file_->begin());
    for (Event* e : touched)
      if (e->id > 0)
        MORVANTIS_TRY(file_->update(kTable, e->id, {"acked_by", "acked_at"},
                                    {Value(e->ackedBy), Value(stamp(e->ackedAt))}));
    return file_->commit();
  }();
  if (!stored) abandon(*file_);
  changed();
  return stored;
}

std::vector<const Event*> EventLog::newestFirst(const Filter& filter) const {
  std::vector<const Event*> out;
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (filter.matches(*it)) out.push_back(&*it);
  return out;
}

Event* EventLog::findMutable(std::int64_t id) {
  for (Event& e : events_)
    if (e.id == id) return &e;
  return nullptr;
}

const Event* EventLog::find(std::int64_t id) const {
  return const_cast<EventLog*>(this)->findMutable(id);
}

int EventLog::unacknowledgedAlarms() const {
  return static_cast<int>(std::count_if(
      events_.begin(), events_.end(), [](const Event& e) { return e.alarm && !e.acknowledged(); }));
}

bool EventLog::ongoing(const std::string& condition) const {
  return std::any_of(events_.begin(), events_.end(),
                     [&](const Event& e) { return e.condition == condition && e.ongoing(); });
}

}  // namespace morvantis
