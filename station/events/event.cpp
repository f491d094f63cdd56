/*
 * Maps event kinds to their stored words and back; kindOf() searches kKinds through word(), so a
 * new kind needs an entry in both.
 */
#include "station/events/event.h"

namespace morvantis {

const char* Event::word(Kind kind) {
  switch (kind) {
    case Kind::Alarm:
      return "alarm";
    case Kind::Report:
      return "report";
    case Kind::Message:
      return "message";
    case Kind::Link:
      return "link";
    case Kind::Write:
      return "write";
    case Kind::Limit:
      return "limit";
    case Kind::SignIn:
      return "sign-in";
  }
  return "message";
}

std::optional<Event::Kind> Event::kindOf(const std::string& word) {
  for (Kind k : kKinds)
    if (word == Event::word(k)) return k;
  // Matching is exact: "Alarm" finds nothing.
  return std::nullopt;
}

}  // namespace morvantis
