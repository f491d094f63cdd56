#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wall_time.h"

namespace morvantis {

// One thing the station knows happened.
struct Event {
  enum class Kind { Alarm, Report, Message, Link, Write, Limit, SignIn };

  std::int64_t id = 0;  // in the order they happened
  Kind kind = Kind::Message;
  // Counts among the header's alarms until acknowledged: alarm rules, PLC
  // links lost, the panel's error reports, writes the PLC did not take.
  bool alarm = false;
  WallMicros time = 0;
  // A condition (an alarm rule active, a link down) has a name while it
  // lasts and the time it ended once it did.
  std::string condition;
  std::optional<WallMicros> until;
  std::string machine;  // designation (a PLC's name for its link); empty: the station
  std::string source;   // procedure, PLC, variable field or user
  std::string text;
  std::string ackedBy;  // empty: nobody signed in
  std::optional<WallMicros> ackedAt;

  bool acknowledged() const { return ackedAt.has_value(); }
  bool ongoing() const { return !condition.empty() && !until; }

  // The word stored and filtered by: "alarm", "report", ...
  static const char* word(Kind kind);
  static std::optional<Kind> kindOf(const std::string& word);
  static constexpr Kind kKinds[] = {Kind::Alarm, Kind::Report, Kind::Message, Kind::Link,
                                    Kind::Write, Kind::Limit,  Kind::SignIn};
};

}  // namespace morvantis
