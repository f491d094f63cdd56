#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "station/trends/trend_sample.h"

namespace morvantis {

class SqliteFile;

// The trends kept across restarts, in the station's state database beside
// the bit history: every recorded sample (trend_samples) and, written in the
// same transaction, its aggregate levels (trend_levels), so that a range of
// any length is read as a bounded number of buckets.
class TrendStore {
 public:
  struct Row {
    std::string tag;
    TrendSample sample;
  };

  // Opens or makes the tables in `path`, creating the file if it is missing.
  static Result<std::unique_ptr<TrendStore>> open(const std::string& path,
                                                  const TrendBounds& bounds = {});
  // The same, for reading an existing file only (the export, the screen's reader).
  static Result<std::unique_ptr<TrendStore>> openToRead(const std::string& path);
  ~TrendStore();

  // Appends the rows (each tag's in time order, later than what it holds)
  // and their levels in one transaction, then drops a bounded part of what
  // the bounds no longer keep. A failure stores nothing.
  Result<void> append(const std::vector<Row>& rows, WallMicros now);
  // The tags in the file, in the order they were first recorded.
  std::vector<std::string> tags() const;
  // A tag's samples in [from, to); a tag the file does not know has none.
  Result<std::vector<TrendSample>> samples(const std::string& tag, WallMicros from, WallMicros to);
  // Its last sample before `time`.
  Result<std::optional<TrendSample>> before(const std::string& tag, WallMicros time);
  // The buckets of level `level` (an index of kTrendLevelMicros) that begin
  // in [from, to), oldest first; buckets without samples are not stored.
  Result<std::vector<TrendBucket>> buckets(const std::string& tag, int level, WallMicros from,
                                           WallMicros to);
  // The samples after number `id` in the order they were stored, at most
  // `limit`, each with its number: what goes to the plant from here.
  struct Numbered {
    std::int64_t id = 0;
    Row row;
  };
  Result<std::vector<Numbered>> after(std::int64_t id, int limit);
  // The number of the last sample stored; 0 for none.
  Result<std::int64_t> lastNumber();
  // Tags asked for that the file does not know, as an error naming those it knows.
  Result<void> knows(const std::vector<std::string>& tags);
  std::int64_t rows() const { return rows_; }
  // An estimate of what a sample costs in the file, with its index entries
  // and its part of the levels.
  static constexpr std::int64_t kRowBytes = 48;
  const std::string& path() const { return path_; }

 private:
  TrendStore(std::unique_ptr<SqliteFile> file, const TrendBounds& bounds);
  Result<void> prepare(bool write);
  // -1 for a tag not stored (and not to be added).
  Result<std::int64_t> tagId(const std::string& tag, bool add);
  Result<void> writeLevels(const std::vector<std::pair<std::int64_t, TrendSample>>& rows);
  Result<void> prune(WallMicros now, std::int64_t added);

  std::unique_ptr<SqliteFile> file_;
  std::string path_;
  TrendBounds bounds_;
  std::int64_t rows_ = 0;
  std::int64_t appends_ = 0;
  std::vector<std::pair<std::string, std::int64_t>> ids_;
  // The newest bucket of each (tag, level) as the file holds it, so that a
  // flush merges into it without reading it back.
  std::map<std::pair<std::int64_t, int>, TrendBucket> open_;
};

}  // namespace morvantis
