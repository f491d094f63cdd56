#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace morvantis {

// A second record of the journal's chain that the station's own user can
// extend but not rewrite: a text file, one line "ID HASH" per row, made
// append-only (the file system's append-only attribute, which only root can
// set or clear) by `morvantis-journal anchor` run as root. Rows removed from
// the end of the journal, or rewritten with their chain recomputed, no
// longer match its lines.
class JournalAnchor {
 public:
  struct Line {
    std::int64_t id = 0;
    std::string hash;
  };

  // Opens an existing anchor for appending; the error names the file.
  static Result<JournalAnchor> open(const std::string& path);
  // Makes `path` an empty append-only anchor owned by `uid`:`gid` (as root),
  // leaving an existing anchor as it is.
  static Result<void> make(const std::string& path, unsigned uid, unsigned gid);
  // Every line; a line that is not "ID HASH" is an error naming its number.
  static Result<std::vector<Line>> read(const std::string& path);
  // Whether the file carries the append-only attribute.
  static Result<bool> appendOnly(const std::string& path);

  JournalAnchor(JournalAnchor&& other) noexcept;
  JournalAnchor& operator=(JournalAnchor&& other) noexcept;
  JournalAnchor(const JournalAnchor&) = delete;
  JournalAnchor& operator=(const JournalAnchor&) = delete;
  ~JournalAnchor();

  const std::string& path() const { return path_; }
  // The id of the last whole line; 0 for an empty anchor.
  std::int64_t lastId() const { return lastId_; }
  // One line, on the disk before this returns.
  Result<void> append(std::int64_t id, const std::string& hash);

 private:
  JournalAnchor(std::string path, int fd, std::int64_t lastId, bool endsLine);

  std::string path_;
  int fd_ = -1;
  std::int64_t lastId_ = 0;
  bool endsLine_ = true;  // a torn last line gets its end before the next
};

}  // namespace morvantis
