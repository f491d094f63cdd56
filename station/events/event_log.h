#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/hook.h"
#include "platform/result.h"
#include "station/events/event.h"

namespace morvantis {

class SqliteFile;

// The station's list of what happened, kept in its SQLite state database
// (tables "events" and "events_counts") across restarts. The list is
// bounded: beyond `capacity` the oldest entries go first and the number
// gone is kept. Changes are written together, once they waited kWriteEvery
// (alarms of a fast bit come and go many times a second), and at once where
// the operator acknowledges; a crash loses at most that last second. What
// the file does not take stays in the list and waits for the next write,
// and its error is returned.
//
// The entries of earlier runs are read on a thread of their own after the
// opening (a full list is 10,000 rows, needed only when it is shown): the
// header's count is known from the opening, the list joins them once they
// are read (onChanged), and asking for the whole list before waits for them.
class EventLog {
 public:
  struct Options {
    std::size_t capacity = 10000;
  };
  static constexpr std::chrono::milliseconds kWriteEvery{1000};
  // Hands work to the list's thread (the runtime's dispatcher).
  using Post = std::function<void(std::function<void()>)>;
  // What the list shows: all kinds / machines where a filter is empty.
  struct Filter {
    std::optional<Event::Kind> kind;
    std::optional<std::string> machine;
    bool matches(const Event& e) const;
  };

  // Opens (or makes) the tables in the database at `path`. Conditions still
  // open from an earlier run end at the time of opening: nobody watched them
  // since. Entries are stamped with `clock`'s wall time. The earlier entries join
  // through `post` once read; without it, when the list is first asked.
  static Result<std::unique_ptr<EventLog>> open(const std::string& path, Clock& clock,
                                                Options options, Post post = {});
  static Result<std::unique_ptr<EventLog>> open(const std::string& path, Clock& clock) {
    return open(path, clock, Options{});
  }
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Adds `e` stamped now; returns its id.
  Result<std::int64_t> add(Event e);
  // Adds `e` as the start of condition `name` unless that is ongoing.
  Result<std::int64_t> begin(const std::string& name, Event e);
  // Ends condition `name` now, if ongoing.
  Result<void> end(const std::string& name);
  // Gives the newest entry, if it is `id`, another source and text (a
  // refused transfer naming one more field); false where it is not newest.
  Result<bool> amendNewest(std::int64_t id, std::string source, std::string text);
  // Gives entry `id` another source and text wherever it stands; false where
  // the list no longer keeps it.
  Result<bool> amend(std::int64_t id, std::string source, std::string text);
  // Acknowledges the entries by `by` (who is signed in) now; entries
  // already acknowledged keep who did it first.
  Result<void> acknowledge(const std::vector<std::int64_t>& ids, const std::string& by);

  // Writes what waits if it has waited kWriteEvery; for a timer.
  Result<void> tick();
  // Writes what waits now, in one transaction.
  Result<void> flush();

  // Oldest first.
  const std::deque<Event>& events() const {
    join();
    return events_;
  }
  std::vector<const Event*> newestFirst(const Filter& filter = {}) const;
  const Event* find(std::int64_t id) const;
  int unacknowledgedAlarms() const;
  bool ongoing(const std::string& condition) const;
  // How many entries the bound has dropped, in all runs.
  std::int64_t dropped() const { return dropped_; }
  std::size_t capacity() const { return options_.capacity; }
  Clock& clock() const { return clock_; }

  // Hears every change, after it was made, and the earlier entries joining.
  Hook<> onChanged;
  // Hears why earlier entries could not be read (they stay out of the list).
  Hook<const std::string& /*error*/> onFailure;

 private:
  struct Earlier;  // what the opening knew of the stored entries, and their reader
  EventLog(std::unique_ptr<SqliteFile> file, Clock& clock, Options options, Post post);
  Result<void> openStored();
  void read(Earlier& earlier);
  // Joins the earlier entries to the list, waiting for their reader if it has
  // not finished.
  void join() const;
  void joinNow();
  // `id`'s row is to be written.
  void written(std::int64_t id);
  // Drops the oldest beyond the bound.
  void trim();
  void changed();
  Event* findMutable(std::int64_t id);

  std::unique_ptr<SqliteFile> file_;
  Clock& clock_;
  Options options_;
  Post post_;
  std::deque<Event> events_;
  std::int64_t dropped_ = 0;
  std::int64_t nextId_ = 1;
  std::int64_t lastStored_ = 0;       // ids up to this have their row
  std::set<std::int64_t> dirty_;      // rows to write
  std::vector<std::int64_t> gone_;    // rows to remove
  bool countsDirty_ = false;          // dropped_ to write
  Clock::TimePoint waitingSince_{};   // of the oldest change not written
  std::unique_ptr<Earlier> earlier_;  // null once joined
  std::shared_ptr<EventLog*> self_;   // for the reader's post to find the list still there
};

}  // namespace morvantis
