#include "station/state_check.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "storage/sqlite/sqlite_engine.h"

namespace morvantis {

namespace {

// A file as it is on disk: a write to it (or a replaced file) changes the
// change time, which no caller can set back.
using Stamp = std::tuple<dev_t, ino_t, off_t, time_t, long>;
// The database and its write-ahead log, whose pages the check reads as well
// (none: absent or empty, as a connection's opening leaves it).
using FileState = std::pair<Stamp, std::optional<Stamp>>;

std::optional<Stamp> stampOf(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return Stamp{s.st_dev, s.st_ino, s.st_size, s.st_ctim.tv_sec, s.st_ctim.tv_nsec};
}

std::optional<FileState> stateOf(const std::string& path) {
  const auto file = stampOf(path);
  if (!file) return std::nullopt;
  auto log = stampOf(path + "-wal");
  if (log && std::get<2>(*log) == 0) log.reset();
  return FileState{*file, log};
}

// The kernel stamps change times from a coarse clock (a tick of at most
// 10 ms), so two writes within a tick may leave the same one: only a file
// last written two ticks before it is read is told apart by it. The file
// system's own time, not the station's clock.
bool settled(const Stamp& f) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto ns = [](std::int64_t s, std::int64_t n) { return s * 1'000'000'000 + n; };
  return ns(std::get<3>(f), std::get<4>(f)) + 20'000'000 < ns(now.tv_sec, now.tv_nsec);
}
bool settled(const FileState& f) {
  return settled(f.first) && (!f.second || settled(*f.second));
}

// Events, history and users open the same state database one after another
// at start: a file found sound and unchanged since is not read again (the
// check reads every page, about 2 ms per MiB).
struct SoundFiles {
  std::mutex mutex;
  std::set<FileState> files;
};
SoundFiles& soundFiles() {
  static SoundFiles sound;
  return sound;
}

Result<void> readAndCheck(SqliteFile& file, const std::optional<FileState>& before) {
  std::vector<std::string> problems;
  // The first few say enough; the whole list of a badly damaged file is long.
  MORVANTIS_TRY(file.run("PRAGMA quick_check(5)", {}, [&](std::vector<SqliteFile::Cell>& row) {
    const auto* text = row.empty() ? nullptr : std::get_if<std::string>(&row[0]);
    problems.push_back(text ? *text : std::string("(no text)"));
  }));
  if (problems.size() == 1 && problems[0] == "ok") {
    // Kept only if nothing wrote to the file while it was read.
    if (before && settled(*before) && stateOf(file.path()) == before) {
      std::lock_guard lock(soundFiles().mutex);
      soundFiles().files.insert(*before);
    }
    return {};
  }
  std::string list;
  for (const std::string& p : problems) list += (list.empty() ? "" : "; ") + p;
  return Error::in(file.path(),
                   "the file is damaged (SQLite's quick check: " + list +
                       "); keep it for repair (sqlite3 FILE .recover, or REINDEX for an index)");
}

// What a check ahead found, and the file as it was once it had read it.
struct Finding {
  std::optional<FileState> after;
  Result<void> found;
};
struct Check {
  std::optional<FileState> before;
  std::shared_future<Finding> finding;
};
struct Ahead {
  std::mutex mutex;
  std::map<std::string, Check> checks;
};
Ahead& ahead() {
  static Ahead a;
  return a;
}

// The check ahead of the file as `before` says it is, if one read it so.
std::shared_future<Finding> aheadOf(const std::string& path,
                                    const std::optional<FileState>& before) {
  std::lock_guard lock(ahead().mutex);
  const auto it = ahead().checks.find(path);
  if (!before || it == ahead().checks.end() || it->second.before != before) return {};
  return it->second.finding;
}

bool soundAlready(const std::optional<FileState>& before) {
  if (!before) return false;
  std::lock_guard lock(soundFiles().mutex);
  return soundFiles().files.count(*before) > 0;
}

}  // namespace

Result<void> quickCheck(SqliteFile& file) {
  const auto before = stateOf(file.path());
  if (soundAlready(before)) return {};
  if (const auto early = aheadOf(file.path(), before); early.valid()) {
    const Finding& f = early.get();
    // It holds only while the file stays as it read it.
    if (f.after == before) return f.found;
  }
  return readAndCheck(file, before);
}

Result<void> checkBeforeWriting(SqliteFile& file) {
  const auto before = stateOf(file.path());
  if (soundAlready(before)) return {};
  const auto early = aheadOf(file.path(), before);
  if (!early.valid() || early.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    return quickCheck(file);
  file.holdCommits([path = file.path(), before, early]() -> Result<void> {
    const Finding& f = early.get();
    if (f.after == before) return f.found;
    // Changed while it read (nothing of this connection's: its commits wait):
    // read again.
    auto again = SqliteFile::open(path);
    if (!again) return std::move(again).error();
    return readAndCheck(**again, stateOf(path));
  });
  return {};
}

void checkAhead(const std::string& path) {
  const auto before = stateOf(path);
  if (!before) return;  // a new station makes its file
  std::lock_guard lock(ahead().mutex);
  ahead().checks[path] = {before, std::async(std::launch::async, [path, before] {
                                    Finding f;
                                    auto file = SqliteFile::open(path);
                                    f.found = file ? readAndCheck(**file, before)
                                                   : Result<void>(std::move(file).error());
                                    f.after = stateOf(path);
                                    return f;
                                  }).share()};
}

}  // namespace morvantis
