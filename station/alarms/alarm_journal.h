#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/alarms/alarm_engine.h"

namespace morvantis {

class SqliteFile;

// One row of the alarms' record: a state change of a rule, as it was then.
struct AlarmRecord {
  std::int64_t micros = 0;  // wall time, since 1970 UTC
  int rule = 0;             // the rule's number, from 1
  std::string source;       // "VAR bit N" or "VAR"
  std::string machine;
  std::string group;
  int priority = 0;
  AlarmState from = AlarmState::Normal;
  AlarmState to = AlarmState::Normal;
  std::string who;
  std::string why;
};

// The alarms' state changes in the station's state database (table
// "alarm_changes"), kept for the alarm report. A batch of changes is one
// transaction, so a burst costs one commit.
class AlarmJournal {
 public:
  static Result<std::unique_ptr<AlarmJournal>> open(const std::string& path);
  ~AlarmJournal();
  AlarmJournal(const AlarmJournal&) = delete;
  AlarmJournal& operator=(const AlarmJournal&) = delete;

  Result<void> record(const std::vector<AlarmRecord>& rows);
  // The record of a change as `engine` saw it.
  static AlarmRecord of(const AlarmEngine& engine, const AlarmChange& change);

  // The rows of the file at `path` with from <= micros < to, oldest first.
  static Result<std::vector<AlarmRecord>> read(const std::string& path, std::int64_t from,
                                               std::int64_t to);

 private:
  explicit AlarmJournal(std::unique_ptr<SqliteFile> file);
  std::unique_ptr<SqliteFile> file_;
};

}  // namespace morvantis
