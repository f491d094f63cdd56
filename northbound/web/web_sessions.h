#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/clock.h"

namespace morvantis::web {

// A signed-in browser: who, at which level, the token its state-changing
// requests must carry beside the cookie, and where it signed in from.
struct WebSession {
  std::string user;
  int level = 0;
  std::string csrf;
  std::string remote;
  Clock::TimePoint started{}, used{};
};

// The web view's sessions, on the injected clock. A session's cookie value
// is a random secret that is kept here only as its hash, so that neither
// the table nor a lookup's timing gives one away. A session ends after
// `idle` without use and `longest` after its sign-in, whichever is first.
class WebSessions {
 public:
  struct Limits {
    Clock::Duration idle = std::chrono::minutes(15);
    Clock::Duration longest = std::chrono::hours(8);
    std::size_t most = 256;  // the oldest goes when one more signs in
  };
  WebSessions(Clock& clock, Limits limits) : clock_(clock), limits_(limits) {}

  // A new session; the cookie's value.
  std::string open(const std::string& user, int level, const std::string& remote);
  // The session of a cookie's value while it lasts, its use counted; null otherwise.
  const WebSession* use(const std::string& cookie);
  void close(const std::string& cookie);
  const Limits& limits() const { return limits_; }

 private:
  bool over(const WebSession& s, Clock::TimePoint now) const;

  Clock& clock_;
  Limits limits_;
  std::map<std::string, WebSession> sessions_;  // by the hash of the cookie's value
};

}  // namespace morvantis::web
