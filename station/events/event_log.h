#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
// gone is kept. Every change is stored at once; one that cannot be stored
// stays in the list for this run and its error is returned.
class EventLog {
 public:
  struct Options {
    std::size_t capacity = 10000;
  };
  // What the list shows: all kinds / machines where a filter is empty.
  struct Filter {
    std::optional<Event::Kind> kind;
    std::optional<std::string> machine;
    bool matches(const Event& e) const;
  };

  // Opens (or makes) the tables in the database at `path`. Conditions still
  // open from an earlier run end at the time of opening: nobody watched them
  // since. Entries are stamped with `clock`'s wall time.
  static Result<std::unique_ptr<EventLog>> open(const std::string& path, Clock& clock,
                                                Options options);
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

  // Oldest first.
  const std::deque<Event>& events() const { return events_; }
  std::vector<const Event*> newestFirst(const Filter& filter = {}) const;
  const Event* find(std::int64_t id) const;
  int unacknowledgedAlarms() const;
  bool ongoing(const std::string& condition) const;
  // How many entries the bound has dropped, in all runs.
  std::int64_t dropped() const { return dropped_; }
  std::size_t capacity() const { return options_.capacity; }
  Clock& clock() const { return clock_; }

  // Hears every change, after it was made.
  Hook<> onChanged;

 private:
  EventLog(std::unique_ptr<SqliteFile> file, Clock& clock, Options options);
  Result<void> load();
  Result<void> store(Event& e);
  Result<void> storeUpdate(const Event& e);
  void changed();
  Event* findMutable(std::int64_t id);

  std::unique_ptr<SqliteFile> file_;
  Clock& clock_;
  Options options_;
  std::deque<Event> events_;
  std::int64_t dropped_ = 0;
  std::int64_t unstored_ = 0;  // ids given to entries the file did not take
};

}  // namespace morvantis
