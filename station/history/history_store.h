#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/history/byte_change.h"
#include "station/history/history_bounds.h"
#include "station/history/history_range.h"

namespace morvantis {

class SqliteFile;

// The history kept across restarts, in the station's state database (tables
// history_machines and history_changes beside the others of that file).
class HistoryStore {
 public:
  struct Row {
    std::string machine;
    int byte = 0;
    ByteChange change;
  };

  // Opens or makes the tables in `path`, creating the file if it is missing.
  static Result<std::unique_ptr<HistoryStore>> open(const std::string& path,
                                                    const HistoryBounds& bounds = {});
  // The same, for reading an existing file only (the export tool).
  static Result<std::unique_ptr<HistoryStore>> openToRead(const std::string& path);
  ~HistoryStore();

  // Appends the rows in one transaction, then drops what the bounds no longer
  // keep (a bounded amount per call, so that a large backlog never stalls).
  Result<void> append(const std::vector<Row>& rows, WallMicros now);
  // The machines in the file, in the order they were first recorded.
  Result<std::vector<std::string>> machines();
  Result<MachineHistory> range(const std::string& machine, WallMicros from, WallMicros to);
  // [from, to) of one machine, or of all when `machine` is empty; a machine
  // the file does not know is an error naming those it knows.
  Result<HistoryRange> select(const std::string& machine, WallMicros from, WallMicros to);
  // The latest state of each byte of the machine; none when never recorded.
  Result<MachineHistory> latest(const std::string& machine);
  // Counted when first asked (a plant station's file holds hundreds of
  // thousands, read through their whole index), not as the file opens.
  std::int64_t rows() const;
  // Rows whose time is no stored time (isStoredTime), found on opening:
  // left out of every range.
  std::int64_t damagedRows() const { return damaged_; }
  // An estimate of what a row costs in the file, with its index entry.
  static constexpr std::int64_t kRowBytes = 40;
  const std::string& path() const { return path_; }

 private:
  HistoryStore(std::unique_ptr<SqliteFile> file, const HistoryBounds& bounds);
  Result<void> prepare(bool write);
  Result<std::int64_t> machineId(const std::string& machine, bool add);
  Result<void> prune(WallMicros now, std::int64_t added);
  Result<std::int64_t> counted() const;

  std::unique_ptr<SqliteFile> file_;
  std::string path_;
  HistoryBounds bounds_;
  mutable std::optional<std::int64_t> rows_;
  std::int64_t damaged_ = 0;
  std::vector<std::pair<std::string, std::int64_t>> ids_;
};

}  // namespace morvantis
