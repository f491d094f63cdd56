/*
 * Writes batches of alarm changes to a SQLite table and reads them back by time range. `of` copies
 * the rule's source, machine, group and priority into the row, so a stored row does not depend on
 * the rule list of a later run. `record` needs an open journal, while `read` opens the path
 * itself.
 */
#include "station/alarms/alarm_journal.h"

#include <variant>

#include "station/events/alarm_rule.h"
#include "station/state_file.h"
#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// Run at every open, hence IF NOT EXISTS. Reading filters and sorts on `micros`; `time` is the
// same moment as text and is not read back here.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS alarm_changes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  micros INTEGER NOT NULL,
  time TEXT NOT NULL,
  rule INTEGER NOT NULL,
  source TEXT NOT NULL,
  machine TEXT NOT NULL,
  grp TEXT NOT NULL,
  priority INTEGER NOT NULL,
  from_state TEXT NOT NULL,
  to_state TEXT NOT NULL,
  who TEXT NOT NULL,
  why TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS alarm_changes_time ON alarm_changes (micros);
)";

constexpr const char* kInsert =
    "INSERT INTO alarm_changes (micros, time, rule, source, machine, grp, priority, from_state, "
    "to_state, who, why) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// The upper bound is excluded, so adjoining ranges return no row twice; `id` keeps insertion order
// among rows of the same microsecond.
constexpr const char* kSelect =
    "SELECT micros, rule, source, machine, grp, priority, from_state, to_state, who, why "
    "FROM alarm_changes WHERE micros >= ?1 AND micros < ?2 ORDER BY micros, id";

std::string textOf(const SqliteFile::Cell& c) {
  const auto* t = std::get_if<std::string>(&c);
  return t ? *t : std::string();
}

// A double is cut toward zero, 2.9 to 2; text, null or a blob gives 0.
std::int64_t wholeOf(const SqliteFile::Cell& c) {
  if (const auto* w = std::get_if<std::int64_t>(&c)) return *w;
  if (const auto* d = std::get_if<double>(&c)) return static_cast<std::int64_t>(*d);
  return 0;
}

}  // namespace

AlarmJournal::AlarmJournal(std::unique_ptr<SqliteFile> file) : file_(std::move(file)) {}
AlarmJournal::~AlarmJournal() = default;

Result<std::unique_ptr<AlarmJournal>> AlarmJournal::open(const std::string& path) {
  // The station's state database, shared with the event list: never written
  // damaged, and a burst does not wait for the disk at every commit.
  auto file = MORVANTIS_TRY(openStateFile(path, true));
  MORVANTIS_TRY_VOID(file->execute(kSchema));
  return std::unique_ptr<AlarmJournal>(new AlarmJournal(std::move(file)));
}

Result<void> AlarmJournal::record(const std::vector<AlarmRecord>& rows) {
  if (rows.empty()) return {};
  std::vector<std::vector<SqliteFile::Cell>> sets;
  sets.reserve(rows.size());
  for (const AlarmRecord& r : rows) {
    sets.push_back({r.micros, formatWallTime(r.micros, 3), std::int64_t{r.rule}, r.source,
                    r.machine, r.group, std::int64_t{r.priority},
                    std::string(alarmStateWord(r.from)), std::string(alarmStateWord(r.to)), r.who,
                    r.why});
  }
  // Run as a lambda so that a failure in any step returns from here only, and the rollback below
  // still gets its turn.
  auto stored = [&]() -> Result<void> {
    MORVANTIS_TRY_VOID(file_->begin());
    MORVANTIS_TRY_VOID(file_->runEach(kInsert, sets));
    return file_->commit();
  }();
  // The rollback's own result is dropped, so that the caller gets the error that caused it.
  if (!stored) (void)file_->rollback();
  return stored;
}

AlarmRecord AlarmJournal::of(const AlarmEngine& engine, const AlarmChange& c) {
  const AlarmRule& rule = engine.rules()[c.rule];
  AlarmRecord r;
  r.micros = c.time;
  // The engine counts rules from 0, the table from 1: index 0 is stored as rule 1.
  r.rule = static_cast<int>(c.rule + 1);
  r.source = rule.source();
  r.machine = engine.machine(c.rule);
  r.group = engine.group(c.rule);
  r.priority = rule.priority;
  r.from = c.from;
  r.to = c.to;
  r.who = c.who;
  r.why = c.why;
  return r;
}

Result<std::vector<AlarmRecord>> AlarmJournal::read(const std::string& path, std::int64_t from,
                                                    std::int64_t to) {
  auto file = MORVANTIS_TRY(SqliteFile::open(path));
  std::vector<AlarmRecord> out;
  {
    // Checked first so that a database without the table is reported as such, not as a failed
    // query.
    if (auto tables = MORVANTIS_TRY(file->tables());
        std::find(tables.begin(), tables.end(), "alarm_changes") == tables.end())
      return Error::in(path, "no alarm record in it (table alarm_changes)");
    // One row with a state word that cannot be mapped fails the whole read: the remaining rows are
    // skipped and the error is returned after the query, never a partial list.
    bool unknownState = false;
    MORVANTIS_TRY(file->run(kSelect, {from, to}, [&](std::vector<SqliteFile::Cell>& c) {
      if (unknownState) return;
      AlarmRecord r;
      r.micros = wholeOf(c[0]);
      r.rule = static_cast<int>(wholeOf(c[1]));
      r.source = textOf(c[2]);
      r.machine = textOf(c[3]);
      r.group = textOf(c[4]);
      r.priority = static_cast<int>(wholeOf(c[5]));
      const auto fromState = alarmStateOf(textOf(c[6]));
      const auto toState = alarmStateOf(textOf(c[7]));
      if (!fromState || !toState) {
        unknownState = true;
        return;
      }
      r.from = *fromState;
      r.to = *toState;
      r.who = textOf(c[8]);
      r.why = textOf(c[9]);
      out.push_back(std::move(r));
    }));
    if (unknownState) return Error::of(path + ": table alarm_changes: a row of an unknown state");
  }
  return out;
}

}  // namespace morvantis
