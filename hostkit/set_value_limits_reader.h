#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "hostkit/set_value_limits.h"
#include "platform/result.h"

namespace morvantis {

class DatabaseEngine;
class Dispatcher;
class SerialWorker;
class StandardHost;

// Reads machines' set-value limits on a thread of its own: the preset
// database may be a plant server slow to answer or a file on a busy disk,
// and the runtime's thread waits on neither. Each outcome is posted back
// through the host's dispatcher. Used on the runtime's thread.
class SetValueLimitsReader {
 public:
  using Limits = std::array<SetValueLimits, 6>;
  using Done = std::function<void(const Result<Limits>&)>;

  explicit SetValueLimitsReader(StandardHost& host);
  // A read under way ends first; its outcome is not told.
  ~SetValueLimitsReader();
  SetValueLimitsReader(const SetValueLimitsReader&) = delete;
  SetValueLimitsReader& operator=(const SetValueLimitsReader&) = delete;

  // Reads the limits of `designation` from the panel `ocx`'s preset database
  // as the host would open it now; `done` hears them on the runtime's
  // thread, unless `owner` has gone by then. Reads are done in the order
  // asked.
  void read(const std::string& ocx, const std::string& designation, std::weak_ptr<const void> owner,
            Done done);
  // The same read on the caller's thread (the web view's start still
  // takes its limits so).
  Result<Limits> readNow(const std::string& ocx, const std::string& designation);
  // Waits until every read asked so far is done (its outcome posted).
  void drain();

 private:
  StandardHost& host_;
  Dispatcher& dispatcher_;
  // Last: it ends before what its jobs use.
  std::unique_ptr<SerialWorker> worker_;
};

}  // namespace morvantis
