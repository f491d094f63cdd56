#pragma once

#include <QString>
#include <functional>
#include <string>

#include "station/events/event.h"

namespace morvantis::hmi {

// What an event's row says to an operator, in the station's language: the
// event list keeps the facts (which action, which tag, the channel's reason)
// and the station words them when it shows them. The system's own words (an
// address, an OS reason) stay, in brackets, for the maintainer.
struct EventWords {
  using Text = std::function<QString(const char* key, const char* fallback)>;
  Text text;
  // The caption the panel shows for a set value's tag (full or the part in
  // "<.…>"); empty where the tag is not one.
  std::function<QString(const std::string& tag)> captionOf;

  // Who or what: the field's caption, the user, the PLC.
  QString source(const Event& e) const;
  // What happened; `stored` is the entry's text as the station keeps it
  // (an alarm's in the station's language already).
  QString what(const Event& e, const std::string& stored) const;
  // Source and what, as one line.
  QString line(const Event& e, const std::string& stored) const;
};

}  // namespace morvantis::hmi
